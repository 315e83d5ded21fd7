// The command line into an empty CAV database: --to cav --into FILE.cav
// from a CSV file and from an RSD database.

#include "cav_test_support.h"
#include "rsd_fixtures.h"
#include "table_dump.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

class TestCliCavFill : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    void fill_data();
    void fill();

private:
    struct Run {
        int exitCode = -1;
        QString out;
    };
    Run cli(const QStringList& args, const QString& connectionString)
    {
        QProcess p;
        p.setProcessEnvironment(sandbox_.environment(connectionString));
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(PEDIMORA_CLI), args);
        if (!p.waitForFinished(60000)) return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }
    OdbcSandbox sandbox_;
};

void TestCliCavFill::fill_data()
{
    QTest::addColumn<QString>("source");       // "csv", "csv without sex" or "cax"
    QTest::addColumn<QString>("destination");  // "stand-in", "stand-in rejecting Bad", "Access", "missing"
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // the whole output when the exit code is 0, else its start
    QTest::addColumn<QStringList>("names");

    QTest::newRow("csv into the stand-in") << "csv" << "stand-in" << QStringList{} << 0 << "Operation completed\n"
                                           << QStringList{"Rex", "Bad"};
    QTest::newRow("cax into the stand-in") << "cax" << "stand-in" << QStringList{} << 0 << "Operation completed\n"
                                           << QStringList{"Rex", "Bad"};
    QTest::newRow("csv, a record rejected")
        << "csv" << "stand-in rejecting Bad" << QStringList{} << 1
        << "Operation completed\n1 record(s) could not be written to the CAV database and were left out:\nrow 3 (Bad): "
        << QStringList{"Rex"};
    QTest::newRow("cax, a record rejected")
        << "cax" << "stand-in rejecting Bad" << QStringList{} << 1
        << "Operation completed\n1 record(s) could not be written to the CAV database and were left out:\ntree record 2 "
           "(Bad): "
        << QStringList{"Rex"};
    QTest::newRow("missing sex answered No")
        << "csv without sex" << "stand-in" << QStringList{"--answer", "missing-sex=no"} << 1 << "[Missing field]\n"
        << QStringList{};
    QTest::newRow("csv into the read-only Access file")
        << "csv" << "Access" << QStringList{} << 1 << "The ODBC driver \"Microsoft Access Driver (*.mdb)\"" << QStringList{};
    QTest::newRow("cax into the read-only Access file")
        << "cax" << "Access" << QStringList{} << 1 << "The ODBC driver \"Microsoft Access Driver (*.mdb)\"" << QStringList{};
    QTest::newRow("csv into a missing file")
        << "csv" << "missing" << QStringList{} << 1 << "The CAV database " << QStringList{};
}

void TestCliCavFill::fill()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QTemporaryDir dir;

    QString from;
    if (source == QLatin1String("cax")) {
        from = dir.filePath(QStringLiteral("herd.cax"));
        QCOMPARE(makeRsdFile(from, "INSERT INTO tree (name, sex) VALUES ('Rex', 'male'), ('Bad', 'female')"), QString());
    } else {
        from = dir.filePath(QStringLiteral("herd.csv"));
        QFile f(from);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(source == QLatin1String("csv") ? "Name,Sex\nRex,m\nBad,f\n" : "Name,ID,SireId\nRex,5,\nBad,6,5\n");
    }

    // A folder and file name with an apostrophe and spaces.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Jo's herd")));
    QString into = dir.filePath(QStringLiteral("Jo's herd/empty herd.cav"));
    QString connection = OdbcSandbox::standInConnectionString();
    QByteArray before;
    if (destination.startsWith(QLatin1String("stand-in"))) {
        QVERIFY(makeStandInCav(into));
        if (destination.endsWith(QLatin1String("Bad")))
            QVERIFY(execStandIn(into, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                                      "BEGIN SELECT RAISE(ABORT, 'Bad is not welcome'); END"));
    } else if (destination == QLatin1String("Access")) {
        into = copyAccessFixture(QStringLiteral("empty.cav"), dir.path());
        before = fileDigest(into);
        connection.clear();  // the default string: the Access driver's name
    }

    const Run r = cli(QStringList{"--to", "cav", "--into", into} + options + QStringList{from}, connection);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out));
    // The completion message, then the database filled.
    if (exitCode == 0) QCOMPARE(r.out, output + QDir::toNativeSeparators(into) + "\n");
    else QVERIFY2(r.out.startsWith(output), qPrintable(r.out));
    if (destination == QLatin1String("Access")) {
        QVERIFY2(r.out.contains("only reads"), qPrintable(r.out));
        QCOMPARE(fileDigest(into), before);
    } else if (destination == QLatin1String("missing")) {
        QVERIFY(!QFile::exists(into));
    } else {
        QCOMPARE(dumpRows(into, "SELECT name FROM tree ORDER BY id"), names);
    }
    if (exitCode != 0 && !r.out.contains("left out")) QVERIFY(!r.out.contains("Operation completed"));
}

QTEST_GUILESS_MAIN(TestCliCavFill)
#include "tst_cli_cav_fill.moc"
