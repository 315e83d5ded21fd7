// The choice of converter and destination, and the cancel procedure.

#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "stores/app_settings.h"
#include "stores/output_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;

// Feeds tables of rows to the functions that pick a converter, name its output file and wind up a
// cancelled run. A slot ending in _data fills the table, and the slot of the same name runs once
// per row, fetching its columns by name. The first three pairs compare strings and need no files;
// the cancel pair and the key pair build real files in a temporary folder and replace the person
// with a RecordingInteraction, which hands out prepared answers and records what it was asked. The
// macro lets the decision table hold a Converter in a column.
Q_DECLARE_METATYPE(pedimora::Converter)

class DispatchTest : public QObject {
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void newNames_data();
    void newNames();
    void namesBeside_data();
    void namesBeside();
    void cancel_data();
    void cancel();
    void keyAskedForAnEncryptedSource_data();
    void keyAskedForAnEncryptedSource();

private:
    QTemporaryDir config_;
};

// In these rows converter and message exclude each other: a row with a converter has an empty
// message, a row with None has text. The destination is filled in just for conversions to RSD, and
// needsCavFile is set just for the two conversions to CAV.
void DispatchTest::decision_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Converter>("converter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("showsDestination");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("needsCavFile");

    // This path ends in .csv even in rows converting from rsd or cav, so those rows pass only if
    // the source kind is taken from the first argument and not from the extension.
    const QString p = QStringLiteral("/x/herd.csv");
    QTest::newRow("nothing given") << "" << "" << "" << Converter::None << "Please choose a file to convert." << false << "" << false;
    QTest::newRow("path before kinds") << "csv" << "rsd" << "" << Converter::None << "Please choose a file to convert." << false << "" << false;
    QTest::newRow("only from") << "csv" << "" << p << Converter::None << "Please select file type options" << false << "" << false;
    QTest::newRow("csv to csv") << "csv" << "csv" << p << Converter::None << "File is already in selected format (csv)" << true << "" << false;
    QTest::newRow("rsd to rsd") << "rsd" << "rsd" << p << Converter::None << "File is already in selected format (rsd/cax)" << true << "" << false;
    QTest::newRow("cav to cav") << "cav" << "cav" << p << Converter::None << "File is already in selected format (cav)" << true << "" << false;
    QTest::newRow("csv to rsd") << "csv" << "rsd" << "/x/stock.txt" << Converter::CsvToRsd << "" << true << "/x/stock.cax" << false;
    // The extension has to be found, not cut off by length: dropping four characters from
    // /x/stock.data would leave /x/stock. and give /x/stock..cax.
    QTest::newRow("csv to rsd, long extension") << "csv" << "rsd" << "/x/stock.data" << Converter::CsvToRsd << "" << true << "/x/stock.cax" << false;
    QTest::newRow("csv to cav") << "csv" << "cav" << p << Converter::CsvToCav << "" << true << "" << true;
    QTest::newRow("rsd to csv") << "rsd" << "csv" << p << Converter::RsdToCsv << "" << true << "" << false;
    QTest::newRow("rsd to cav") << "rsd" << "cav" << p << Converter::RsdToCav << "" << true << "" << true;
    QTest::newRow("cav to csv") << "cav" << "csv" << p << Converter::CavToCsv << "" << true << "" << false;
    QTest::newRow("cav to rsd") << "cav" << "rsd" << "/d/herd.cav" << Converter::CavToRsd << "" << true << "/d/herd.cax" << false;
    QTest::newRow("workbook to rsd") << "csv" << "rsd" << "/d/herd.xlsx" << Converter::CsvToRsd << "" << true << "/d/herd.cax" << false;
    QTest::newRow("rsd to xlsx") << "rsd" << "xlsx" << p << Converter::RsdToXlsx << "" << true << "" << false;
    QTest::newRow("cav to xlsx") << "cav" << "xlsx" << p << Converter::CavToXlsx << "" << true << "" << false;
    QTest::newRow("spreadsheet to xlsx") << "csv" << "xlsx" << p << Converter::None
                                         << "File is already a spreadsheet: convert it to RSD or CAV." << true << "" << false;
}

void DispatchTest::decision()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, path);
    QFETCH(Converter, converter);
    QFETCH(QString, message);
    QFETCH(bool, showsDestination);
    QFETCH(QString, destination);
    QFETCH(bool, needsCavFile);

    // None of the table's paths is created on disk, so the decision has to come from the three
    // strings alone.
    const DispatchDecision d = decideConversion(from, to, path);
    QCOMPARE(d.converter, converter);
    QCOMPARE(d.message, message);
    QCOMPARE(d.showsDestination, showsDestination);
    QCOMPARE(d.destinationPath, destination);
    QCOMPARE(d.needsCavFile, needsCavFile);
}

// The new name is the path without its last extension plus the given tail. What counts as an
// extension is the hard part, and the rows probe it with dots in folders, names without a dot and
// a name that starts with one.
void DispatchTest::newNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("three-letter extension") << "C:\\Herd\\goats.rsd" << "C:\\Herd\\goats( tree ).csv";
    QTest::newRow("characters, not bytes") << "/z/Zoë.cax" << "/z/Zoë( tree ).csv";
    // Only the last extension is replaced; the new file stays in the
    // source's folder.
    QTest::newRow("longer extension") << "/z/herd.db" << "/z/herd( tree ).csv";
    QTest::newRow("two extensions") << "herd.backup.cax" << "herd.backup( tree ).csv";
    QTest::newRow("no extension") << "noext" << "noext( tree ).csv";
    QTest::newRow("short name in a folder") << "sub/ab" << "sub/ab( tree ).csv";
    // The last dot of the whole path is in the folder's name. Searching past the slash would cut
    // the path down to my and lose the file name.
    QTest::newRow("dot in the folder's name") << "my.herds/goats" << "my.herds/goats( tree ).csv";
    // A name whose only dot is its first character has no extension, so the tail is appended to
    // the full name.
    QTest::newRow("only an extension") << ".cax" << ".cax( tree ).csv";
}

void DispatchTest::newNames()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(getNewName(path, "( tree ).csv"), expected);
}

void DispatchTest::namesBeside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("before the extension") << "/z/herd.cax" << "/z/herd (incomplete).cax";
    QTest::newRow("only the last extension") << "herd.backup.cax" << "herd.backup (incomplete).cax";
    QTest::newRow("an export's name") << "/z/herd( tree ).csv" << "/z/herd( tree ) (incomplete).csv";
    QTest::newRow("no extension, a dot in the folder") << "my.herds/goats" << "my.herds/goats (incomplete)";
    QTest::newRow("only an extension") << "/z/.cax" << "/z/.cax (incomplete)";
}

void DispatchTest::namesBeside()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(nameBeside(path, "incomplete"), expected);
}

// The rows cross the person's answer with what already occupies the new name. Answering yes
// discards the unfinished output; answering no keeps it under the first name that is free, so an
// earlier file is not replaced in either case.
void DispatchTest::cancel_data()
{
    QTest::addColumn<bool>("answer");
    // Files there before the run, holding "earlier"; "NAME->TARGET" is a
    // link to the file TARGET.
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<bool>("ownDatabase");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("keptAs");   // where the incomplete file is kept; empty: nowhere
    QTest::addColumn<QString>("message");  // after the question, DIR the folder; empty: none

    QTest::newRow("yes, no earlier file") << true << QStringList() << false << true << "" << "";
    QTest::newRow("yes, the earlier file stays") << true << QStringList{"new.cax"} << false << true << "" << "";
    QTest::newRow("no, nothing there: kept under the new name")
        << false << QStringList() << false << false << "new.cax" << "The incomplete file was kept as DIR/new.cax.";
    QTest::newRow("no, an earlier file: kept beside it, never in its place")
        << false << QStringList{"new.cax"} << false << false << "new (incomplete).cax"
        << "The incomplete file was kept as DIR/new (incomplete).cax.\r\nThe earlier file DIR/new.cax is as it was.";
    // The plain name and number 2 are taken, so the search ends at 3. Number 1 is not tried, or
    // new (incomplete 1).cax would be the result.
    QTest::newRow("no, the incomplete name taken too: numbered")
        << false << QStringList{"new.cax", "new (incomplete).cax", "new (incomplete 2).cax"} << false << false
        << "new (incomplete 3).cax"
        << "The incomplete file was kept as DIR/new (incomplete 3).cax.\r\nThe earlier file DIR/new.cax is as it was.";
    QTest::newRow("no, a link at the new name: neither it nor its target replaced")
        << false << QStringList{"new.cax->herd.cax"} << false << false << "new (incomplete).cax"
        << "The incomplete file was kept as DIR/new (incomplete).cax.\r\nThe earlier file DIR/new.cax is as it was.";
    // QFile::exists follows links and answers false for one whose target is missing. Relying on it
    // alone would take new.cax for a free name and lose the link.
    QTest::newRow("no, a link to nothing at the new name stays")
        << false << QStringList{"new.cax->gone.cax"} << false << false << "new (incomplete).cax"
        << "The incomplete file was kept as DIR/new (incomplete).cax.\r\nThe earlier file DIR/new.cax is as it was.";
    QTest::newRow("yes, but the person's own CAV database")
        << true << QStringList{"new.cax"} << true << false << "" << "";
}

void DispatchTest::cancel()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, planted);
    QFETCH(bool, ownDatabase);
    QFETCH(bool, deleted);
    QFETCH(QString, keptAs);
    QFETCH(QString, message);

    QTemporaryDir dir;
    ConversionRequest request;
    ConversionState state;
    request.destinationIsOwnDatabase = ownDatabase;
    request.destinationPath = dir.filePath("new.cax");
    QStringList earlierFiles;  // the plain files planted, which must stay as they were
    QStringList links;
    for (const QString& name : std::as_const(planted)) {
        // For new.cax->herd.cax this gives new.cax and herd.cax. A name without an arrow comes
        // back whole as link and leaves target empty.
        const QString link = name.section("->", 0, 0);
        const QString target = name.section("->", 1);
        if (!target.isEmpty()) {
            QVERIFY(QFile::link(target, dir.filePath(link)));
            links << link;
            if (target == "gone.cax") continue;
        }
        // The file to write is the link's target or, without a link, the name itself. The QFile
        // closes at the end of each pass, so the bytes are on disk before the cancel.
        const QString file = target.isEmpty() ? link : target;
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("earlier") == 7);
        earlierFiles << file;
    }
    if (!ownDatabase) {
        // The run's new file, still under its temporary name.
        state.output = std::make_shared<OutputFile>(request.destinationPath);
        QVERIFY(state.output->open());
        QVERIFY(state.output->write("incomplete"));
    }
    test::RecordingInteraction ui;
    ui.answers[Question::DeleteIncomplete] = answer;
    // Set by hand, as no run has opened a progress window; the last line of the test then shows
    // that cancelling closed it.
    ui.progressOpen = true;
    QCOMPARE(cancelConversion(request, state, ui), deleted);

    // The folder must hold exactly these names, which also shows that no temporary file was left
    // behind. Sorting matches the name order in which entryList returns them.
    QStringList expected = earlierFiles + links;
    if (!keptAs.isEmpty()) expected << keptAs;
    expected.removeDuplicates();
    expected.sort();
    // QDir::System is needed for links whose target is missing, which entryList otherwise leaves
    // out; QDir::Hidden would reveal a leftover with a leading dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    for (const QString& file : std::as_const(earlierFiles)) QCOMPARE(test::readFile(dir.filePath(file)), QByteArray("earlier"));
    for (const QString& link : std::as_const(links)) QVERIFY(QFileInfo(dir.filePath(link)).isSymLink());
    if (!keptAs.isEmpty()) QCOMPARE(test::readFile(dir.filePath(keptAs)), QByteArray("incomplete"));
    if (ownDatabase) {
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(ui.messageTexts(), QStringList{"Conversion cancelled.\r\nThe CAV database " + request.destinationPath +
                                                " was kept: the converter fills it but never deletes it."});
    } else {
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].title, QStringLiteral("Delete Incomplete File"));
        QCOMPARE(ui.questions[0].text,
                 QStringLiteral("The new file doesn't contain all the records yet.\r\nDo you want to delete the new file? "));
        // DIR in the table becomes the folder's path, which is known only at run time. After a
        // yes, no message at all may follow the question.
        QCOMPARE(ui.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message.replace("DIR", dir.path())});
    }
    QVERIFY(!ui.progressOpen);
}

// Each number in asked is the count of wrong keys so far when a question came. The list 0, 1 thus
// means two questions, the second after one wrong key; an empty list means the person was not
// asked.
void DispatchTest::keyAskedForAnEncryptedSource_data()
{
    QTest::addColumn<QString>("fileKey");  // empty: not encrypted
    QTest::addColumn<QString>("settingsKey");
    QTest::addColumn<QStringList>("typed");  // in turn; then the person cancels
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QList<int>>("asked");  // wrong keys before each question
    QTest::addColumn<bool>("completed");

    const QString herdKey = QStringLiteral("herd key, 2024");
    QTest::newRow("the settings' key opens it: nothing asked")
        << "vortumelsa" << "vortumelsa" << QStringList() << false << QList<int>() << true;
    QTest::newRow("not encrypted: nothing asked") << "" << "vortumelsa" << QStringList() << false << QList<int>() << true;
    QTest::newRow("the right key typed") << herdKey << "vortumelsa" << QStringList{herdKey} << false << QList<int>{0}
                                         << true;
    QTest::newRow("a wrong key, then the right one")
        << herdKey << "vortumelsa" << QStringList{"wrong", herdKey} << false << QList<int>{0, 1} << true;
    QTest::newRow("a wrong key, then cancel: fails as without asking")
        << herdKey << "vortumelsa" << QStringList{"wrong"} << false << QList<int>{0, 1} << false;
    QTest::newRow("no key in the settings") << herdKey << "" << QStringList{herdKey} << false << QList<int>{0} << true;
    QTest::newRow("the right key, remembered")
        << herdKey << "vortumelsa" << QStringList{herdKey} << true << QList<int>{0} << true;
    // The remember choice goes with the wrong key too, so storing it before the key has opened the
    // file would show up in the saved settings.
    QTest::newRow("a wrong key is never remembered")
        << herdKey << "vortumelsa" << QStringList{"wrong"} << true << QList<int>{0, 1} << false;
}

void DispatchTest::keyAskedForAnEncryptedSource()
{
    QFETCH(QString, fileKey);
    QFETCH(QString, settingsKey);
    QFETCH(QStringList, typed);
    QFETCH(bool, remember);
    QFETCH(QList<int>, asked);
    QFETCH(bool, completed);

    QVERIFY(config_.isValid());
    // Must come before AppSettings::filePath is called, so that the file removed next is the one
    // in config_. The rows share that folder: without the removal, the key saved by the remembered
    // row would reach the row after it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    QFile::remove(AppSettings::filePath());
    QTemporaryDir dir;
    const QString source = dir.filePath("herd.cax");
    const QString herd = "INSERT INTO tree (name, sex) VALUES ('Rex', 'male')";
    QCOMPARE(fileKey.isEmpty() ? test::makeRsdFile(source, herd) : test::makeEncryptedRsdFile(source, fileKey, herd),
             QString());

    ConversionRequest request;
    request.sourcePath = source;
    request.settings.rsdEncryptionKey = settingsKey;
    test::RecordingInteraction ui;
    for (const QString& key : std::as_const(typed)) ui.keys.append({key, remember});
    const ConversionResult result = runConverter(Converter::RsdToCsv, request, ui);

    QList<int> wrongKeys;
    for (const auto& [path, wrong] : std::as_const(ui.keysAsked)) {
        QCOMPARE(path, source);
        wrongKeys << wrong;
    }
    QCOMPARE(wrongKeys, asked);
    QCOMPARE(result.status == ConversionResult::Status::Completed, completed);
    if (completed) {
        QVERIFY(test::readFile(dir.filePath("herd( tree ).csv")).contains("Rex"));
    } else {
        // The message a run without anyone to ask gives.
        QVERIFY2(ui.messageTexts().join('|').contains("Cannot open database."), qPrintable(ui.messageTexts().join('|')));
        QVERIFY(!QFile::exists(dir.filePath("herd( tree ).csv")));
    }
    // The typed key served this run only.
    QCOMPARE(request.settings.rsdEncryptionKey, settingsKey);
    // The settings file was removed at the start, so without a remembered key load has to give the
    // default. A key is expected in the file only if remember was chosen and the run completed.
    QCOMPARE(AppSettings::load().rsdEncryptionKey, remember && completed ? fileKey : AppSettings().rsdEncryptionKey);
}

QTEST_GUILESS_MAIN(DispatchTest)
#include "tst_dispatch.moc"
