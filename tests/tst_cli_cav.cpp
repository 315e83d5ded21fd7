// The command line on old databases: --to csv old.cav, --to rsd old.cav.

#include "dispatch/dispatch.h"
#include "cav_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

// Runs the command-line program as a child process on old databases and checks its exit code, its
// output and the files it leaves. convert() is run once per row of convert_data(), building the
// source in a fresh temporary folder, while secondRunAnsweredNo() converts the same file twice.
// Both start the program through cli(), which takes its environment from the one sandbox_ they
// share, so initTestCase() has to find that sandbox valid before anything else runs.
class TestCliCav : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    void convert_data();
    void convert();
    void secondRunAnsweredNo();

private:
    struct Run {
        // Stays -1 when the program gave no result, which matches neither the 0 nor the 1 that the
        // tests expect.
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run cli(const QStringList& args, const QString& connectionString = QString())
    {
        QProcess p;
        p.setProcessEnvironment(sandbox_.environment(connectionString));
        // With the null device as input, a question from the program meets end of file instead of
        // waiting for someone to type.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(PEDIMORA_CLI), args);
        // False after 60 seconds or if the program could not start. The default Run is returned
        // then, and a process still running is killed when p is destroyed.
        if (!p.waitForFinished(60000)) return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    OdbcSandbox sandbox_;
};

void TestCliCav::convert_data()
{
    QTest::addColumn<QString>("source");  // an Access fixture, "stand-in", or "text"
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // Empty in the rows that expect exit code 1, where convert() looks for no new file.
    QTest::addColumn<QString>("destinationSuffix");
    QTest::newRow("Access file to csv") << "small-herd.cav" << "csv" << 0 << "Export completed\n" << "( tree ).csv";
    QTest::newRow("Access file to rsd") << "small-herd.cav" << "rsd" << 0 << "Conversion completed\n" << ".cax";
    QTest::newRow("empty Access file to rsd") << "empty.cav" << "rsd" << 0 << "Conversion completed\n" << ".cax";
    QTest::newRow("stand-in to rsd") << "stand-in" << "rsd" << 0 << "Conversion completed\n" << ".cax";
    QTest::newRow("not a database to csv") << "text" << "csv" << 1 << "Cannot open the CAV database" << "";
    QTest::newRow("not a database to rsd") << "text" << "rsd" << 1 << "Cannot open the CAV database" << "";
}

void TestCliCav::convert()
{
    QFETCH(QString, source);
    QFETCH(QString, to);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, destinationSuffix);
    QTemporaryDir dir;
    QString path, connection;
    if (source == QLatin1String("stand-in")) {
        // A folder and name with ' and spaces; the stand-in driver is chosen
        // through the settings file.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Jo's herd")));
        path = dir.filePath(QStringLiteral("Jo's herd/old herd.cav"));
        QVERIFY(makeStandInCav(path));
        QVERIFY(insertRows(path, QStringLiteral("tree"), {{{"name", "Rex"}}, {{"name", "Bella"}, {"ps", "Rex"}}}));
        connection = OdbcSandbox::standInConnectionString();
    } else if (source == QLatin1String("text")) {
        path = dir.filePath(QStringLiteral("old.cav"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello\n");
    } else {
        path = copyAccessFixture(source, dir.path());
    }
    // Taken once the source exists but before the program runs, so a failed conversion that leaves
    // an extra file behind changes the list. QDir sorts by name by default, which keeps the two
    // lists comparable.
    const QStringList before = QDir(QFileInfo(path).path()).entryList(QDir::Files);
    const Run r = cli({QStringLiteral("--to"), to, path}, connection);
    // Checked first, with both streams as the message, so an unexpected exit code shows what the
    // program said.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    if (exitCode == 0) {
        // The completion message, then the new file.
        QCOMPARE(r.out, output + QDir::toNativeSeparators(getNewName(path, destinationSuffix)) + "\n");
        QVERIFY(QFile::exists(getNewName(path, destinationSuffix)));
        // Nothing on standard error: no progress off a terminal, and the
        // driver's own warnings only after a failure.
        QCOMPARE(r.err, QString());
    } else {
        // Only the start is compared, since more text may follow the message.
        QVERIFY2(r.out.startsWith(output), qPrintable(r.out));
        // After a failure the driver's own words follow on standard error.
        QVERIFY2(r.err.contains(QLatin1String("Unable to locate database")), qPrintable(r.err));
        QVERIFY(!r.out.contains(QLatin1String("completed")));
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), before);
    }
}

void TestCliCav::secondRunAnsweredNo()
{
    QTemporaryDir dir;
    const QString path = copyAccessFixture(QStringLiteral("small-herd.cav"), dir.path());
    // This run must succeed, as its converted file is what the second run finds in the way.
    QCOMPARE(cli({QStringLiteral("--to"), QStringLiteral("rsd"), path}).exitCode, 0);
    const Run r = cli({QStringLiteral("--to"), QStringLiteral("rsd"), QStringLiteral("--no"), path});
    // Declining the overwrite gives 1, the same code as a failed conversion, so the text below is
    // what tells the two apart.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("[Overwrite file]\nThis file has been converted before. Do you want to overwrite the old "
                                   "converted file?\n-> No\nRename or move your old converted file and try again.\n"));
}

QTEST_GUILESS_MAIN(TestCliCav)
#include "tst_cli_cav.moc"
