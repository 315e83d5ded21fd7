// The command line's contract: arguments, messages, settings, exit status.

#include "cli_runner.h"
#include "rsd_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace pedimora;

// Runs the converter as a separate process and checks what a caller can see: the exit status, the
// text on both output streams and the files left behind. Qt Test calls initTestCase once, then the
// test slots in declaration order, repeating a test for each row of its _data partner. Tests that
// write files work in a temporary folder of their own, while the plain argument tests share dir_.
// Simple runs go through test::runCli; runs that need a signal, a terminal or raw bytes start a
// QProcess, the last two through embedded Python scripts. Status 2 stands for a misused command
// line, 1 for a refused, stopped or incomplete run, 0 for success.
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
    void questionsAtATerminal_data();
    void questionsAtATerminal();
    void sameNamedSources_data();
    void sameNamedSources();
    void escapedOutput_data();
    void escapedOutput();
    void progressEscaped();
    void namesThatAreNotText_data();
    void namesThatAreNotText();
    void fullReport_data();
    void fullReport();
    void linesInErrorAnsweredByWord_data();
    void linesInErrorAnsweredByWord();

private:
    // Lives as long as the test object, so the folder outlasts every test that shares it and is
    // removed with its contents at the end. Tests that use it must not leave files there that a
    // later one would trip over.
    QTemporaryDir dir_;
    // Full path of the shared database. The rows of usageErrors and refusedConversions name it as
    // plain herd.cax instead, because the expected messages repeat the name as it was given.
    QString herd_;
};

void CliTest::initTestCase()
{
    herd_ = dir_.filePath("herd.cax");
    // The helper returns an error text, so an empty string means the file was made. If this check
    // fails, Qt Test skips the remaining tests rather than running them without their file.
    QVERIFY(test::makeRsdFile(herd_, "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');").isEmpty());
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // Only a part of the message, looked for in standard error. Each row fills the columns in the
    // order they are added here, and the types must match: a plain literal becomes a QString, but
    // a list has to be written as a QStringList.
    QTest::addColumn<QString>("error");

    QTest::newRow("no source") << QStringList{"--to", "csv"} << "no SOURCE given";
    QTest::newRow("no --to") << QStringList{"herd.cax"} << "--to is required";
    // Nothing here creates herd.xyz, h.csv, a.csv or b.csv. The rows expect the complaint about
    // the arguments all the same, so those checks have to come before the converter looks for its
    // sources; otherwise the run would end with the missing-file message and status 1.
    QTest::newRow("unknown extension") << QStringList{"--to", "csv", "herd.xyz"} << "cannot tell the kind of herd.xyz";
    QTest::newRow("unknown kind") << QStringList{"--to", "xls", "herd.cax"} << "unknown kind 'xls'";
    QTest::newRow("cav without --into") << QStringList{"--to", "cav", "herd.csv"} << "--to cav needs --into";
    QTest::newRow("bad answer") << QStringList{"--answer", "overwrite=maybe", "--to", "rsd", "h.csv"} << "unknown answer";
    QTest::newRow("unknown option") << QStringList{"--fast", "--to", "rsd", "h.csv"} << "Unknown option 'fast'";
    // An empty value counts as no value: the message is the one for a missing --to, not the one
    // for an unknown kind.
    QTest::newRow("--to= without a kind") << QStringList{"--to=", "h.csv"} << "--to is required";
    QTest::newRow("--yes with --no") << QStringList{"--yes", "--no", "--to", "rsd", "h.csv"} << "cannot be given together";
    QTest::newRow("--output for a cav destination")
        << QStringList{"--to", "cav", "--into", "e.cav", "-o", "x.cav", "h.csv"} << "--output is for CSV and RSD";
    // One file name cannot serve two new files, so with several sources --output is accepted only
    // as a folder that already exists. With a single source the same option may name a file, as
    // the rows of destinations show.
    QTest::newRow("several sources, --output no folder")
        << QStringList{"--to", "rsd", "--output", "new.cax", "a.csv", "b.csv"} << "must name an existing folder";
    // The second source is at fault while the first is fine, and the whole command line is still
    // refused with status 2. Kinds are therefore settled for all sources before the first is
    // converted.
    QTest::newRow("one of several of no kind") << QStringList{"--to", "rsd", "a.csv", "b.xyz"} << "cannot tell the kind of b.xyz";
    QTest::newRow("--map to a field nobody has")
        << QStringList{"--map", "Weight=girth", "--to", "rsd", "h.csv"} << "unknown field 'girth' in --map Weight=girth";
    QTest::newRow("--map without =") << QStringList{"--map", "Weight", "--check", "h.csv"} << "--map takes HEADING=FIELD";
    QTest::newRow("--map without a heading") << QStringList{"--map", "=name", "--to", "rsd", "h.csv"}
                                             << "--map takes HEADING=FIELD";
    QTest::newRow("--report with several sources")
        << QStringList{"--report", "r.txt", "--to", "rsd", "a.csv", "b.csv"} << "--report takes one SOURCE";
    // The answer words belong to their question: go-on is accepted for invalid-file in
    // linesInErrorAnsweredByWord, but overwrite takes yes or no, so the pair as a whole is
    // reported as unknown.
    QTest::newRow("go-on for a yes/no question")
        << QStringList{"--answer", "overwrite=go-on", "--to", "rsd", "h.csv"} << "unknown answer 'overwrite=go-on'";
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const test::CliRun run = test::runCli(args, dir_.path());
    // Status 2 is kept for a wrong command line. A script can tell it from status 1, which means
    // that the arguments were understood but the conversion was refused, stopped or left something
    // out.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QVERIFY(run.err.contains("Usage: pedimora-convert"));
}

void CliTest::refusedConversions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");

    QTest::newRow("same kind") << QStringList{"--to", "rsd", "herd.cax"} << "File is already in selected format (rsd/cax)\n";
    // The kind given with --from outranks the file's extension: herd.cax is taken as CSV, so CSV
    // to CSV is the same kind. The row also shows that the kind may be written in capitals, while
    // the message gives it in small letters.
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
    // The whole of standard output is compared, so an extra line fails the test as well as a wrong
    // one. These refusals belong on standard output, unlike usage errors, which go to standard
    // error.
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, 1);
}

void CliTest::exportsWithTheKeyFromTheSettings()
{
    // A fresh home for each test keeps the settings written below from reaching other tests, and
    // the settings of whoever runs the tests from reaching this one.
    QTemporaryDir home;
    const QString source = home.filePath("locked.cax");
    // The database is made straight through SQLCipher with only two columns, id and name, in its
    // tree table. The export further down must cope with all the other columns being absent.
    QVERIFY(test::runSqlcipher(source, "s3cret;key", "CREATE TABLE tree(id integer PRIMARY KEY, name Varchar);"
                                                     "INSERT INTO tree VALUES (1, 'Bo');")
                .isEmpty());
    // With the default key the file stays shut.
    test::CliRun run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, "Cannot open database.\n" + source +
                          "\nEither it is not an RSD database, or it is encrypted with a key or cipher other than the "
                          "settings rsdEncryptionKey and rsdCipher give.\n");
    // The key is now right but the cipher name is unknown. The message must blame the cipher
    // setting and quote its value, instead of repeating the general text about a wrong key or
    // cipher.
    test::writeSettings(home.path(), "rsdEncryptionKey=\"s3cret;key\"\nrsdCipher=rot13\n");
    run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.out, "Cannot open database.\n" + source +
                          "\nThe setting rsdCipher names no cipher scheme this converter knows: \"rot13\".\n");
    // A message may quote the cipher setting but must not show the key, since output often ends up
    // in logs. The successful run below is held to the same rule on standard error.
    QVERIFY(!run.out.contains("s3cret"));

    // Key and cipher scheme are both right now, and the same source opens. Each call to
    // writeSettings is followed by a new run, so the settings are read by a new process every
    // time.
    test::writeSettings(home.path(), "rsdEncryptionKey=\"s3cret;key\"\nrsdCipher=sqlcipher:3\n");
    run = test::runCli({"--to", "csv", source}, home.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Operation completed\n") + home.filePath("locked( tree ).csv") + "\n");
    QVERIFY(!run.err.contains("s3cret"));
    // Index 1 is the first record after the heading line. Splitting at the line feed leaves the
    // carriage return of the CSV line end on the piece, hence the \r in the expected text. The
    // name is followed by empty fields for the columns this small table lacks. value() returns an
    // empty array when the file has too few lines, so a short file fails the comparison instead of
    // stopping the program.
    QCOMPARE(test::readFile(home.filePath("locked( tree ).csv")).split('\n').value(1), QByteArray("Bo,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r"));

    // A key with a comma, written without quotes, is still one key.
    const QString comma = home.filePath("comma.cax");
    // The table holds no animals. An export of nothing but headings still counts as completed,
    // with status 0, so the run shows that the key opened the file without needing any data.
    QVERIFY(test::runSqlcipher(comma, "ab,cd", "CREATE TABLE tree(id integer PRIMARY KEY, name Varchar);").isEmpty());
    test::writeSettings(home.path(), "rsdEncryptionKey=ab,cd\nrsdCipher=sqlcipher:3\n");
    run = test::runCli({"--to", "csv", comma}, home.path());
    QCOMPARE(run.out, QStringLiteral("Operation completed\n") + home.filePath("comma( tree ).csv") + "\n");
    QCOMPARE(run.exitCode, 0);
}

void CliTest::interruptCancels_data()
{
    // The signal number is stored as an int, which is what kill() takes. The rows cross the three
    // signals with the answers only where the outcome could differ, because every row builds a
    // large database.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("earlierExport");
    // To "Delete Incomplete File": yes or no by --answer, "--no" by --no;
    // empty: none given.
    QTest::addColumn<QString>("answer");
    QTest::newRow("yes, no earlier export") << SIGINT << false << "yes";
    QTest::newRow("yes, an earlier export stays") << SIGINT << true << "yes";
    // A kept incomplete file never takes an earlier file's place, and the
    // run says where it is.
    QTest::newRow("no, kept beside the earlier export") << SIGINT << true << "no";
    QTest::newRow("no, no earlier export: kept under the new name") << SIGINT << false << "no";
    QTest::newRow("--no, kept beside the earlier export") << SIGINT << true << "--no";
    QTest::newRow("--no and SIGTERM, kept beside the earlier export") << SIGTERM << true << "--no";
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
    // The lines to type, one for each prompt. A row may hold more than will be asked for, and the
    // surplus must stay untyped.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("the right key") << QStringList{"herd key"} << 1 << 0;
    QTest::newRow("a wrong key, then the right one") << QStringList{"wrong key", "herd key"} << 2 << 0;
    // The fourth key is the right one and is there as bait. If the command line asked a fourth
    // time, the script would type it, the file would open, and both the prompt count of 3 and the
    // status of 1 would be wrong.
    QTest::newRow("three wrong keys: fails as without a terminal")
        << QStringList{"wrong key", "wrong key", "wrong key", "herd key"} << 3 << 1;
}

void CliTest::keyPromptAtATerminal()
{
    QFETCH(QStringList, typed);
    QFETCH(int, prompts);
    QFETCH(int, exitCode);
    // Python supplies the pseudo-terminal. Where it is not installed the test is skipped, not
    // failed, since that says nothing about the converter.
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (for a pseudo-terminal) is not installed");
    QTemporaryDir home;
    const QString source = home.filePath("locked.cax");
    QCOMPARE(test::makeEncryptedRsdFile(source, "herd key", "INSERT INTO tree (name, sex) VALUES ('Bo', 'male')"),
             QString());
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point into the temporary folder, so a key in the user's own settings cannot
    // open the file and make the prompt disappear.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    terminal.setProcessEnvironment(env);
    // With -c the script sees the command line's path as argv[1], the source as argv[2] and the
    // keys from argv[3] on. The script ends with the exit status of the program it ran, which is
    // how terminal.exitCode() below can speak for the converter.
    terminal.start("python3", QStringList{"-c", kOnTerminal, PEDIMORA_CLI, source} + typed);
    QVERIFY(terminal.waitForFinished(120000));
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    QCOMPARE(terminal.exitCode(), exitCode);
    QCOMPARE(seen.count("Key for " + source + ": "), prompts);
    // The notice stands between two attempts, so there is one fewer than there are prompts. A
    // wrong key and then the right one give 2 prompts and 1 notice; three wrong keys give 3
    // prompts and 2 notices, the last failure being told by the database message instead.
    QCOMPARE(seen.count("That key does not open it."), prompts - 1);
    // Nothing typed is shown.
    QVERIFY2(!seen.contains("herd key") && !seen.contains("wrong key"), qPrintable(seen));
    // Both directions are checked at once: a run that ended with 0 must have exported the animal,
    // and a failed run must not have.
    QCOMPARE(test::readFile(home.filePath("locked( tree ).csv")).contains("Bo,"), exitCode == 0);
    if (exitCode != 0) QVERIFY(seen.contains("Cannot open database."));
}

void CliTest::versionAndHelp()
{
    test::CliRun run = test::runCli({"--version"}, dir_.path());
    QCOMPARE(run.exitCode, 0);
    // The output is compared literally, version number included, so this line has to change
    // together with the program's version.
    QCOMPARE(run.out, QStringLiteral("pedimora-convert 3.01.01\n"));

    run = test::runCli({"--help"}, dir_.path());
    QCOMPARE(run.exitCode, 0);
    // Option texts are matched as the help prints them, placeholders included. Renaming a
    // placeholder such as <KIND> fails here just as dropping the option does; the failure message
    // names the option that was not found.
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
    // The messages follow the order of the sources on the command line, each completion line
    // directly followed by its own file.
    QTest::newRow("two sources into a folder")
        << QStringList{"--to", "csv", "--output", "DIR/out", "DIR/a.cax", "DIR/b.cax"}
        << QStringList{"out/a( tree ).csv", "out/b( tree ).csv"} << 0
        << "Operation completed\nDIR/out/a( tree ).csv\nOperation completed\nDIR/out/b( tree ).csv\n";
    // One bad source does not end the run: the second is still converted and reported. The
    // statuses would be 1 and 0, and the worse one, 1, is returned.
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
    // The folder must exist beforehand, because it is by finding a folder there that -o DIR/out
    // means "into it" and not a file called out.
    QVERIFY(QDir(dir.path()).mkpath("out"));
    for (const char* name : {"a.cax", "b.cax"})
        QVERIFY(test::makeRsdFile(dir.filePath(name), "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');").isEmpty());
    QFile csv(dir.filePath("c.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Name,Sex\r\nBo,m\r\n");
    csv.close();
    // DIR is replaced wherever it occurs in an argument, so it also works inside
    // --output=DIR/out/new.cax. The match is by capital letters, which is why the lower-case
    // --output and file names are left alone.
    for (QString& a : args) a.replace("DIR", dir.path());

    const test::CliRun run = test::runCli(args, dir.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    // The replacement works on a copy, as replace() changes the string it is called on.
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
    // The recursive query makes 400000 animals. The size is there for time: the export must still
    // be writing when the signal arrives, and a small file could be finished before the test
    // notices that it was started.
    QVERIFY(test::makeRsdFile(source, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
                                      " INSERT INTO tree(id, name, notes) SELECT i, 'Animal ' || i, 'note' FROM n;")
                .isEmpty());
    const QString csv = home.filePath("big( tree ).csv");
    const QByteArray earlier = "NAME,an earlier export\r\n";
    // The earlier file has a recognisable text that no export would produce. The QFile is closed
    // at the end of this block, so its content is on disk before the converter starts.
    if (earlierExport) {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    process.setProcessEnvironment(env);
    // The overwrite question is answered in advance. Otherwise a row with an earlier export would
    // be stopped by that question, and the writing that is to be interrupted would never begin.
    QStringList arguments{"--answer", "overwrite=yes", "--to", "csv", source};
    // In the --no rows the command line carries both --no and overwrite=yes. The run can only
    // reach the interruption if the answer to the named question outranks the general one.
    if (answer == "--no") arguments.prepend("--no");
    else if (!answer.isEmpty()) arguments = QStringList{"--answer", "delete-incomplete=" + answer} + arguments;
    process.start(PEDIMORA_CLI, arguments);
    QVERIFY(process.waitForStarted());
    // The new file is started under its temporary name; interrupt then.
    auto started = [&] {
        // The temporary name begins with a dot, so QDir::Hidden is needed to see it. The star
        // stands for the ending, which differs from run to run.
        return !QDir(home.path()).entryList({".big( tree ).csv.pedimora-partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    // The wait also ends when the process has stopped, so an early failure shows at once in the
    // next line instead of after a minute. The macro keeps the event loop running, which lets
    // process.state() change while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(started() || process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // A normal exit means that the signal was handled. Had its default action ended the process,
    // the status would be CrashExit and nobody would have been asked about the incomplete file.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const bool keeps = answer == "no" || answer == "--no";
    // Without an earlier export the incomplete file may have the usual name. With one, that name
    // is taken, and the kept file becomes big( tree ) (incomplete).csv beside it.
    const QString keptAs = earlierExport ? home.filePath("big( tree ) (incomplete).csv") : csv;
    // Builds the expected end of the output. For "no" with an earlier export it is "-> No", then
    // the line saying where the incomplete file was kept, then the line saying that the earlier
    // one is as it was. For "yes" it is "-> Yes" alone. With no answer it is the explanation,
    // without any "->" line, because no answer was taken.
    QString reply = answer.isEmpty()
        ? QStringLiteral("The question \"Delete Incomplete File\" (delete-incomplete) was not answered: there is no "
                         "terminal to ask on. The run stopped; answer it with --answer delete-incomplete=yes|no.\n")
        : "-> " + QString(answer == "yes" ? "Yes" : "No") + "\n";
    if (keeps) {
        reply += "The incomplete file was kept as " + keptAs + ".\n";
        if (earlierExport) reply += "The earlier file " + csv + " is as it was.\n";
    }
    QVERIFY2(out.endsWith("[Delete Incomplete File]\nThe new file doesn't contain all the records yet.\n"
                          "Do you want to delete the new file? \n" + reply),
             qPrintable(out));
    // Whatever the answer, the temporary name must be gone: the file was either deleted or
    // renamed.
    QVERIFY(!started());
    // The usual name exists in two cases, when an earlier export was there or when the incomplete
    // file was kept under it. Only "yes" or no answer without an earlier export leaves nothing.
    QCOMPARE(QFile::exists(csv), earlierExport || keeps);
    // Byte for byte the same, although overwrite=yes was given: permission to replace takes effect
    // only with a finished export, not with an interrupted one.
    if (earlierExport) QCOMPARE(test::readFile(csv), earlier);
    if (keeps) QVERIFY(test::readFile(keptAs).startsWith("NAME,COLOR,"));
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
    // The modifier runs in the child between fork and exec. An ignored signal stays ignored across
    // exec, unlike a handler, so the converter starts just as it would under nohup. To pass, it
    // must notice this and not install its own SIGHUP handling over it.
    process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    process.start(PEDIMORA_CLI, {"--to", "csv", source});
    QVERIFY(process.waitForStarted());
    auto started = [&] {
        return !QDir(home.path()).entryList({".big( tree ).csv.pedimora-partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(started() || process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGHUP);
    // The limit is longer than in interruptCancels because here the whole export has to finish
    // after the signal.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Exactly the output of an undisturbed run, with no question and no trace of the signal.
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
    // Two headings, but the last line has three fields, which raises the invalid-file question.
    // The name in it carries an escape sequence that would clear a terminal if it were printed
    // raw.
    f.write("name,father\r\nMax,\r\nPup\x1b[2J,Max,extra\r\n");
    f.close();
    // No answer option is given, so the question finds neither an answer nor a terminal.
    const test::CliRun run = test::runCli({"--to", "rsd", source}, home.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.startsWith("[Invalid file]\n"), qPrintable(run.out));
    QVERIFY2(run.out.contains("Pup\\x1B[2J,Max,extra"), qPrintable(run.out));
    QVERIFY(!run.out.contains(QChar(0x1b)));
    QVERIFY2(run.out.endsWith("The question \"Invalid file\" (invalid-file) was not answered: there is no terminal to "
                              "ask on. The run stopped; answer it with --answer invalid-file=yes|no.\n"),
             qPrintable(run.out));
    QVERIFY(!run.out.contains("-> No"));
    // Hidden files are listed too. The source must be the only file, which shows that the run
    // stopped before starting the new database, even under a temporary name.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"herd.csv"});
}

// The command line on a pseudo-terminal: each "... or ...? [y/N]" prompt gets the
// next typed line, or the end of the input (Ctrl-D) when none is left;
// SIGINT is sent once a file matching the glob exists. The transcript on
// standard output.
static const char kQuestionsOnTerminal[] = R"(
import glob, json, os, pty, re, select, signal, sys
cli, interrupt_glob, typed, args = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), sys.argv[4:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(cli, [cli] + args)
seen, answered, interrupted = b'', 0, False
while True:
    if interrupt_glob and not interrupted and glob.glob(interrupt_glob):
        os.kill(pid, signal.SIGINT)
        interrupted = True
    if select.select([fd], [], [], 0.05)[0]:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    if len(re.findall(rb'\? \[\w/\w\] ', seen)) > answered:
        os.write(fd, typed[answered].encode() + b'\n' if answered < len(typed) else b'\x04')
        answered += 1
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)";

void CliTest::questionsAtATerminal_data()
{
    QTest::addColumn<QString>("question");  // overwrite, invalid-file or delete-incomplete (after Ctrl-C)
    // A list holding one empty string means pressing Enter once. An empty list means typing
    // nothing, and the script then sends Ctrl-D at the first prompt. The two lead to different
    // outcomes, so they must not be swapped.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("prompts");
    // Mostly "-> " and the answer taken. When the input ends there is no such line, and the column
    // holds the explanation instead.
    QTest::addColumn<QString>("reply");  // the line after the last prompt
    QTest::addColumn<int>("exitCode");

    // Enter takes the answer that loses nothing, which the prompt shows.
    QTest::newRow("overwrite: Enter keeps the earlier file")
        << "overwrite" << QStringList{""} << "Yes or No? [y/N] " << 1 << "-> No" << 1;
    QTest::newRow("overwrite: y replaces it") << "overwrite" << QStringList{"y"} << "Yes or No? [y/N] " << 1 << "-> Yes"
                                              << 0;
    // "maybe" is neither yes nor no, so the prompt comes a second time and Enter then answers it:
    // 2 prompts, and only the last reply counts.
    QTest::newRow("overwrite: an unclear answer is asked again")
        << "overwrite" << QStringList{"maybe", ""} << "Yes or No? [y/N] " << 2 << "-> No" << 1;
    // This question has its own words, so the prompt shows S and l in place of y and N. The
    // capital letter marks what Enter takes.
    QTest::newRow("invalid file: Enter stops before anything is written")
        << "invalid-file" << QStringList{""} << "Stop or List all such lines? [S/l] " << 1 << "-> Stop" << 1;
    QTest::newRow("Ctrl-C: Enter keeps the incomplete file beside the earlier one")
        << "delete-incomplete" << QStringList{""} << "Yes or No? [y/N] " << 1 << "-> No" << 1;
    QTest::newRow("Ctrl-C: yes deletes it") << "delete-incomplete" << QStringList{"yes"} << "Yes or No? [y/N] " << 1
                                            << "-> Yes" << 1;
    // After the interruption Ctrl-D arrives in place of an answer. The run must not fall back on
    // the default that Enter would take: it names the question and ends with status 1.
    QTest::newRow("Ctrl-C, then the input ends: nothing is guessed")
        << "delete-incomplete" << QStringList() << "Yes or No? [y/N] " << 1
        << "The question \"Delete Incomplete File\" (delete-incomplete) was not answered: the input ended. The run "
           "stopped; answer it with --answer delete-incomplete=yes|no."
        << 1;
}

void CliTest::questionsAtATerminal()
{
    QFETCH(QString, question);
    QFETCH(QStringList, typed);
    QFETCH(QString, prompt);
    QFETCH(int, prompts);
    QFETCH(QString, reply);
    QFETCH(int, exitCode);
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (for a pseudo-terminal) is not installed");
    QTemporaryDir home;
    const QByteArray earlier = "NAME,an earlier export\r\n";
    QStringList args{"--to", "csv"};
    // Stays empty except for the interruption rows. Python treats the empty string as false, so
    // the script then sends no signal.
    QString interruptGlob;
    QString source;
    if (question == "invalid-file") {
        source = home.filePath("herd.csv");
        QFile f(source);
        // The stream is closed when f goes out of scope at the end of the block, before the
        // converter reads the file. Here too the last line has one field too many.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("name,father\r\nMax,\r\nPup,Max,extra\r\n") > 0);
        args = QStringList{"--to", "rsd"};
    } else {
        source = home.filePath("herd.cax");
        // Only the interruption needs an export long enough to be caught while it is being
        // written; for the overwrite question one animal will do.
        const int animals = question == "delete-incomplete" ? 400000 : 1;
        QVERIFY(test::makeRsdFile(source, QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                                  "i < %1) INSERT INTO tree(id, name, notes) SELECT i, 'Animal ' || i, "
                                                  "'note' FROM n;")
                                              .arg(animals))
                    .isEmpty());
        // An earlier export lies there in both the overwrite and the interruption rows. It raises
        // the question in the former, and in the latter it must survive.
        QFile f(home.filePath("herd( tree ).csv"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
        if (question == "delete-incomplete") {
            // With this answer given, the first question on the terminal is the one about the
            // incomplete file, so the typed lines meet the right prompt.
            args = QStringList{"--answer", "overwrite=yes", "--to", "csv"};
            interruptGlob = home.filePath(".herd( tree ).csv.pedimora-partial-*");
        }
    }
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    terminal.setProcessEnvironment(env);
    // The typed lines travel as one JSON argument, which keeps their number clear: [""] is one
    // Enter, [] is none. The converter's own arguments follow from argv[4] on, with the source
    // last.
    terminal.start("python3", QStringList{"-c", kQuestionsOnTerminal, PEDIMORA_CLI, interruptGlob,
                                          QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(typed)).toJson())}
                                  + args + QStringList{source});
    QVERIFY(terminal.waitForFinished(120000));
    // A terminal turns each line feed into carriage return and line feed. Removing the carriage
    // returns lets the expected texts of several lines match.
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput()).remove('\r');
    QCOMPARE(terminal.exitCode(), exitCode);
    QVERIFY2(seen.contains("[" + QString(question == "overwrite" ? "Overwrite file" : question == "invalid-file" ? "Invalid file" : "Delete Incomplete File") + "]"),
             qPrintable(seen));
    // Counts how often it was asked. The check after it ties the last prompt to its reply: for
    // "maybe" and then Enter, the text must run "Yes or No? [y/N] ", a line end, "-> No". With
    // nothing typed only the reply itself is looked for, as there is no echoed line.
    QCOMPARE(seen.count(prompt), prompts);
    // The terminal shows what was typed after the last prompt, then the answer taken.
    QVERIFY2(seen.contains(typed.isEmpty() ? reply + "\n" : prompt + typed.last() + "\n" + reply + "\n"), qPrintable(seen));

    const QString csv = home.filePath("herd( tree ).csv");
    const QString kept = home.filePath("herd( tree ) (incomplete).csv");
    if (question == "invalid-file") {
        // Stopping at this question must leave the folder as it was, with neither a database nor a
        // hidden partial file. The checks below concern exports only, hence the return.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"herd.csv"});
        return;
    }
    // A real export begins with NAME,COLOR, and the earlier file does not, so the start is enough
    // to tell which one is there. In every other case the earlier file must be unchanged.
    if (question == "overwrite" && reply == "-> Yes") QVERIFY(test::readFile(csv).startsWith("NAME,COLOR,"));
    else QCOMPARE(test::readFile(csv), earlier);
    // Only "No" after the interruption leaves a file marked as incomplete. "Yes" deletes it, and
    // so does the end of the input.
    QCOMPARE(QFile::exists(kept), question == "delete-incomplete" && reply == "-> No");
    if (QFile::exists(kept)) {
        QVERIFY(test::readFile(kept).startsWith("NAME,COLOR,"));
        QVERIFY2(seen.contains("The incomplete file was kept as " + kept + ".\nThe earlier file " + csv + " is as it was.\n"),
                 qPrintable(seen));
    }
    // However the question was answered, no file may remain under its temporary name.
    QVERIFY(QDir(home.path()).entryList({".*pedimora-partial*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Several sources whose new files would share a name: nothing this run
// made is ever replaced, or asked about as "converted before".
void CliTest::sameNamedSources_data()
{
    QTest::addColumn<QStringList>("args");  // DIR replaced
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");       // DIR replaced
    QTest::addColumn<QStringList>("made");  // new files, relative to DIR, each "NAME=ANIMAL" for an export

    // The message names both sources and the file they would share. It promises that nothing was
    // converted, so the clash has to be found before the first source is begun.
    const QString clash = "DIR/a/herd.cax and DIR/b/herd.cax would both make the new file DIR/out/herd( tree ).csv, and "
                          "the second would replace the first's. Nothing was converted: give them different names or "
                          "folders, or give --number-names to number the new files' names.\n";
    QTest::newRow("two of one name into a folder: stopped before either")
        << QStringList{"--to", "csv", "-o", "DIR/out", "DIR/a/herd.cax", "DIR/b/herd.cax"} << 1 << clash << QStringList();
    // The first source keeps the plain name and the second gets (2). The animals Ann and Bea show
    // that each file holds its own source's data and that neither replaced the other.
    QTest::newRow("--number-names numbers the second")
        << QStringList{"--to", "csv", "--number-names", "-o", "DIR/out", "DIR/a/herd.cax", "DIR/b/herd.cax"} << 0
        << "Operation completed\nDIR/out/herd( tree ).csv\nOperation completed\nDIR/out/herd( tree ) (2).csv\n"
        << QStringList{"out/herd( tree ).csv=Ann", "out/herd( tree ) (2).csv=Bea"};
    // Giving one source twice is treated like any other clash and is not quietly reduced to a
    // single conversion.
    QTest::newRow("the same source twice") << QStringList{"--to", "csv", "-o", "DIR/out", "DIR/a/herd.cax", "DIR/a/herd.cax"}
                                           << 1
                                           << "DIR/a/herd.cax and DIR/a/herd.cax would both make the new file "
                                              "DIR/out/herd( tree ).csv, and the second would replace the first's. "
                                              "Nothing was converted: give them different names or folders, or give "
                                              "--number-names to number the new files' names.\n"
                                           << QStringList();
    // The sources have different names, but the kind's extension replaces their own, so herd.csv
    // and herd.txt both lead to herd.cax. The names to compare are those of the new files, not
    // those of the sources.
    QTest::newRow("beside each other, no --output: herd.csv and herd.txt")
        << QStringList{"--to", "rsd", "DIR/c/herd.csv", "DIR/c/herd.txt"} << 1
        << "DIR/c/herd.csv and DIR/c/herd.txt would both make the new file DIR/c/herd.cax, and the second would replace "
           "the first's. Nothing was converted: give them different names or folders, or give --number-names to number "
           "the new files' names.\n"
        << QStringList();
    // The second's numbered name is the one the third makes: it takes the next.
    QTest::newRow("a numbered name another source makes is passed over")
        << QStringList{"--to", "rsd", "--number-names", "-o", "DIR/out", "DIR/c/herd.csv", "DIR/d/herd.csv",
                       "DIR/d/herd (2).csv"}
        << 0
        << "Operation completed\nDIR/out/herd.cax\nOperation completed\nDIR/out/herd (3).cax\nOperation "
           "completed\nDIR/out/herd (2).cax\n"
        << QStringList{"out/herd.cax", "out/herd (3).cax", "out/herd (2).cax"};
}

void CliTest::sameNamedSources()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, made);
    QTemporaryDir dir;
    for (const char* folder : {"a", "b", "c", "d", "out"}) QVERIFY(QDir(dir.path()).mkpath(folder));
    // The two sources of the same name hold different animals, so that a file's content tells
    // which source it came from.
    QVERIFY(test::makeRsdFile(dir.filePath("a/herd.cax"), "INSERT INTO tree(id, name, sex) VALUES (1, 'Ann', 'female');")
                .isEmpty());
    QVERIFY(test::makeRsdFile(dir.filePath("b/herd.cax"), "INSERT INTO tree(id, name, sex) VALUES (1, 'Bea', 'female');")
                .isEmpty());
    for (const char* csv : {"c/herd.csv", "c/herd.txt", "d/herd.csv", "d/herd (2).csv"}) {
        QFile f(dir.filePath(csv));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Name,Sex\r\nBo,m\r\n") > 0);
    }
    for (QString& a : args) a.replace("DIR", dir.path());
    const test::CliRun run = test::runCli(args, dir.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QCOMPARE(run.out, QString(out).replace("DIR", dir.path()));
    QStringList expected;
    for (const QString& m : std::as_const(made)) {
        // An entry such as out/herd( tree ).csv=Ann is split at the equals sign: the left part is
        // the expected file, the right part a name that must occur in it. Entries without the sign
        // are checked for existence only.
        const QString file = m.section('=', 0, 0);
        expected << file;
        if (m.contains('=')) QVERIFY2(test::readFile(dir.filePath(file)).contains(m.section('=', 1).toUtf8()), qPrintable(m));
    }
    QStringList found;
    // New files can appear in out or, without --output, beside the sources in c. Folders a and b
    // are left out because their own herd.cax files would match the pattern. Hidden names are
    // included, so a partial export left behind would show up as an extra file.
    for (const char* folder : {"out", "c"})
        for (const QString& name : QDir(dir.filePath(folder)).entryList({"*.cax", "*( tree )*"}, QDir::Files | QDir::Hidden))
            found << QString(folder) + "/" + name;
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

// Every path of the command line's output shows control characters and
// direction marks from files and file names escaped, never raw.
void CliTest::escapedOutput_data()
{
    QTest::addColumn<QStringList>("args");  // DIR replaced
    QTest::addColumn<bool>("onError");      // expected on standard error, else standard output
    QTest::addColumn<QString>("expected");  // DIR replaced

    QTest::newRow("a file name in a message")
        << QStringList{"--to", "csv", QString("DIR/gone\x1b]0;owned\x07\u202Egpj.cax")} << false
        << "Cannot open database.\nDIR/gone\\x1B]0;owned\\x07\\u202Egpj.cax\nThe file does not exist.\n";
    // A raw line break would let a file name forge a line reading "Operation completed". It is
    // shown as \x0A, so the message keeps its own lines.
    QTest::newRow("a line break in a file name in a message")
        << QStringList{"--to", "csv", "DIR/gone\nOperation completed.cax"} << false
        << "Cannot open database.\nDIR/gone\\x0AOperation completed.cax\nThe file does not exist.\n";
    // Only the display is escaped. This source really exists under that name and the conversion
    // succeeds.
    QTest::newRow("the new file's path") << QStringList{"--to", "csv", "DIR/two\nlines\u2067.cax"} << false
                                         << "Operation completed\nDIR/two\\x0Alines\\u2067( tree ).csv\n";
    // The text comes from inside the CSV file here, not from a name. U+009B is a single character
    // that some terminals read like escape and bracket together, so it is escaped as well.
    QTest::newRow("a question's text") << QStringList{"--to", "rsd", "DIR/bad.csv"} << false
                                       << "Pup\\u2066\\x9B31m,Max,extra";
    QTest::newRow("--check") << QStringList{"--check", "DIR/heads.csv"} << false << "    Col\\x1B[31m\\u202Eour -> ";
    QTest::newRow("a usage error") << QStringList{"--to", "csv", "DIR/x\x1b[2J\u202A.xyz"} << true
                                   << "cannot tell the kind of DIR/x\\x1B[2J\\u202A.xyz: give --from";
}

void CliTest::escapedOutput()
{
    QFETCH(QStringList, args);
    QFETCH(bool, onError);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(test::makeRsdFile(dir.filePath("two\nlines\u2067.cax"), "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');")
                .isEmpty());
    const QList<QPair<QString, QString>> files{{"bad.csv", "name,father\r\nMax,\r\nPup\u2066\u009b31m,Max,extra\r\n"},
                                               {"heads.csv", "Name,Sex,Col\x1b[31m\u202Eour\r\nBo,m,x\r\n"}};
    for (const auto& [name, text] : files) {
        QFile f(dir.filePath(name));
        // Each file is closed at the end of its turn through the loop, before the converter runs.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0);
    }
    for (QString& a : args) a.replace("DIR", dir.path());
    const test::CliRun run = test::runCli(args, dir.path());
    const QString shown = onError ? run.err : run.out;
    QVERIFY2(shown.contains(expected.replace("DIR", dir.path())), qPrintable(shown));
    // Beyond the expected passage, each character of both streams is checked, so a raw one in some
    // other message fails too. The line feed is the only control character let through; even a tab
    // or a carriage return is refused.
    for (const QString& text : {run.out, run.err})
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Covers the range below 0x20 except the line feed, and 0x7F to 0x9F. U+009B, for
            // example, falls in the second range.
            const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7f && u <= 0x9f);
            // The marks that can change the order in which text is shown: three single marks, the
            // embeddings and overrides U+202A to U+202E, and the isolates U+2066 to U+2069. One
            // UTF-16 unit is enough for each of them.
            const bool direction = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
                || (u >= 0x2066 && u <= 0x2069);
            QVERIFY2(!control && !direction, qPrintable(QString::number(u, 16)));
        }
}

// Progress on a terminal, for a file whose names hold control and direction
// characters: nothing of them reaches the terminal raw; the only sequence
// sent is the program's own line clearing.
void CliTest::progressEscaped()
{
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (for a pseudo-terminal) is not installed");
    QTemporaryDir home;
    const QString source = home.filePath("herd.csv");
    QByteArray csv = "Name,Sex\r\n";
    // The three bytes after the bell character are U+202E in UTF-8. The number makes each name
    // different, and 200000 rows keep the run going long enough for progress to be shown.
    for (int i = 0; i < 200000; ++i) csv += "A\x1b]0;owned\x07\xe2\x80\xae" + QByteArray::number(i) + ",m\r\n";
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size());
    f.close();
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    terminal.setProcessEnvironment(env);
    // The empty pattern means no interruption and [] means nothing to type. No question is
    // expected; if one came, it would get the end of the input and the status below would not be
    // 0.
    terminal.start("python3", QStringList{"-c", kQuestionsOnTerminal, PEDIMORA_CLI, "", "[]", "--to", "rsd", source});
    QVERIFY(terminal.waitForFinished(120000));
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    QCOMPARE(terminal.exitCode(), 0);
    // Makes sure that progress was shown at all; without it the checks below would pass on an
    // output that had none.
    QVERIFY2(seen.contains("Finding the parents: "), qPrintable(seen.left(2000)));
    QVERIFY(!seen.contains(QChar(0x202E)));
    // Each clearing sequence contains one escape character. Equal counts therefore mean that there
    // is no escape character outside those sequences.
    QCOMPARE(seen.count(QChar(0x1b)), seen.count("\x1b[K"));
    QVERIFY(!seen.contains(QChar(0x07)));
}

// The command line with arguments as raw bytes (python execs it), for file
// names that are not valid UTF-8.
static const char kRawArguments[] = R"(
import os, sys
os.execv(sys.argv[1], [sys.argv[1]] + [bytes.fromhex(a) for a in sys.argv[2:]])
)";

void CliTest::namesThatAreNotText_data()
{
    // Byte arrays, because a QString cannot carry bytes that are not valid UTF-8.
    QTest::addColumn<QList<QByteArray>>("args");  // DIR replaced
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("onError");
    QTest::addColumn<QString>("expected");  // DIR replaced

    const QString refused = "The file name %1 is not valid text (UTF-8), so the converter cannot open the file by it. "
                            "Nothing was converted from it: rename the file and try again.\n";
    // The byte E9 is a letter in Latin-1 but not a complete character in UTF-8. The message shows
    // such a byte as \xE9, so the name can still be recognised.
    QTest::newRow("a Latin-1 letter in the name") << QList<QByteArray>{"--to", "csv", "DIR/herd\xe9.cax"} << 1 << false
                                                  << refused.arg("DIR/herd\\xE9.cax");
    // C3 opens a two-byte character in UTF-8, but a full stop follows instead of the second byte.
    QTest::newRow("a cut-off sequence in the name") << QList<QByteArray>{"--to", "csv", "DIR/herd\xc3.cax"} << 1
                                                    << false << refused.arg("DIR/herd\\xC3.cax");
    QTest::newRow("a bad byte in the folder's name") << QList<QByteArray>{"--to", "csv", "DIR/d\xff/herd.cax"} << 1
                                                     << false << refused.arg("DIR/d\\xFF/herd.cax");
    QTest::newRow("--check") << QList<QByteArray>{"--check", "DIR/raw\xe9.csv"} << 1 << false
                             << refused.arg("DIR/raw\\xE9.csv");
    // The unreadable name costs only its own source. The second one, with a correct two-byte
    // letter, is converted, and the status is still 1 because of the first.
    QTest::newRow("the next source is still converted")
        << QList<QByteArray>{"--to", "csv", "DIR/herd\xe9.cax", "DIR/h\xc3\xa9rd.cax"} << 1 << false
        << refused.arg("DIR/herd\\xE9.cax") + QString::fromUtf8("Operation completed\nDIR/h\xc3\xa9rd( tree ).csv\n");
    // A bad name after -o is a fault of the command line, hence status 2 and standard error; a bad
    // source name gives status 1 and a message on standard output.
    QTest::newRow("--output") << QList<QByteArray>{"--to", "csv", "-o", "DIR/out\xff.csv", "DIR/h\xc3\xa9rd.cax"} << 2
                              << true << "the path DIR/out\\xFF.csv is not valid text (UTF-8)";
    QTest::newRow("a valid UTF-8 name converts") << QList<QByteArray>{"--to", "csv", "DIR/h\xc3\xa9rd.cax"} << 0 << false
                                                 << QString::fromUtf8("Operation completed\nDIR/h\xc3\xa9rd( tree ).csv\n");
}

void CliTest::namesThatAreNotText()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, exitCode);
    QFETCH(bool, onError);
    QFETCH(QString, expected);
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (to pass raw bytes) is not installed");
    QTemporaryDir dir;
    const QByteArray d = QFile::encodeName(dir.path());
    QVERIFY(test::makeRsdFile(dir.filePath("made.cax"), "INSERT INTO tree(id, name, sex) VALUES (1, 'Bo', 'male');").isEmpty());
    // The copies are taken while made.cax still has its plain name, since it is renamed below. The
    // test helper and QFile take names as text, so the files start under plain names and get their
    // raw ones through system calls.
    QVERIFY(QFile::copy(dir.filePath("made.cax"), dir.filePath(QString::fromUtf8("h\xc3\xa9rd.cax"))));
    QVERIFY(QFile::copy(dir.filePath("made.cax"), dir.filePath("made2.cax")));
    QVERIFY(QFile::copy(dir.filePath("made.cax"), dir.filePath("made3.cax")));
    // QTemporaryDir cannot remove names it cannot decode.
    const auto removeRawNames = qScopeGuard([&] {
        for (const char* name : {"/herd\xe9.cax", "/herd\xc3.cax", "/d\xff/herd.cax", "/raw\xe9.csv"})
            ::unlink((d + name).constData());
        ::rmdir((d + "/d\xff").constData());
    });
    QCOMPARE(::rename((d + "/made.cax").constData(), (d + "/herd\xe9.cax").constData()), 0);
    QCOMPARE(::rename((d + "/made2.cax").constData(), (d + "/herd\xc3.cax").constData()), 0);
    QCOMPARE(::mkdir((d + "/d\xff").constData(), 0700), 0);
    QCOMPARE(::rename((d + "/made3.cax").constData(), (d + "/d\xff/herd.cax").constData()), 0);
    QFile csv(dir.filePath("made.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly) && csv.write("Name,Sex\r\nBo,m\r\n") > 0);
    csv.close();
    QCOMPARE(::rename((d + "/made.csv").constData(), (d + "/raw\xe9.csv").constData()), 0);

    QStringList hexArgs;
    // Each argument is passed as hexadecimal digits, because QProcess takes text only. For
    // example, --to travels as 2d2d746f, and the script turns it back into bytes. The loop
    // variable is a copy, since replace() changes it.
    for (QByteArray a : std::as_const(args)) hexArgs << QString::fromLatin1(a.replace("DIR", d).toHex());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath(".config"));
    process.setProcessEnvironment(env);
    // The script replaces itself with the converter through exec, so the output and exit status
    // read below are the converter's own.
    process.start("python3", QStringList{"-c", kRawArguments, PEDIMORA_CLI} + hexArgs);
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(out + err));
    QVERIFY2((onError ? err : out).contains(expected.replace("DIR", dir.path())), qPrintable(out + err));
    // The file does exist, so a message saying that it is missing would mislead. The refusal must
    // come from looking at the name, before an attempt to open the file fails.
    QVERIFY2(!out.contains("does not exist") && !out.contains("No such file"), qPrintable(out));
}

void CliTest::fullReport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");  // the report's lines after the first (CSV) or four (text)
    QStringList text{"", "7 parent name(s) matched no animal and were not linked:"};
    QStringList csv;
    for (int kid = 1; kid <= 7; ++kid) {
        // Rows are counted from the heading line as 1. Max is row 2, so Kid 1 is row 3, which is
        // where kid + 2 comes from.
        text << QStringLiteral("row %1 (Kid %2): \"Nobody %2\"").arg(kid + 2).arg(kid);
        // The same finding as a CSV record. The detail contains quotation marks, so it is enclosed
        // in quotes and the inner ones are doubled.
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
    // Max has an empty sire, which is not a finding. The seven kids each name a sire that is
    // nowhere in the file, two more than the five shown on the terminal.
    f.write("name,sex,sire\r\nMax,m,\r\n");
    for (int kid = 1; kid <= 7; ++kid) f.write(QStringLiteral("Kid %1,f,Nobody %1\r\n").arg(kid).toUtf8());
    f.close();
    const QString report = home.filePath(name);
    const test::CliRun run = test::runCli({"--to", "rsd", "--report", report, source}, home.path());
    QCOMPARE(run.exitCode, 0);  // unmatched parents leave nothing out
    // The output on the terminal is still cut short: 7 findings, 5 shown, "and 2 more". Only the
    // report has them all.
    QVERIFY2(run.out.contains("and 2 more"), qPrintable(run.out));
    QFile written(report);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QStringList got = QString::fromUtf8(written.readAll()).split("\r\n");
    // The file ends with a line break, so splitting leaves an empty last piece. Taking it off
    // checks that line break and leaves just the real lines.
    QCOMPARE(got.takeLast(), QString());
    // The report's form follows the extension of its name. The CSV form starts with one heading
    // line, the text form with four lines about the run; they are removed here so that the rest
    // can be compared with the row's list.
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
    // An empty list means that no question is answered by name. The test then gives --no or --yes
    // instead, depending on the other column.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("converted");
    // Two questions come one after the other: whether to go on at the first bad line, then whether
    // to go on after all of them are listed. Both need go-on for the file to be made.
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
    // Only the Pup line has a field too many. Max and Dot are sound, so there is something to
    // convert without it.
    f.write("name,sex\r\nMax,m\r\nPup,f,extra\r\nDot,f\r\n");
    f.close();
    QStringList args{"--to", "rsd", source};
    for (const QString& answer : answers) args << "--answer" << answer;
    // The general options do not mean "go on" and "stop" in that order: for these questions the
    // row with --no expects a converted file and the row with --yes a stopped run.
    if (answers.isEmpty()) args << (converted ? "--no" : "--yes");
    const test::CliRun run = test::runCli(args, home.path());
    // The status is 1 in every row. Even when the new file is made, a line was left out, and the
    // caller has to be told.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QFile::exists(home.filePath("shifted.cax")), converted);
    // The reply is shown in the question's own words, also when it came from --yes or --no.
    QVERIFY2(run.out.contains(converted ? "-> Go on without these lines\n" : "-> Stop\n"), qPrintable(run.out));
    if (converted) {
        // Beside the source, named in the question.
        QVERIFY(QFile::exists(home.filePath("Converter Errors.txt")));
        QVERIFY2(run.out.contains("They are listed in this file, beside the file being converted:\n"
                                  + home.filePath("Converter Errors.txt") + "\n"),
                 qPrintable(run.out));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code for the class, which is necessary because a class with Q_OBJECT is defined
// in a .cpp file; without it the test slots could not be found.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
