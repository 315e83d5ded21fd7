// pedimora-convert --to rsd: questions answered by key, messages on
// standard output, and the exit status.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Each test starts the built command line as a child process and judges it from outside, by exit
// code and standard output. The tests share one temporary folder, so a converted file stays there
// and can make a later run ask about overwriting; a fresh start needs another name or the removal
// of that file.
class TestCliCsvToRsd : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // The exit code stays -1 when the process did not finish in time, so a comparison with 0 or 1
    // fails.
    struct Run {
        int exitCode = -1;
        QString out;
    };

    Run run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home and configuration point into the temporary folder, which keeps the settings of
        // whoever runs the tests out of the results.
        env.insert("HOME", home_.path());
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("LC_ALL", "en_GB.UTF-8");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home_.path());
        // Standard input ends at once, so a question without a prepared answer cannot wait for
        // someone to type.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(PEDIMORA_CLI), arguments);
        if (!process.waitForFinished(60000)) return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        // A failed QVERIFY leaves this helper only: the test is marked failed, but its caller
        // carries on. The file is closed, and so flushed, when f goes out of scope, before the
        // child reads it.
        QFile f(home_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() { QVERIFY(home_.isValid()); }

    void convertsThenAsksBeforeOverwriting()
    {
        write("herd.csv", "name,sex,dob\r\nMax,m,2/3/2019\r\nBella,f,\r\n");
        Run first = run({"--to", "rsd", "herd.csv"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QStringLiteral("Operation completed\n") + home_.filePath("herd.cax") + "\n");
        QVERIFY(QFile::exists(home_.filePath("herd.cax")));

        // herd.cax now exists from the first run, which is what brings up the question.
        Run again = run({"--answer", "overwrite=no", "--to", "rsd", "herd.csv"});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.out, QStringLiteral("[Overwrite file]\nThis file has been converted before. Do you want to "
                                           "overwrite the old converted file?\n-> No\n"
                                           "Rename or move your old converted file and try again.\n"));

        Run yes = run({"--answer", "overwrite=yes", "--to", "rsd", "herd.csv"});
        QCOMPARE(yes.exitCode, 0);
        QVERIFY(yes.out.endsWith("-> Yes\nOperation completed\n" + home_.filePath("herd.cax") + "\n"));
    }

    void questionsByKey_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");
        // The run completed and made its file: the path follows its messages.
        QTest::addColumn<bool>("made");
        const QByteArray good = "name,father\r\nMax,\r\nPup,Max\r\n";
        // The last record has three fields under two headings, so it fails the comma check.
        const QByteArray commas = "name,father\r\nMax,\r\nPup,Max,extra\r\n";
        QTest::newRow("missing-sex=no") << good << QStringList{"--answer", "missing-sex=no"} << 1 << "-> No" << false;
        QTest::newRow("missing-sex=yes") << good << QStringList{"--answer", "missing-sex=yes"} << 0 << "Operation completed" << true;
        QTest::newRow("--yes stops at the comma error")
            << commas << QStringList{"--yes"} << 1 << "Less commas -often line breaks (carriage returns) in the middle of names or text." << false;
        // This run makes its file and still ends in 1, because a record was left out.
        QTest::newRow("invalid-file=no, error-report=no goes on and ends in 1")
            << commas << QStringList{"--answer", "invalid-file=no", "--answer", "error-report=no", "--answer", "missing-sex=yes"}
            << 1 << "row 3: Pup,Max,extra" << true;
    }
    void questionsByKey()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, answers);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        QFETCH(bool, made);
        write("nosex.csv", csv);
        // The rows share this name; a file from an earlier row would bring up the overwrite
        // question.
        QFile::remove(home_.filePath("nosex.cax"));
        Run r = run(QStringList{"--to", "rsd"} + answers + QStringList{"nosex.csv"});
        QCOMPARE(r.exitCode, exitCode);
        // A completed run ends with the new file after its messages.
        const QStringList lines = r.out.trimmed().split('\n');
        // The path takes the last line of a completed run, so the message stands one before it: of
        // two lines, index 0. An index outside the list gives an empty string, and the comparison
        // fails.
        QCOMPARE(lines.value(lines.size() - (made ? 2 : 1)), lastLine);
        if (made) QCOMPARE(lines.last(), home_.filePath("nosex.cax"));
    }

    void unreadableSourceFails()
    {
        Run r = run({"--to", "rsd", "absent.csv"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.startsWith("Cannot read the file absent.csv:"));
    }
};

QTEST_GUILESS_MAIN(TestCliCsvToRsd)
#include "tst_cli_csv_to_rsd.moc"
