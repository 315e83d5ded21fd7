// The command line's contract: arguments, messages, settings, exit status.

#include "cli_runner.h"
#include "rsd_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace pedimora;

class CliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void refusedConversions_data();
    void refusedConversions();
    void exportsWithTheKeyFromTheSettings();
    void keyPromptAtATerminal_data();
    void keyPromptAtATerminal();
    void versionAndHelp();
    void destinations_data();
    void destinations();
    void interruptCancels_data();
    void interruptCancels();
    void ignoredHangupStaysIgnored();
    void unansweredQuestionStops();
    void fullReport_data();
    void fullReport();
    void linesInErrorAnsweredByWord_data();
    void linesInErrorAnsweredByWord();

private:
    QTemporaryDir dir_;
    QString herd_;
};

void CliTest::initTestCase()
{
    herd_ = dir_.filePath("herd.cax");
    QVERIFY(test::makeRsdFile(herd_, "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');").isEmpty());
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    QTest::newRow("no source") << QStringList{"--to", "csv"} << "no SOURCE given";
    QTest::newRow("no --to") << QStringList{"herd.cax"} << "--to is required";
    QTest::newRow("unknown extension") << QStringList{"--to", "csv", "herd.xyz"} << "cannot tell the kind of herd.xyz";
    QTest::newRow("unknown kind") << QStringList{"--to", "xls", "herd.cax"} << "unknown kind 'xls'";
    QTest::newRow("cav without --into") << QStringList{"--to", "cav", "herd.csv"} << "--to cav needs --into";
    QTest::newRow("bad answer") << QStringList{"--answer", "overwrite=maybe", "--to", "rsd", "h.csv"} << "unknown answer";
    QTest::newRow("unknown option") << QStringList{"--fast", "--to", "rsd", "h.csv"} << "Unknown option 'fast'";
    QTest::newRow("--to= without a kind") << QStringList{"--to=", "h.csv"} << "--to is required";
    QTest::newRow("--yes with --no") << QStringList{"--yes", "--no", "--to", "rsd", "h.csv"} << "cannot be given together";
    QTest::newRow("--output for a cav destination")
        << QStringList{"--to", "cav", "--into", "e.cav", "-o", "x.cav", "h.csv"} << "--output is for CSV and RSD";
    QTest::newRow("several sources, --output no folder")
        << QStringList{"--to", "rsd", "--output", "new.cax", "a.csv", "b.csv"} << "must name an existing folder";
    QTest::newRow("one of several of no kind") << QStringList{"--to", "rsd", "a.csv", "b.xyz"} << "cannot tell the kind of b.xyz";
    QTest::newRow("--map to a field nobody has")
        << QStringList{"--map", "Weight=girth", "--to", "rsd", "h.csv"} << "unknown field 'girth' in --map Weight=girth";
    QTest::newRow("--map without =") << QStringList{"--map", "Weight", "--check", "h.csv"} << "--map takes HEADING=FIELD";
    QTest::newRow("--map without a heading") << QStringList{"--map", "=name", "--to", "rsd", "h.csv"}
                                             << "--map takes HEADING=FIELD";
    QTest::newRow("--report with several sources")
        << QStringList{"--report", "r.txt", "--to", "rsd", "a.csv", "b.csv"} << "--report takes one SOURCE";
    QTest::newRow("go-on for a yes/no question")
        << QStringList{"--answer", "overwrite=go-on", "--to", "rsd", "h.csv"} << "unknown answer 'overwrite=go-on'";
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const test::CliRun run = test::runCli(args, dir_.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QVERIFY(run.err.contains("Usage: pedimora-convert"));
}

void CliTest::refusedConversions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");

    QTest::newRow("same kind") << QStringList{"--to", "rsd", "herd.cax"} << "File is already in selected format (rsd/cax)\n";
    QTest::newRow("same kind by --from") << QStringList{"--from", "CSV", "--to", "csv", "herd.cax"}
                                         << "File is already in selected format (csv)\n";
    QTest::newRow("missing source") << QStringList{"--to", "csv", "nowhere.cax"}
                                    << "Cannot open database.\nnowhere.cax\nThe file does not exist.\n";
}

void CliTest::refusedConversions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const test::CliRun run = test::runCli(args, dir_.path());
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, 1);
}

void CliTest::exportsWithTheKeyFromTheSettings()
{
    QTemporaryDir home;
    const QString source = home.filePath("locked.cax");
    QVERIFY(test::runSqlcipher(source, "s3cret;key", "CREATE TABLE tree(id integer PRIMARY KEY, name Varchar);"
                                                     "INSERT INTO tree VALUES (1, 'Bo');")
                .isEmpty());
    // With the default key the file stays shut.
    test::CliRun run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, "Cannot open database.\n" + source +
                          "\nEither it is not an RSD database, or it is encrypted with a key or cipher other than the "
                          "settings rsdEncryptionKey and rsdCipher give.\n");
    test::writeSettings(home.path(), "rsdEncryptionKey=\"s3cret;key\"\nrsdCipher=rot13\n");
    run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.out, "Cannot open database.\n" + source +
                          "\nThe setting rsdCipher names no cipher scheme this converter knows: \"rot13\".\n");
    QVERIFY(!run.out.contains("s3cret"));

    test::writeSettings(home.path(), "rsdEncryptionKey=\"s3cret;key\"\nrsdCipher=sqlcipher:3\n");
    run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Operation completed\n") + home.filePath("locked( tree ).csv") + "\n");
    QVERIFY(!run.err.contains("s3cret"));
    QCOMPARE(test::readFile(home.filePath("locked( tree ).csv")).split('\n').value(1), QByteArray("Bo,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r"));

    // A key with a comma, written without quotes, is still one key.
    const QString comma = home.filePath("comma.cax");
    QVERIFY(test::runSqlcipher(comma, "ab,cd", "CREATE TABLE tree(id integer PRIMARY KEY, name Varchar);").isEmpty());
    test::writeSettings(home.path(), "rsdEncryptionKey=ab,cd\nrsdCipher=sqlcipher:3\n");
    run = test::runCli({"--to", "csv", comma}, home.path());
    QCOMPARE(run.out, QStringLiteral("Operation completed\n") + home.filePath("comma( tree ).csv") + "\n");
    QCOMPARE(run.exitCode, 0);
}

void CliTest::interruptCancels_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("earlierExport");
    QTest::addColumn<QString>("answer");  // to "Delete Incomplete File"; empty: none given
    QTest::newRow("yes, no earlier export") << SIGINT << false << "yes";
    QTest::newRow("yes, an earlier export stays") << SIGINT << true << "yes";
    QTest::newRow("no, the incomplete file replaces the earlier one") << SIGINT << true << "no";
    // A polite kill and a closed terminal stop the run as Ctrl-C does.
    QTest::newRow("SIGTERM, an earlier export stays") << SIGTERM << true << "yes";
    QTest::newRow("SIGHUP, an earlier export stays") << SIGHUP << true << "yes";
    // Without a terminal nobody can answer: nothing is guessed, the
    // incomplete file goes as after a failure.
    QTest::newRow("unanswered, an earlier export stays") << SIGINT << true << "";
}

// The command line on a pseudo-terminal (python's pty), a key typed at each
// "Key for" prompt, the transcript of the terminal on standard output.
static const char kOnTerminal[] = R"(
import os, pty, sys
cli, source, keys = sys.argv[1], sys.argv[2], sys.argv[3:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(cli, [cli, '--to', 'csv', source])
seen, typed = b'', 0
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
    if seen.count(b'Key for ') > typed and typed < len(keys):
        os.write(fd, keys[typed].encode() + b'\n')
        typed += 1
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)";

void CliTest::keyPromptAtATerminal_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("the right key") << QStringList{"herd key"} << 1 << 0;
    QTest::newRow("a wrong key, then the right one") << QStringList{"wrong key", "herd key"} << 2 << 0;
    QTest::newRow("three wrong keys: fails as without a terminal")
        << QStringList{"wrong key", "wrong key", "wrong key", "herd key"} << 3 << 1;
}

void CliTest::keyPromptAtATerminal()
{
    QFETCH(QStringList, typed);
    QFETCH(int, prompts);
    QFETCH(int, exitCode);
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (for a pseudo-terminal) is not installed");
    QTemporaryDir home;
    const QString source = home.filePath("locked.cax");
    QCOMPARE(test::makeEncryptedRsdFile(source, "herd key", "INSERT INTO tree (name, sex) VALUES ('Bo', 'male')"),
             QString());
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    terminal.setProcessEnvironment(env);
    terminal.start("python3", QStringList{"-c", kOnTerminal, PEDIMORA_CLI, source} + typed);
    QVERIFY(terminal.waitForFinished(120000));
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    QCOMPARE(terminal.exitCode(), exitCode);
    QCOMPARE(seen.count("Key for " + source + ": "), prompts);
    QCOMPARE(seen.count("That key does not open it."), prompts - 1);
    // Nothing typed is shown.
    QVERIFY2(!seen.contains("herd key") && !seen.contains("wrong key"), qPrintable(seen));
    QCOMPARE(test::readFile(home.filePath("locked( tree ).csv")).contains("Bo,"), exitCode == 0);
    if (exitCode != 0) QVERIFY(seen.contains("Cannot open database."));
}

void CliTest::versionAndHelp()
{
    test::CliRun run = test::runCli({"--version"}, dir_.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("pedimora-convert 3.01.01\n"));

    run = test::runCli({"--help"}, dir_.path());
    QCOMPARE(run.exitCode, 0);
    for (const char* option : {"--from <KIND>", "--to <KIND>", "--into <FILE.cav>", "-o, --output <PATH>",
                               "--answer <KEY=yes|no>", "--yes", "--no", "--version", "--help", "SOURCE..."})
        QVERIFY2(run.out.contains(QLatin1String(option)), option);
}

// Where the new files go, with one or several sources; each success names
// its file after the completion message, and the exit status is the worst.
void CliTest::destinations_data()
{
    QTest::addColumn<QStringList>("args");       // SOURCES, OUT (a folder) and DIR are replaced
    QTest::addColumn<QStringList>("newFiles");   // relative to DIR
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");            // DIR replaced

    QTest::newRow("beside the source, --to=csv") << QStringList{"--to=csv", "DIR/a.cax"} << QStringList{"a( tree ).csv"}
                                                 << 0 << "Operation completed\nDIR/a( tree ).csv\n";
    QTest::newRow("-o names the file") << QStringList{"--to", "csv", "-o", "DIR/out/mine.csv", "DIR/a.cax"}
                                       << QStringList{"out/mine.csv"} << 0 << "Operation completed\nDIR/out/mine.csv\n";
    QTest::newRow("--output=FILE to rsd") << QStringList{"--to=rsd", "--output=DIR/out/new.cax", "DIR/c.csv"}
                                          << QStringList{"out/new.cax"} << 0 << "Operation completed\nDIR/out/new.cax\n";
    QTest::newRow("-o names a folder") << QStringList{"--to", "csv", "-o", "DIR/out", "DIR/a.cax"}
                                       << QStringList{"out/a( tree ).csv"} << 0
                                       << "Operation completed\nDIR/out/a( tree ).csv\n";
    QTest::newRow("two sources into a folder")
        << QStringList{"--to", "csv", "--output", "DIR/out", "DIR/a.cax", "DIR/b.cax"}
        << QStringList{"out/a( tree ).csv", "out/b( tree ).csv"} << 0
        << "Operation completed\nDIR/out/a( tree ).csv\nOperation completed\nDIR/out/b( tree ).csv\n";
    QTest::newRow("a missing source among two: status 1, the other done")
        << QStringList{"--to", "csv", "DIR/missing.cax", "DIR/b.cax"} << QStringList{"b( tree ).csv"} << 1
        << "Cannot open database.\nDIR/missing.cax\nThe file does not exist.\nOperation completed\nDIR/b( tree ).csv\n";
}

void CliTest::destinations()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, newFiles);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("out"));
    for (const char* name : {"a.cax", "b.cax"})
        QVERIFY(test::makeRsdFile(dir.filePath(name), "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');").isEmpty());
    QFile csv(dir.filePath("c.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Name,Sex\r\nBo,m\r\n");
    csv.close();
    for (QString& a : args) a.replace("DIR", dir.path());

    const test::CliRun run = test::runCli(args, dir.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QCOMPARE(run.out, QString(out).replace("DIR", dir.path()));
    for (const QString& file : newFiles) QVERIFY2(QFile::exists(dir.filePath(file)), qPrintable(file));
    // Nothing but the new files was made.
    QStringList made = QDir(dir.filePath("out")).entryList(QDir::Files);
    for (QString& m : made) m.prepend("out/");
    for (const QString& m : QDir(dir.path()).entryList(QDir::Files))
        if (!QStringList{"a.cax", "b.cax", "c.csv"}.contains(m)) made << m;
    made.sort();
    newFiles.sort();
    QCOMPARE(made, newFiles);
}

// Ctrl-C (and SIGTERM, SIGHUP) stops the run at its next yield point and
// asks whether to delete the incomplete file; an earlier export of the same
// name is replaced only when the person keeps the incomplete one.
void CliTest::interruptCancels()
{
    QFETCH(int, signal);
    QFETCH(bool, earlierExport);
    QFETCH(QString, answer);
    QTemporaryDir home;
    const QString source = home.filePath("big.cax");
    QVERIFY(test::makeRsdFile(source, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
                                      " INSERT INTO tree(id, name, notes) SELECT i, 'Animal ' || i, 'note' FROM n;")
                .isEmpty());
    const QString csv = home.filePath("big( tree ).csv");
    const QByteArray earlier = "NAME,an earlier export\r\n";
    if (earlierExport) {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    process.setProcessEnvironment(env);
    QStringList arguments{"--answer", "overwrite=yes", "--to", "csv", source};
    if (!answer.isEmpty()) arguments = QStringList{"--answer", "delete-incomplete=" + answer} + arguments;
    process.start(PEDIMORA_CLI, arguments);
    QVERIFY(process.waitForStarted());
    // The new file is started under its temporary name; interrupt then.
    auto started = [&] {
        return !QDir(home.path()).entryList({".big( tree ).csv.pedimora-partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(started() || process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString reply = answer.isEmpty()
        ? QStringLiteral("The question \"Delete Incomplete File\" (delete-incomplete) was not answered: there is no "
                         "terminal to ask on. The run stopped; answer it with --answer delete-incomplete=yes|no.\n")
        : "-> " + QString(answer == "yes" ? "Yes" : "No") + "\n";
    QVERIFY2(out.endsWith("[Delete Incomplete File]\nThe new file doesn't contain all the records yet.\n"
                          "Do you want to delete the new file? \n" + reply),
             qPrintable(out));
    QVERIFY(!started());
    if (answer != "no") {
        QCOMPARE(QFile::exists(csv), earlierExport);
        if (earlierExport) QCOMPARE(test::readFile(csv), earlier);
    } else {
        QVERIFY(test::readFile(csv).startsWith("NAME,COLOR,"));
    }
}

// Started to ignore SIGHUP (nohup), the command line goes on when the
// terminal closes.
void CliTest::ignoredHangupStaysIgnored()
{
    QTemporaryDir home;
    const QString source = home.filePath("big.cax");
    QVERIFY(test::makeRsdFile(source, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
                                      " INSERT INTO tree(id, name, notes) SELECT i, 'Animal ' || i, 'note' FROM n;")
                .isEmpty());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    process.start(PEDIMORA_CLI, {"--to", "csv", source});
    QVERIFY(process.waitForStarted());
    auto started = [&] {
        return !QDir(home.path()).entryList({".big( tree ).csv.pedimora-partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(started() || process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGHUP);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             QStringLiteral("Operation completed\n") + home.filePath("big( tree ).csv") + "\n");
}

// Without a terminal and without an answer, a question stops the run: it
// is never taken as No. Text from the file is shown with its control
// characters escaped.
void CliTest::unansweredQuestionStops()
{
    QTemporaryDir home;
    const QString source = home.filePath("herd.csv");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name,father\r\nMax,\r\nPup\x1b[2J,Max,extra\r\n");
    f.close();
    const test::CliRun run = test::runCli({"--to", "rsd", source}, home.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.startsWith("[Invalid file]\n"), qPrintable(run.out));
    QVERIFY2(run.out.contains("Pup\\x1B[2J,Max,extra"), qPrintable(run.out));
    QVERIFY(!run.out.contains(QChar(0x1b)));
    QVERIFY2(run.out.endsWith("The question \"Invalid file\" (invalid-file) was not answered: there is no terminal to "
                              "ask on. The run stopped; answer it with --answer invalid-file=yes|no.\n"),
             qPrintable(run.out));
    QVERIFY(!run.out.contains("-> No"));
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"herd.csv"});
}

void CliTest::fullReport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");  // the report's lines after the first (CSV) or four (text)
    QStringList text{"", "7 parent name(s) matched no animal and were not linked:"};
    QStringList csv;
    for (int kid = 1; kid <= 7; ++kid) {
        text << QStringLiteral("row %1 (Kid %2): \"Nobody %2\"").arg(kid + 2).arg(kid);
        csv << QStringLiteral("Parent not found,%1,\"row %1 (Kid %2): \"\"Nobody %2\"\"\"").arg(kid + 2).arg(kid);
    }
    QTest::newRow("text") << "herd report.txt" << text;
    QTest::newRow("CSV") << "herd report.csv" << csv;
}

// --report writes every finding of the run, not the first five.
void CliTest::fullReport()
{
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    QTemporaryDir home;
    const QString source = home.filePath("herd.csv");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name,sex,sire\r\nMax,m,\r\n");
    for (int kid = 1; kid <= 7; ++kid) f.write(QStringLiteral("Kid %1,f,Nobody %1\r\n").arg(kid).toUtf8());
    f.close();
    const QString report = home.filePath(name);
    const test::CliRun run = test::runCli({"--to", "rsd", "--report", report, source}, home.path());
    QCOMPARE(run.exitCode, 0);  // unmatched parents leave nothing out
    QVERIFY2(run.out.contains("and 2 more"), qPrintable(run.out));
    QFile written(report);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QStringList got = QString::fromUtf8(written.readAll()).split("\r\n");
    QCOMPARE(got.takeLast(), QString());
    if (name.endsWith(".csv")) {
        QCOMPARE(got.takeFirst(), QStringLiteral("kind,row,detail"));
    } else {
        QCOMPARE(got.mid(0, 4), (QStringList{"Pedimora File Converter report", "Source: " + source,
                                             "New file: " + home.filePath("herd.cax"), "Operation completed"}));
        got = got.mid(4);
    }
    QCOMPARE(got, lines);
}

void CliTest::linesInErrorAnsweredByWord_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("converted");
    QTest::newRow("go on without the lines") << QStringList{"invalid-file=go-on", "error-report=go-on"} << true;
    QTest::newRow("stop at the first") << QStringList{"invalid-file=stop"} << false;
    QTest::newRow("stop after the report") << QStringList{"invalid-file=go-on", "error-report=stop"} << false;
    // --no goes on without them, --yes stops.
    QTest::newRow("--no") << QStringList() << true;
    QTest::newRow("--yes") << QStringList() << false;
}

void CliTest::linesInErrorAnsweredByWord()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, converted);
    QTemporaryDir home;
    const QString source = home.filePath("shifted.csv");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name,sex\r\nMax,m\r\nPup,f,extra\r\nDot,f\r\n");
    f.close();
    QStringList args{"--to", "rsd", source};
    for (const QString& answer : answers) args << "--answer" << answer;
    if (answers.isEmpty()) args << (converted ? "--no" : "--yes");
    const test::CliRun run = test::runCli(args, home.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QFile::exists(home.filePath("shifted.cax")), converted);
    QVERIFY2(run.out.contains(converted ? "-> Go on without these lines\n" : "-> Stop\n"), qPrintable(run.out));
    if (converted) {
        // Beside the source, named in the question.
        QVERIFY(QFile::exists(home.filePath("Converter Errors.txt")));
        QVERIFY2(run.out.contains("They are listed in this file, beside the file being converted:\n"
                                  + home.filePath("Converter Errors.txt") + "\n"),
                 qPrintable(run.out));
    }
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
