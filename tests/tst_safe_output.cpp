// A new file takes the place of an earlier one only when it is complete:
// writes that fail, links at the destination, a destination that is the
// source, a killed command line and a full disk leave what was there.

#include "cav_test_support.h"
#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "stores/output_file.h"
#include "stores/partial_files.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// Planted at the destination before a run. Comparing the bytes afterwards shows whether the
// earlier file was touched.
const QByteArray kEarlier = "an earlier file, kept byte for byte\n";
// The middle part of a temporary file's name, after a dot and the destination's name and before
// six varying characters.
const QString kPartial = QStringLiteral(".pedimora-partial-");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A disk that fills up at the k-th write or rename from now on (1 = the next).
class FullDisk : public OutputFileSystem {
public:
    // Puts itself in place of the real file system for as long as it lives, so it must be created
    // just before the run and destroyed right after it.
    explicit FullDisk(int k) : left_(k) { OutputFileSystem::set(this); }
    ~FullDisk() override { OutputFileSystem::set(nullptr); }
    std::error_code write(QFile& file, const QByteArray& bytes, bool* failed) override
    {
        // The error is returned before the real call, so the failing write puts no bytes in the
        // file.
        if (fails()) return std::error_code(ENOSPC, std::generic_category());
        return OutputFileSystem::write(file, bytes, failed);
    }
    std::error_code rename(const QString& from, const QString& to) override
    {
        if (fails()) return std::error_code(ENOSPC, std::generic_category());
        return OutputFileSystem::rename(from, to);
    }

private:
    // Writes and renames share the one counter. With k = 2 the first call brings it to 1 and
    // passes, the second brings it to 0 and fails; later calls go below 0 and pass again.
    bool fails() { return --left_ == 0; }
    int left_;
};

// The temporary files a run left in folder.
QStringList partialFiles(const QString& folder)
{
    // Hidden is needed because the temporary names start with a dot, which entryList otherwise
    // leaves out.
    QStringList left;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.contains(kPartial)) left << name;
    return left;
}

}  // namespace

class TestSafeOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sandbox_.isValid());
        QVERIFY(home_.isValid());
        // Desktop (for error reports) inside the test's own folder.
        qputenv("HOME", QFile::encodeName(home_.path()));
        QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("Desktop")));
    }
    void failedWrite_data();
    void failedWrite();
    void linksAndSameFile_data();
    void linksAndSameFile();
    void killedCommandLine();
    void permissionsKept_data();
    void permissionsKept();
    void fullDisk();
    void diskReasonsInWords_data();
    void diskReasonsInWords();
    void cancelClosesTheNewDatabaseFirst_data();
    void cancelClosesTheNewDatabaseFirst();
    void stalePartialFiles_data();
    void stalePartialFiles();
    void longNames_data();
    void longNames();

private:
    // An empty source means prepare could not make its files, so callers check it before going on.
    struct Case {
        Converter converter = Converter::None;
        QString source;
        QString destination;  // the file the run would make or replace, watched by the test
    };
    // A small herd of kind in dir, and the converter from it.
    Case prepare(const QString& kind, const QTemporaryDir& dir, const QString& sourceName = QString())
    {
        Case c;
        if (kind == QLatin1String("csv to rsd")) {
            c.converter = Converter::CsvToRsd;
            c.source = dir.filePath(sourceName.isEmpty() ? QStringLiteral("herd.csv") : sourceName);
            if (!writeFile(c.source, "Name,Sex\nRex,m\nBella,f\n")) return {};
        } else if (kind == QLatin1String("rsd to csv")) {
            c.converter = Converter::RsdToCsv;
            c.source = dir.filePath(sourceName.isEmpty() ? QStringLiteral("herd.cax") : sourceName);
            // makeRsdFile answers with an error text, so an empty string is the success here.
            if (!makeRsdFile(c.source, "INSERT INTO tree (name, sex) VALUES ('Rex', 'male')").isEmpty()) return {};
        } else {
            // Any kind not named above is taken as a CAV source, and everything but "cav to csv"
            // goes to RSD.
            c.converter = kind == QLatin1String("cav to csv") ? Converter::CavToCsv : Converter::CavToRsd;
            c.source = dir.filePath(sourceName.isEmpty() ? QStringLiteral("herd.cav") : sourceName);
            if (!makeStandInCav(c.source) || !insertRows(c.source, "tree", {{{"name", "Rex"}, {"sex", "male"}}})) return {};
        }
        const ConverterEntry* entry = converterEntry(c.converter);
        // Derived from the source's name, not chosen by the test. A source called herd.cax bound
        // for RSD thus gets its own name as destination, which the "destination is the source"
        // rows rely on.
        c.destination = getNewName(c.source, QString::fromLatin1(entry->destinationSuffix));
        return c;
    }
    // Runs as the command line does: the decision names an RSD
    // destination, the dispatch an exporter's.
    ConversionResult run(const Case& c, RecordingInteraction& ui)
    {
        const ConverterEntry* entry = converterEntry(c.converter);
        const DispatchDecision d = decideConversion(QString::fromLatin1(entry->from), QString::fromLatin1(entry->to), c.source);
        ConversionRequest request;
        request.settings = OdbcSandbox::standInSettings();
        // A fixed locale keeps the run independent of the settings of the machine.
        request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        request.sourcePath = c.source;
        request.destinationPath = d.destinationPath;
        return runConverter(c.converter, request, ui);
    }

    OdbcSandbox sandbox_;
    QTemporaryDir home_;
};

void TestSafeOutput::failedWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("failAt");  // the write that fails (the last one is the rename)

    // A new RSD is written by SQLite and not through OutputFileSystem, so the rename is the first
    // call FullDisk sees. A CSV text does go through it, which makes its write the first call and
    // its rename the second.
    QTest::newRow("csv to rsd, the rename") << "csv to rsd" << 1;
    QTest::newRow("cav to rsd, the rename") << "cav to rsd" << 1;
    QTest::newRow("rsd to csv, the text") << "rsd to csv" << 1;
    QTest::newRow("rsd to csv, the rename") << "rsd to csv" << 2;
    QTest::newRow("cav to csv, the text") << "cav to csv" << 1;
    QTest::newRow("cav to csv, the rename") << "cav to csv" << 2;
    QTest::newRow("error report") << "error report" << 1;
}

void TestSafeOutput::failedWrite()
{
    QFETCH(QString, kind);
    QFETCH(int, failAt);
    QTemporaryDir dir;
    Case c;
    if (kind == QLatin1String("error report")) {
        c.converter = Converter::CsvToRsd;
        c.source = dir.filePath(QStringLiteral("herd.csv"));
        // The last line has one field too many, which brings up the InvalidFile question and with
        // it the error report.
        QVERIFY(writeFile(c.source, "name,father\r\nMax,\r\nPup,Max,extra\r\n"));
        c.destination = dir.filePath(QStringLiteral("Converter Errors.txt"));  // beside the source
    } else {
        c = prepare(kind, dir);
        QVERIFY(!c.source.isEmpty());
    }
    QVERIFY(writeFile(c.destination, kEarlier));
    // Taken before the run, to show afterwards that a failure leaves the source unchanged too.
    const QByteArray source = readFile(c.source);

    RecordingInteraction ui;
    ui.answers[Question::Overwrite] = true;
    ui.answers[Question::InvalidFile] = false;  // go on and make the report
    // The lambda limits the full disk to the run itself: it is gone before the checks below.
    const ConversionResult result = [&] {
        const FullDisk disk(failAt);
        return run(c, ui);
    }();

    // A failed write must come out as a failed run, with the earlier file and the source unchanged
    // and no temporary file left.
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(readFile(c.destination), kEarlier);
    QCOMPARE(readFile(c.source), source);
    QCOMPARE(partialFiles(QFileInfo(c.destination).path()), QStringList{});
    // The reason must reach the person in words, and none of the messages of success may appear
    // beside it.
    QVERIFY2(ui.messageTexts().join('\n').contains(QStringLiteral("There is no space left on the disk.")),
             qPrintable(ui.messageTexts().join('\n')));
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    QVERIFY(!ui.messageTexts().contains("Export completed"));
    QVERIFY(!ui.messageTexts().contains("Conversion completed"));
    if (kind != QLatin1String("error report")) {
        // The source and the earlier destination, nothing more: neither a leftover nor a new file
        // under another name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

void TestSafeOutput::linksAndSameFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sourceName");  // empty: the kind's usual name
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("refused");

    // The destination's name is a link to a file elsewhere: the link is
    // replaced by the new file, its target is never written.
    QTest::newRow("rsd to csv over a link") << "rsd to csv" << "" << "destination links elsewhere" << false;
    QTest::newRow("cav to csv over a link") << "cav to csv" << "" << "destination links elsewhere" << false;
    QTest::newRow("csv to rsd over a link") << "csv to rsd" << "" << "destination links elsewhere" << false;
    QTest::newRow("error report over a link") << "error report" << "" << "destination links elsewhere" << false;
    // The destination is the source itself, by any path.
    QTest::newRow("rsd to csv, destination links to the source")
        << "rsd to csv" << "" << "destination links to the source" << true;
    // The two paths differ and neither is a symbolic link, so comparing names or resolved paths
    // would not show that they are one file.
    QTest::newRow("csv to rsd, destination a hard link of the source")
        << "csv to rsd" << "" << "destination is a hard link of the source" << true;
    // The CAV source carries the ending of an RSD file, so the derived destination is the source's
    // own path.
    QTest::newRow("cav named .cax to rsd") << "cav to rsd" << "herd.cax" << "destination is the source" << true;
    QTest::newRow("csv named .cax to rsd") << "csv to rsd" << "herd.cax" << "destination is the source" << true;
    // Opening a pipe for reading waits for a writer, so this has to be refused before the source
    // is opened.
    QTest::newRow("a pipe as the source") << "csv to rsd" << "" << "source is a pipe" << true;
}

void TestSafeOutput::linksAndSameFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, sourceName);
    QFETCH(QString, layout);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    Case c;
    if (kind == QLatin1String("error report")) {
        c.converter = Converter::CsvToRsd;
        c.source = dir.filePath(QStringLiteral("herd.csv"));
        QVERIFY(writeFile(c.source, "name,father\r\nMax,\r\nPup,Max,extra\r\n"));
        c.destination = dir.filePath(QStringLiteral("Converter Errors.txt"));  // beside the source
        // The name has to be free, since QFile::link does not replace an existing file.
        QFile::remove(c.destination);
    } else {
        c = prepare(kind, dir, sourceName);
        QVERIFY(!c.source.isEmpty());
    }
    // In a folder of its own, so a run that wrote through the link would change a file outside the
    // one it works in.
    const QString target = elsewhere.filePath(QStringLiteral("someone else's file"));
    QVERIFY(writeFile(target, kEarlier));
    if (layout == QLatin1String("destination links elsewhere")) {
        QVERIFY(QFile::link(target, c.destination));
    } else if (layout == QLatin1String("destination links to the source")) {
        QVERIFY(QFile::link(c.source, c.destination));
    } else if (layout == QLatin1String("destination is a hard link of the source")) {
        // QFile::link makes a symbolic link, so the hard link needs the system call.
        QCOMPARE(::link(QFile::encodeName(c.source).constData(), QFile::encodeName(c.destination).constData()), 0);
    } else if (layout == QLatin1String("source is a pipe")) {
        // mkfifo fails when the name is taken, so the ordinary file made by prepare goes first.
        QFile::remove(c.source);
        QCOMPARE(::mkfifo(QFile::encodeName(c.source).constData(), 0600), 0);
    }
    // Reading the pipe here would block the test, as nothing writes to it.
    const QByteArray source = layout == QLatin1String("source is a pipe") ? QByteArray() : readFile(c.source);

    RecordingInteraction ui;
    ui.answers[Question::Overwrite] = true;
    ui.answers[Question::InvalidFile] = false;
    ui.answers[Question::ErrorReport] = true;
    const ConversionResult result = run(c, ui);

    // Checked for every layout, refused or not: the file elsewhere keeps its bytes.
    QCOMPARE(readFile(target), kEarlier);
    if (layout != QLatin1String("source is a pipe")) QCOMPARE(readFile(c.source), source);
    QCOMPARE(partialFiles(dir.path()), QStringList{});
    if (refused) {
        QCOMPARE(result.status, ConversionResult::Status::Failed);
        QCOMPARE(result.newFile, QString());
        // The refusal comes before any question, so nobody is asked to agree to an overwrite that
        // will not happen. One message tells the reason.
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(ui.messageTexts().size(), 1);
        QVERIFY2(ui.messageTexts()[0].contains(layout == QLatin1String("source is a pipe") ? "not a file that can be converted"
                                                                                          : "would replace the file being converted"),
                 qPrintable(ui.messageTexts()[0]));
    } else {
        // The new file stands where the link was.
        QVERIFY(!QFileInfo(c.destination).isSymLink());
        // isFile follows links and would accept a link to a file, which is why isSymLink is
        // checked before it.
        QVERIFY(QFileInfo(c.destination).isFile());
        QVERIFY(QFileInfo(c.destination).size() > 0);
        if (kind != QLatin1String("error report")) {
            QCOMPARE(result.status, ConversionResult::Status::Completed);
            QCOMPARE(result.newFile, c.destination);
        }
        // A link at the destination counts as an existing file, so the person is asked before it
        // is replaced. With the broken CSV the question about the invalid file comes first.
        QCOMPARE(ui.questions.first().key, kind == QLatin1String("error report") ? Question::InvalidFile : Question::Overwrite);
    }
}

// kill -9 in the middle of a run: the earlier file is as it was, and the
// unfinished one is left under a name that says what it is.
void TestSafeOutput::killedCommandLine()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("herd.csv"));
    // 60,000 rows keep the run going long enough to be caught between starting its new file and
    // finishing it. Each animal's sire is the row at half its number, so row 10 names 5 and row 1
    // names 0.
    QByteArray text = "Name,ID,SireId,Colour\n";
    for (int i = 1; i <= 60000; ++i)
        text += QStringLiteral("Animal %1,%1,%2,brown and white\n").arg(i).arg(i / 2).toUtf8();
    QVERIFY(writeFile(csv, text));
    const QString cax = dir.filePath(QStringLiteral("herd.cax"));
    QVERIFY(writeFile(cax, kEarlier));

    QProcess p;
    p.setProcessEnvironment(sandbox_.environment());
    // With no input to read, an unexpected question cannot leave the process waiting for an
    // answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(PEDIMORA_CLI), {"--to", "rsd", "--answer", "overwrite=yes", "--answer", "missing-sex=yes", csv});
    QVERIFY(p.waitForStarted());
    QStringList partial;
    QElapsedTimer waited;
    waited.start();
    // Waits for the first temporary file to show up. The loop also stops when the process ends or
    // after two minutes, so a run that makes no such file fails the test and does not hang it.
    while (partial.isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 120000) {
        partial = partialFiles(dir.path());
        if (partial.isEmpty()) QThread::msleep(5);
    }
    QVERIFY2(!partial.isEmpty(), "the run ended before its new file was started");
    // A run that finished in the meantime would have replaced the earlier file rightly, and the
    // checks below would then prove nothing.
    QVERIFY2(p.state() == QProcess::Running, "the run ended before it could be killed");
    // On Unix this sends SIGKILL, which a process cannot catch, so no cleanup of its own can run.
    // Qt reports such an end as CrashExit.
    p.kill();
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    QCOMPARE(readFile(cax), kEarlier);
    // The database and, when killed inside a transaction, its journal.
    partial = partialFiles(dir.path());
    // Listed afresh once the process is gone, since files may have come or gone between the last
    // look and the kill.
    QVERIFY(!partial.isEmpty());
    // The full start of the name is checked, so a leftover tells which destination it was meant
    // for.
    for (const QString& name : std::as_const(partial))
        QVERIFY2(name.startsWith(QStringLiteral(".herd.cax.pedimora-partial-")), qPrintable(name));
}

void TestSafeOutput::permissionsKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("earlier");  // at the destination: "none", "file" or "link" (to a file elsewhere)
    QTest::addColumn<int>("earlierMode");
    // The modes and umasks below are octal. A new file starts from 0666 less the umask's bits: 022
    // gives 0644, 077 gives 0600 and 027 gives 0640.
    QTest::addColumn<int>("umask");        // the command line's
    QTest::addColumn<int>("mode");         // the new file's

    // A new file gets the mode any new file of the person gets.
    QTest::newRow("csv to rsd, new, umask 022") << "csv to rsd" << "none" << 0 << 022 << 0644;
    QTest::newRow("csv to rsd, new, umask 077") << "csv to rsd" << "none" << 0 << 077 << 0600;
    QTest::newRow("rsd to csv, new, umask 027") << "rsd to csv" << "none" << 0 << 027 << 0640;
    // A replaced file keeps its mode, narrower or wider than the umask's.
    QTest::newRow("csv to rsd, replaces a 0600 file") << "csv to rsd" << "file" << 0600 << 022 << 0600;
    QTest::newRow("rsd to csv, replaces a 0600 file") << "rsd to csv" << "file" << 0600 << 022 << 0600;
    // A new file under umask 077 would get 0600, so 0664 can only come from the replaced file.
    QTest::newRow("rsd to csv, replaces a 0664 file") << "rsd to csv" << "file" << 0664 << 077 << 0664;
    // A link is replaced by a new file; its target's mode is not copied.
    QTest::newRow("rsd to csv, replaces a link") << "rsd to csv" << "link" << 0600 << 022 << 0644;
}

// The mode of a new file: the replaced file's, else the umask's, through
// the command line (whose umask the writer reads once, at its start).
void TestSafeOutput::permissionsKept()
{
    QFETCH(QString, kind);
    QFETCH(QString, earlier);
    QFETCH(int, earlierMode);
    QFETCH(int, umask);
    QFETCH(int, mode);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const Case c = prepare(kind, dir);
    QVERIFY(!c.source.isEmpty());
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    if (earlier != QLatin1String("none")) {
        // For a link the mode is set on its target, which lets the test tell a copied 0600 from
        // the 0644 that umask 022 gives.
        const QString file = earlier == QLatin1String("link") ? target : c.destination;
        QVERIFY(writeFile(file, kEarlier));
        // Set explicitly because the mode writeFile leaves depends on the umask of the test
        // itself.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(earlierMode)), 0);
        if (earlier == QLatin1String("link")) QVERIFY(QFile::link(target, c.destination));
    }

    QProcess p;
    p.setProcessEnvironment(sandbox_.environment());
    p.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the program starts, so the umask of the test process stays as it
    // is. The leading colons reach the system call, which the local variable of the same name
    // hides.
    p.setChildProcessModifier([umask] { ::umask(mode_t(umask)); });
    p.start(QStringLiteral(PEDIMORA_CLI), {"--to", kind.endsWith(QLatin1String("csv")) ? "csv" : "rsd", "--answer",
                                           "overwrite=yes", "--answer", "missing-sex=yes", c.source});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardOutput().constData());

    struct stat made {};
    // lstat looks at the name itself and does not follow a link, so S_ISREG below shows that a
    // real file took the link's place.
    QCOMPARE(::lstat(QFile::encodeName(c.destination).constData(), &made), 0);
    QVERIFY(S_ISREG(made.st_mode));
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    QCOMPARE(int(made.st_mode & 07777), mode);
    if (earlier == QLatin1String("link")) {
        QCOMPARE(readFile(target), kEarlier);
        // This is 0600 as Qt reports it: the owner's rights appear a second time as those of the
        // current user.
        QCOMPARE(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

// A disk that fills up during the run: the run stops and says so, and no
// partial or renumbered file takes the earlier one's place.
void TestSafeOutput::fullDisk()
{
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", dir.path()});
    // Even root may be denied a mount, in a container for instance, so that skips the test and
    // does not fail it.
    if (!mount.waitForFinished() || mount.exitCode() != 0) QSKIP("cannot mount a tmpfs here");
    // Declared after dir and so destroyed before it: the disk is unmounted first and the folder
    // removed second. The guard also runs when a failed check returns early.
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {dir.path()}); });

    const QString csv = dir.filePath(QStringLiteral("herd.csv"));
    QByteArray text = "Name,ID,SireId\n";
    // These rows take under half of the 1 MB disk, so the source fits, but the database made from
    // it does not.
    for (int i = 1; i <= 20000; ++i) text += QStringLiteral("Animal %1,%1,%2\n").arg(i).arg(i / 2).toUtf8();
    QVERIFY(writeFile(csv, text));
    const QString cax = dir.filePath(QStringLiteral("herd.cax"));
    QVERIFY(writeFile(cax, kEarlier));

    QProcess p;
    p.setProcessEnvironment(sandbox_.environment());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(PEDIMORA_CLI), {"--to", "rsd", "--answer", "overwrite=yes", "--answer", "missing-sex=yes", csv});
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The exit code has to report the failure as well as the text, for callers that look at
    // nothing else.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(out.contains("full"), qPrintable(out));
    QVERIFY2(!out.contains("Operation completed"), qPrintable(out));
    QCOMPARE(readFile(cax), kEarlier);
    // The whole folder is compared, so a leftover temporary file or a herd under another number
    // would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"herd.cax", "herd.csv"}));
}

void TestSafeOutput::diskReasonsInWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("disk");  // "full": too small for the new file; "read-only"
    QTest::addColumn<QString>("reason");

    const QString full = QStringLiteral("There is no space left on the disk.");
    const QString readOnly = QStringLiteral("The disk or folder is read-only.");
    // "full" is used with an RSD source only, because the test fills that source with long notes
    // through SQL.
    QTest::newRow("rsd to csv, full") << "rsd to csv" << "full" << full;
    QTest::newRow("rsd to csv, read-only") << "rsd to csv" << "read-only" << readOnly;
    QTest::newRow("csv to rsd, read-only") << "csv to rsd" << "read-only" << readOnly;
}

// A real disk that is full or read-only: the message gives the system's
// reason in words, not "Unknown error", and the disk keeps what it held.
void TestSafeOutput::diskReasonsInWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, disk);
    QFETCH(QString, reason);
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    // Only the destination lies on the small disk. The source stays in dir, so it can outgrow the
    // disk and is not affected when the disk turns read-only.
    QTemporaryDir mountPoint;
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint.path()}) != 0)
        QSKIP("cannot mount a tmpfs here");
    // Comes after mountPoint, so the disk is unmounted before its folder is removed.
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });

    const Case c = prepare(kind, dir);
    QVERIFY(!c.source.isEmpty());
    if (disk == QLatin1String("full")) {
        // Animals with long notes: far more than the disk holds.
        const QString notes = QString(4000, QLatin1Char('n'));
        // The database lives in this block alone and is closed before the command line opens the
        // same file.
        sql::Database db;
        QVERIFY(db.open(c.source, sql::Database::Mode::ReadWrite));
        // The recursive query counts from 1 to 200 and adds an animal for each number. With 4,000
        // characters of notes apiece that makes 800,000, against a disk of 262,144 bytes.
        QVERIFY(db.exec(QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 200) "
                                       "INSERT INTO tree (name, notes) SELECT 'Animal ' || v, '%1' FROM n").arg(notes)));
    }
    const QString destination = QDir(mountPoint.path()).filePath(QFileInfo(c.destination).fileName());
    // Has to be written before the remount below, after which the disk takes no more files.
    QVERIFY(writeFile(destination, kEarlier));
    if (disk == QLatin1String("read-only"))
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", mountPoint.path()}), 0);

    QProcess p;
    p.setProcessEnvironment(sandbox_.environment());
    p.setStandardInputFile(QProcess::nullDevice());
    // The destination is named with -o, since the one derived from the source would lie beside it
    // and not on the small disk.
    p.start(QStringLiteral(PEDIMORA_CLI), {"--to", kind.endsWith(QLatin1String("csv")) ? "csv" : "rsd", "--answer",
                                           "overwrite=yes", "--answer", "missing-sex=yes", "-o", destination, c.source});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(out.contains(reason), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Unknown error")), qPrintable(out));
    // Even where the disk refuses the new file, the earlier one must stay readable and unchanged.
    QCOMPARE(readFile(destination), kEarlier);
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(destination).fileName()});
}

void TestSafeOutput::cancelClosesTheNewDatabaseFirst_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deleteIt");
    // Both converters that make a new RSD database are tried with either answer, as the two
    // answers end in different steps: deleting the file or renaming it.
    for (const char* kind : {"csv to rsd", "cav to rsd"}) {
        QTest::addRow("%s, Yes deletes", kind) << kind << true;
        QTest::addRow("%s, No keeps", kind) << kind << false;
    }
}

void TestSafeOutput::cancelClosesTheNewDatabaseFirst()
{
    // The run's connection to its new database is closed before the
    // incomplete file is deleted or renamed onto the destination.
    QFETCH(QString, kind);
    QFETCH(bool, deleteIt);
    QTemporaryDir dir;
    const Case c = prepare(kind, dir);
    QVERIFY(!c.source.isEmpty());
    // In this pattern the first dot is a plain dot and the star matches anything, so a journal
    // beside the database would be counted as well.
    auto partials = [&] { return QDir(dir.path()).entryList({QStringLiteral(".*pedimora-partial*")}, QDir::Files | QDir::Hidden); };
    RecordingInteraction ui;
    // Cancels at the first yield, while the new database is still open.
    ui.cancelAtYield = 1;
    ui.answers[Question::DeleteIncomplete] = deleteIt;
    // Starts at -1 so that a question never asked fails the comparison with 0 below.
    int openAtQuestion = -1;
    QStringList partialsAtQuestion;
    int openDuringRun = -1;
    // Shows that the count does rise during the run. Without it, the 0 at the question could come
    // from a database that was never opened.
    ui.onYield = [&](int) { openDuringRun = sql::Database::openCount(); };
    ui.onAsk = [&](Question key) {
        // Other questions may come up in the run; the state matters at this one alone.
        if (key != Question::DeleteIncomplete) return;
        openAtQuestion = sql::Database::openCount();
        partialsAtQuestion = partials();
    };
    const ConversionResult result = run(c, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QCOMPARE(result.incompleteDeleted, deleteIt);
    // A kept file is reported under its final name, a deleted one not at all.
    QCOMPARE(result.newFile, deleteIt ? QString() : c.destination);
    QVERIFY(openDuringRun >= 1);
    QCOMPARE(openAtQuestion, 0);
    // At the question the file still has its temporary name, and no journal is left beside it.
    // Either answer then clears that name away.
    QCOMPARE(partialsAtQuestion.size(), 1);
    QVERIFY(partials().isEmpty());
    QCOMPARE(sql::Database::openCount(), 0);
    QCOMPARE(QFile::exists(c.destination), !deleteIt);
    if (!deleteIt) {
        // The kept file is a whole database, not one cut off mid-write.
        sql::Database kept;
        QVERIFY(kept.open(c.destination, sql::Database::Mode::ReadOnly));
        // Opening alone proves little, since SQLite reads the file when first queried. Finding the
        // table shows that its schema can be read.
        QVERIFY(kept.hasTable(QStringLiteral("tree")));
    }
}

void TestSafeOutput::stalePartialFiles_data()
{
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<QString>("locked");  // held by a live run (flock) during the next run
    QTest::addColumn<QStringList>("kept");
    // The six characters at the end stand where the template of a partial name has XXXXXX.
    const QString partial = QStringLiteral(".herd.cax.pedimora-partial-a1B2c3");
    QTest::newRow("a killed run's partial file and its journal")
        << QStringList{partial, partial + QStringLiteral("-journal")} << QString() << QStringList();
    // The lock is what tells a file in use from one left by a killed run, as the names are alike.
    QTest::newRow("a partial file a live run holds") << QStringList{partial} << partial << QStringList{partial};
    // Near misses, each of which must stay: another destination, another ending, no leading dot,
    // seven characters at the end, an extra ending, four characters, and a file of the person's
    // own.
    const QStringList others{QStringLiteral(".other.cax.pedimora-partial-a1B2c3"),
                             QStringLiteral(".herd.csv.pedimora-partial-a1B2c3"),
                             QStringLiteral("herd.cax.pedimora-partial-a1B2c3"),
                             QStringLiteral(".herd.cax.pedimora-partial-a1B2c3x"),
                             QStringLiteral(".herd.cax.pedimora-partial-a1B2c3.bak"),
                             QStringLiteral(".herd.cax.pedimora-partial-a1B2"),
                             QStringLiteral("notes.txt")};
    QTest::newRow("files of other names") << others << QString() << others;
}

void TestSafeOutput::stalePartialFiles()
{
    QFETCH(QStringList, planted);
    QFETCH(QString, locked);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    const Case c = prepare(QStringLiteral("csv to rsd"), dir);
    QVERIFY(!c.source.isEmpty());
    for (const QString& name : std::as_const(planted)) QVERIFY(writeFile(dir.filePath(name), "left behind\n"));
    int held = -1;
    if (!locked.isEmpty()) {
        // The lock belongs to this open file, so the descriptor has to stay open throughout the
        // run.
        held = ::open(QFile::encodeName(dir.filePath(locked)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        // flock treats separately opened descriptors as rivals even within one process, so the run
        // meets this lock as it would another program's. LOCK_NB makes the test fail at once if
        // the lock cannot be had.
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    RecordingInteraction ui;
    ui.answers[Question::MissingSex] = true;
    const ConversionResult result = run(c, ui);
    // Closing releases the lock, so it must wait until the run is over.
    if (held >= 0) ::close(held);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QVERIFY(QFileInfo::exists(c.destination));
    // Checks both directions at once: a name in kept must still exist, and any other planted name
    // must be gone.
    for (const QString& name : std::as_const(planted))
        QVERIFY2(QFileInfo::exists(dir.filePath(name)) == kept.contains(name), qPrintable(name));
}

void TestSafeOutput::longNames_data()
{
    QTest::addColumn<QString>("fileName");
    // The length counts the four bytes of the ending, so name(230) is 226 letters and ".cax".
    const auto name = [](int bytes) { return QString(bytes - 4, QLatin1Char('a')) + QStringLiteral(".cax"); };
    // A partial name adds 25 bytes: the leading dot, 18 for the middle part and 6 at the end. 230
    // + 25 = 255, the limit for a name on common Linux file systems; from 231 on the name must be
    // shortened.
    QTest::newRow("230 bytes, the longest kept whole in the partial name") << name(230);
    QTest::newRow("231 bytes") << name(231);
    QTest::newRow("255 bytes") << name(255);
    // 125 characters of two bytes in UTF-8 and five of one make 255 bytes but only 130 characters,
    // so a shortening that counts characters would come out too long.
    QTest::newRow("255 bytes of two-byte characters") << QString(125, QChar(0xE9)) + QStringLiteral("x.cax");
}

// A destination of any name the file system takes gets its partial file,
// and the partial name still belongs to that destination alone.
void TestSafeOutput::longNames()
{
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const QString destination = dir.filePath(fileName);
    // Checks the row itself: a name beyond the limit would fail for reasons that have nothing to
    // do with the partial file.
    QCOMPARE(QFile::encodeName(fileName).size() <= 255, true);
    // A sibling whose name differs only at its end, past any shortening.
    QString siblingName = fileName;
    // Replaces the character just before ".cax" with another of one byte at most as long, so the
    // sibling's name also fits the limit.
    siblingName[siblingName.size() - 5] = QLatin1Char('z');
    const QString sibling = dir.filePath(siblingName);
    // Built from the same template the writer uses, so the planted name is one an earlier run to
    // this destination could have left.
    const QString stale = partialFileTemplate(destination).replace(QStringLiteral("XXXXXX"), QStringLiteral("a1B2c3"));
    const QString siblingStale = partialFileTemplate(sibling).replace(QStringLiteral("XXXXXX"), QStringLiteral("a1B2c3"));
    // Cutting off the end alone would give both destinations the same partial name, and a run for
    // one would then clear away the other's file.
    QVERIFY(stale != siblingStale);
    QVERIFY2(writeFile(stale, "left behind\n"), qPrintable(stale));
    QVERIFY(writeFile(siblingStale, "left behind\n"));

    OutputFile output(destination);
    QVERIFY2(output.open(), qPrintable(output.error().detail));
    // The limit applies to the file name and not to the whole path, and it is counted in encoded
    // bytes.
    QVERIFY(QFile::encodeName(QFileInfo(output.temporaryPath()).fileName()).size() <= 255);
    QVERIFY(output.write("the new file\n"));
    // The destination is made here. Until the commit, what was written stands under the temporary
    // name.
    QVERIFY2(output.commit(), qPrintable(output.error().detail));
    QCOMPARE(readFile(destination), QByteArray("the new file\n"));
    QVERIFY(!QFileInfo::exists(stale));
    // The stale file of this destination is cleared away, while the sibling's stays although the
    // names differ in one character.
    QVERIFY(QFileInfo::exists(siblingStale));
}

QTEST_GUILESS_MAIN(TestSafeOutput)
#include "tst_safe_output.moc"
