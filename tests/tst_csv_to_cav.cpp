// CSV to CAV: a CSV file fills an empty CAV database (the SQLite stand-in,
// and the real empty Access file where writing is refused).

#include "cav_test_support.h"
#include "convert/csv_to_cav.h"
#include "dispatch/dispatch.h"
#include "file_bytes.h"
#include "recording_interaction.h"
#include "stores/cav_database.h"
#include "table_dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

namespace {

const char* const kTreeColumns =
    "id,name,colour,breed,sex,dob,oldId,fatherId,motherId,ps,pd,tag,prefix,suffix,health,cage,notes,"
    "customfield1,customfield2,customfield3,customfield4,customfield5,customfield6,customfield7,customfield8,"
    "customfield9,customfield10,customfield11,customfield12,customfield13,customfield14,customfield15,callname";

// A tree row as dumpRows gives it: id, the sixteen fields, the custom
// fields (the rest empty), and callname, which the import never writes.
QString treeRow(int id, const QStringList& fields, const QStringList& custom = {})
{
    QStringList values{QString::number(id)};
    values << fields;
    for (int n = 0; n < 15; ++n) values << custom.value(n);
    values << QStringLiteral("<null>");
    return values.join(QLatin1Char('|'));
}

QStringList tree(const QString& path)
{
    return dumpRows(path, QStringLiteral("SELECT %1 FROM tree ORDER BY id").arg(QLatin1String(kTreeColumns)));
}

QStringList column(const QString& path, const QString& sql)
{
    return dumpRows(path, sql);
}

}  // namespace

Q_DECLARE_METATYPE(pedimora::DateOrder)

class TestCsvToCav : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sandbox_.isValid());
        // Desktop (for error reports) inside the test's own folder.
        qputenv("HOME", QFile::encodeName(home_.path()));
    }
    void fillsEmptyDatabase();
    void parentNames_data();
    void parentNames();
    void missingSex_data();
    void missingSex();
    void largeFamily();
    void stepsSeeStoredAndRefusedAnimals();
    void leftOutNamedAfterCompletion();
    void datesInTheOrderOfTheirColumn_data();
    void datesInTheOrderOfTheirColumn();
    void refusedCommitLeavesEveryRecordOut();
    void spreadsheetRowsAndLinesInError();
    void progress();
    void importEndsEarly_data();
    void importEndsEarly();
    void destinationCannotBeUsed_data();
    void destinationCannotBeUsed();
    void accessFileRefusesWriting();
    void runRolledBack_data();
    void runRolledBack();
    void savesCustomNames_data();
    void savesCustomNames();

private:
    struct Setup {
        QString csv;
        QString cav;
    };
    // A CSV file and an empty stand-in CAV database in dir.
    Setup setup(const QTemporaryDir& dir, const QByteArray& csv)
    {
        Setup s{dir.filePath(QStringLiteral("herd.csv")), dir.filePath(QStringLiteral("empty.cav"))};
        if (!writeBytes(s.csv, csv) || !makeStandInCav(s.cav)) return {};
        return s;
    }
    ConversionResult run(const Setup& s, RecordingInteraction& ui, const AppSettings& settings = OdbcSandbox::standInSettings(),
                         DateOrder dateOrder = DateOrder::FromValues)
    {
        const DispatchDecision d = decideConversion(QStringLiteral("csv"), QStringLiteral("cav"), s.csv);
        ConversionRequest request;
        request.settings = settings;
        request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        request.sourcePath = s.csv;
        request.destinationPath = s.cav;
        request.csv.dateOrder = dateOrder;
        return runConverter(d.converter, request, ui);
    }

    OdbcSandbox sandbox_;
    QTemporaryDir home_;
};

void TestCsvToCav::fillsEmptyDatabase()
{
    QTemporaryDir dir;
    const Setup s = setup(dir, "Name,Colour,Breed,Sex,DOB,ID,SireId,DamId,Tag,Prefix,Suffix,Health,Cage,Notes,Call Name,"
                               "Date Bought,Eye Colour\r\n"
                               "Rex,black,Rex,Buck,2/3/2019,10,,,T1,Ch,of Oak,wormed,C1,best,Rexy,1/1/2020,brown\r\n"
                               "O'Brien, \"brown\" ,Teddy,sow,,11,10,12,,,,,,Won't eat,,,\r\n"
                               "Bella,white,,f,2019-04-05,12,1,1,,,,,,,,,\r\n");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QVERIFY(result.isSuccess());
    QCOMPARE(ui.transcript, QStringList{"message: Operation completed"});
    QVERIFY(!ui.progressOpen);

    // Apostrophes are stored as "$", an empty date of birth as 1925-01-01,
    // a parent id of "1" as empty; the parent names come from the ids
    // because the file has no name columns; the call name is not imported
    // and the two unlisted headings become custom fields.
    QCOMPARE(tree(s.cav),
             QStringList({treeRow(1, {"Rex", "black", "Rex", "male", "2019-03-02", "10", "", "", "", "", "T1", "Ch",
                                      "of Oak", "wormed", "C1", "best"},
                                  {"1/1/2020", "brown"}),
                          treeRow(2, {"O$Brien", "brown", "Teddy", "female", "1925-01-01", "11", "1", "3", "Rex", "Bella",
                                      "", "", "", "", "", "Won$t eat"},
                                  {"", ""}),
                          treeRow(3, {"Bella", "white", "", "female", "2019-04-05", "12", "", "", "", "", "", "", "", "",
                                      "", ""})}));
    QCOMPARE(column(s.cav, "SELECT id, fldCustomName1, fldCustomName2, fldCustomName3 FROM cavyUser"),
             QStringList{"1|Date Bought|Eye Colour|<null>"});
}

void TestCsvToCav::parentNames_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("parents");  // "ps|pd" of each row
    QTest::newRow("parents linked by id are named by the animals linked")
        << QByteArray("Name,ID,SireId,DamId,Sex,Father,Mother\nRex,5,,,m,,\nBella,6,,,f,,\nPup,7,5,6,m,Max,Molly\n")
        << QStringList{"|", "|", "Rex|Bella"};
    QTest::newRow("mother name missing: both names come from the ids")
        << QByteArray("Name,ID,SireId,DamId,Sex,Father\nRex,5,,,m,\nBella,6,,,f,\nPup,7,5,6,m,Max\n")
        << QStringList{"|", "|", "Rex|Bella"};
    QTest::newRow("an id that names nobody keeps the file's name")
        << QByteArray("Name,ID,SireId,DamId,Sex,Father\nRex,5,,,m,\nPup,7,99,5,m,Max\n") << QStringList{"|", "Max|Rex"};
    QTest::newRow("ids compare as text: an id of no animal is kept as the name")
        << QByteArray("Name,ID,SireId,Sex\nRex,ab,,m\nRoy,AB,,m\nPup,7,Ab,m\n") << QStringList{"|", "|", "Ab|"};
    QTest::newRow("an id of several animals links to none")
        << QByteArray("Name,ID,SireId,DamId,Sex\nRex,5,,,m\nRoy,5,,,m\nPup,7,5,NA,m\n") << QStringList{"|", "|", "5|"};
}

void TestCsvToCav::parentNames()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, parents);
    QTemporaryDir dir;
    const Setup s = setup(dir, csv);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(s, ui).isSuccess());
    QCOMPARE(column(s.cav, "SELECT ps, pd FROM tree ORDER BY id"), parents);
}

void TestCsvToCav::missingSex_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("sexes");
    QTest::addColumn<QStringList>("progressTexts");
    // Animal 11 is the father of C and then the mother of D: the later
    // mother wins.
    QTest::newRow("Yes infers the sexes") << true << QStringList{"female", "female", "undefined", "undefined"}
                                          << QStringList{"Reading the file: 1 record", "Finding the parents: 0 of 4",
                                                         "Finding sexes from offspring: 0 of 4"};
    // No ends the run: nothing of it stays in the database.
    QTest::newRow("No writes nothing") << false << QStringList{} << QStringList{"Reading the file: 1 record"};
}

void TestCsvToCav::missingSex()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, sexes);
    QFETCH(QStringList, progressTexts);
    QTemporaryDir dir;
    const Setup s = setup(dir, "Name,ID,SireId,DamId,Father,Mother\nA,11,,,,\nB,12,,,,\nC,13,11,12,,\nD,14,,11,,\n");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    ui.answers[Question::MissingSex] = answer;
    const ConversionResult result = run(s, ui);

    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions[0].title, QStringLiteral("Missing field"));
    QCOMPARE(ui.questions[0].text,
             QStringLiteral("The converter cannot find information for the sex field. Do you want to determine the sex "
                            "by whether the animal has been a father or mother in the past?\r\nClick NO if you have "
                            "called your sex field something else. The converter will exit. Go back to your file and "
                            "fix it.?"));
    QCOMPARE(ui.progressTexts, progressTexts);
    QCOMPARE(column(s.cav, "SELECT sex FROM tree ORDER BY id"), sexes);
    QCOMPARE(ui.messageTexts().contains("Operation completed"), answer);
    QCOMPARE(result.status == ConversionResult::Status::Completed, answer);
    QVERIFY(!ui.progressOpen);
}

void TestCsvToCav::largeFamily()
{
    // One sire of 250 animals: his name and his sex reach them all, in
    // batches of ids.
    QByteArray csv = "Name,ID,SireId\nSire,1000,\n";
    for (int i = 1; i <= 250; ++i) csv += QStringLiteral("A%1,%1,1000\n").arg(i).toUtf8();
    QTemporaryDir dir;
    const Setup s = setup(dir, csv);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    ui.answers[Question::MissingSex] = true;
    QVERIFY(run(s, ui).isSuccess());
    QCOMPARE(column(s.cav, "SELECT ps, sex, count(*) FROM tree GROUP BY ps, sex ORDER BY ps"),
             QStringList({"|male|1", "Sire|undefined|250"}));
}

void TestCsvToCav::stepsSeeStoredAndRefusedAnimals()
{
    // Parents link to the animals of the file, by the ids the database
    // gives them: an animal stored before the run is not the file's, and a
    // record the database refused has no id to link to (its name stays).
    QTemporaryDir dir;
    const Setup s = setup(dir, "Name,ID,SireId,DamId\nRex,7,,\nBad,9,,11\nPup,10,9,7\nKid,11,5,\n");
    QVERIFY(!s.cav.isEmpty());
    QVERIFY(execStandIn(s.cav, "INSERT INTO tree (name, oldId, fatherId, motherId, ps, pd, sex) VALUES "
                               "('Old', '5', '7', '', 'was', 'was', 'undefined'), "
                               "('Other', '8', '', '', '', '', 'undefined')"));
    QVERIFY(execStandIn(s.cav, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                               "BEGIN SELECT RAISE(ABORT, 'Bad is not welcome'); END"));
    RecordingInteraction ui;
    ui.answers[Question::MissingSex] = true;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(result.leftOut(), 1);
    QCOMPARE(column(s.cav, "SELECT name, fatherId, motherId, ps, pd, sex FROM tree ORDER BY id"),
             QStringList({"Old|7||was|was|undefined", "Other|||||undefined", "Rex|||||female", "Pup||3|Bad|Rex|undefined",
                          "Kid|||5||female"}));
}

void TestCsvToCav::leftOutNamedAfterCompletion()
{
    QTemporaryDir dir;
    // Repeated dates, good and bad, are read once and still named per line.
    const Setup s = setup(dir, "Name,Sex,DOB\nGood,m,2/3/2019\nBad,f,\nOdd,f,31/02/2019\nWorse,f,1.2.\nTwin,m,2/3/2019\n"
                               "Again,f,31/02/2019\n");
    QVERIFY(!s.cav.isEmpty());
    QVERIFY(execStandIn(s.cav, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                               "BEGIN SELECT RAISE(ABORT, 'Bad is not welcome'); END"));
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(result.leftOut(), 4);
    QVERIFY(!result.isSuccess());
    // The refused record apart from the three dates stored as none.
    QCOMPARE(result.recordsLeftOut.count, 1);
    QVERIFY2(result.recordsLeftOut.examples.value(0).startsWith(QLatin1String("row 3 (Bad): ")),
             qPrintable(result.recordsLeftOut.examples.value(0)));
    QCOMPARE(result.valuesChanged.count, 3);
    QCOMPARE(column(s.cav, "SELECT name, dob FROM tree ORDER BY id"),
             QStringList({"Good|2019-03-02", "Odd|1925-01-01", "Worse|1925-01-01", "Twin|2019-03-02", "Again|1925-01-01"}));
    const QStringList texts = ui.messageTexts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], QStringLiteral("Operation completed"));
    QVERIFY2(texts[1].startsWith("1 record(s) could not be written to the CAV database and were left out:\r\n"
                                 "row 3 (Bad): "),
             qPrintable(texts[1]));
    QVERIFY2(texts[1].contains("Bad is not welcome"), qPrintable(texts[1]));
    QVERIFY2(texts[1].endsWith("3 date(s) of birth could not be read as dates; those animals were stored with the date "
                               "of birth 1925-01-01, which stands for none:\r\nrow 4 (Odd): \"31/02/2019\"\r\n"
                               "row 5 (Worse): \"1.2.\"\r\nrow 7 (Again): \"31/02/2019\""),
             qPrintable(texts[1]));
}

// A month-first file under a day-first locale is read month first unless
// the person chose otherwise; a cell that says there is no date is none.
void TestCsvToCav::datesInTheOrderOfTheirColumn_data()
{
    QTest::addColumn<DateOrder>("choice");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<qsizetype>("unreadable");
    QTest::newRow("from the values") << DateOrder::FromValues
                                     << QStringList{"A|2012-02-04", "B|2011-12-31", "C|1925-01-01"} << qsizetype(0);
    QTest::newRow("chosen day first") << DateOrder::DayMonthYear
                                      << QStringList{"A|2012-04-02", "B|1925-01-01", "C|1925-01-01"} << qsizetype(1);
}

void TestCsvToCav::datesInTheOrderOfTheirColumn()
{
    QFETCH(DateOrder, choice);
    QFETCH(QStringList, dates);
    QFETCH(qsizetype, unreadable);
    QTemporaryDir dir;
    const Setup s = setup(dir, "Name,Sex,DOB\r\nA,m,02/04/2012\r\nB,f,12/31/2011\r\nC,f,N/A\r\n");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui, OdbcSandbox::standInSettings(), choice);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(result.valuesChanged.count, unreadable);
    QCOMPARE(column(s.cav, "SELECT name, dob FROM tree ORDER BY id"), dates);
}

void TestCsvToCav::spreadsheetRowsAndLinesInError()
{
    QTemporaryDir dir;
    // Semicolons, a quoted note over two rows, an empty row, a row with a
    // field too many (left out after No, No) and one without a name.
    const Setup s = setup(dir, "Name;Sex;Notes\r\nMax;m;\"calm; kind\r\nold\"\r\n;;\r\nBo;f;x;y\r\n;f;z\r\n");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    ui.answers[Question::InvalidFile] = false;
    ui.answers[Question::ErrorReport] = false;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(result.recordsLeftOut.examples, QStringList{"row 5: Bo;f;x;y"});
    QCOMPARE(result.leftOut(), 1);
    QCOMPARE(column(s.cav, "SELECT name, sex, notes FROM tree ORDER BY id"),
             QStringList({"Max|male|calm; kind\r\nold", "|female|z"}));
    QCOMPARE(ui.messageTexts(),
             QStringList({"Operation completed",
                          "1 record(s) of the file had a different number of semicolons than the headings row and "
                          "were left out (they are listed in "
                              + QDir::toNativeSeparators(QFileInfo(s.csv).absoluteDir().filePath("Converter Errors.txt"))
                              + "):\r\nrow 5: Bo;f;x;y\r\n\r\n"
                          "1 record(s) have no name and were imported without one:\r\nrow 6"}));
}

void TestCsvToCav::progress()
{
    QByteArray csv = "Name,ID,SireId,Sex\n";
    for (int i = 1; i <= 41; ++i) csv += QStringLiteral("A%1,%1,%2,m\n").arg(i).arg(i > 1 ? i - 1 : 0).toUtf8();
    QTemporaryDir dir;
    const Setup s = setup(dir, csv);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(s, ui).isSuccess());
    // Parent names are worked out before the records are written, so that
    // they go into the INSERTs.
    QCOMPARE(ui.progressTexts,
             QStringList({"Reading the file: 1 record", "Finding the parents: 0 of 41", "Finding the parents: 20 of 41",
                          "Finding the parents: 40 of 41", "Writing animals: 20 of 41", "Writing animals: 40 of 41",
                          // The ids the database gave, read back for the links.
                          "Reading the animals: 20 of 41", "Reading the animals: 40 of 41"}));
    // The bar is the whole run's, full at its end.
    QVERIFY(ui.barVisible);
    QCOMPARE(ui.progressValue, 1000);
    QCOMPARE(ui.progressMaximum, 1000);
}

void TestCsvToCav::importEndsEarly_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("customName1");
    QTest::newRow("Yes to Invalid file: nothing stored") << QByteArray("Name,Weight\nRex,5\nBella,6,7\n") << "<null>";
    // The custom names found before the stop go back with the run.
    QTest::newRow("no name column: nothing stored") << QByteArray("Animal,Weight\nRex,5\n") << "<null>";
}

void TestCsvToCav::importEndsEarly()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, customName1);
    QTemporaryDir dir;
    const Setup s = setup(dir, csv);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    ui.answers[Question::InvalidFile] = true;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    QCOMPARE(tree(s.cav), QStringList{});
    QCOMPARE(column(s.cav, "SELECT fldCustomName1 FROM cavyUser"), QStringList{customName1});
}

// The run's one commit decides: when the database refuses it, nothing of
// the run is kept and every record is named as left out.
void TestCsvToCav::refusedCommitLeavesEveryRecordOut()
{
    QTemporaryDir dir;
    const Setup s = setup(dir, "Name,Sex\nRex,m\nBella,f\n");
    QVERIFY(!s.cav.isEmpty());
    // Every animal gets a pen whose check waits for the commit, which then fails.
    QVERIFY(execStandIn(s.cav, "CREATE TABLE kennel (id INTEGER PRIMARY KEY)"));
    QVERIFY(execStandIn(s.cav, "CREATE TABLE pens (animal INTEGER REFERENCES kennel(id) DEFERRABLE INITIALLY DEFERRED)"));
    QVERIFY(execStandIn(s.cav, "CREATE TRIGGER penned AFTER INSERT ON tree BEGIN INSERT INTO pens VALUES (NEW.id); END"));
    AppSettings settings = OdbcSandbox::standInSettings();
    settings.cavConnectionString += QStringLiteral("FKSupport=1;");
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui, settings);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(result.recordsLeftOut.count, 2);
    QCOMPARE(column(s.cav, "SELECT name FROM tree"), QStringList());
    const QStringList texts = ui.messageTexts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], QStringLiteral("Operation completed"));
    QVERIFY2(texts[1].startsWith("2 record(s) could not be written to the CAV database and were left out:\r\n"
                                 "row 2 (Rex): not written, the database did not save them: "),
             qPrintable(texts[1]));
    QVERIFY2(texts[1].contains("FOREIGN KEY constraint failed"), qPrintable(texts[1]));
}

void TestCsvToCav::destinationCannotBeUsed_data()
{
    QTest::addColumn<QString>("destination");  // "missing", "no tree", "unreadable", "none"
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing" << "does not exist";
    QTest::newRow("not a CAV database") << "no tree" << "This file is not a CAV database: it has no table \"tree\".";
    // Not "has no table": the driver's reason why it cannot read one.
    QTest::newRow("tree cannot be read") << "unreadable" << "The CAV database cannot be read:\r\n\r\n";
    QTest::newRow("no file chosen") << "none" << "No CAV database was chosen to fill.";
}

void TestCsvToCav::destinationCannotBeUsed()
{
    QFETCH(QString, destination);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Setup s = setup(dir, "Name\nRex\n");
    QVERIFY(!s.cav.isEmpty());
    if (destination == QLatin1String("missing")) {
        s.cav = dir.filePath(QStringLiteral("nowhere.cav"));
    } else if (destination == QLatin1String("no tree")) {
        QVERIFY(makeStandInCav(s.cav, nullptr, {"tree"}));
    } else if (destination == QLatin1String("unreadable")) {
        QVERIFY(writeBytes(s.cav, QByteArray(4096, '\x5a')));
    } else {
        s.cav.clear();
    }
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.beeps, 1);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].contains(message), qPrintable(ui.messages[0]));
    // The stand-in driver would have made a file; nothing may.
    if (destination == QLatin1String("missing")) QVERIFY(!QFile::exists(s.cav));
}

void TestCsvToCav::accessFileRefusesWriting()
{
    QTemporaryDir dir;
    Setup s = setup(dir, "Name,Sex\nRex,m\n");
    s.cav = copyAccessFixture(QStringLiteral("empty.cav"), dir.path());
    QVERIFY(!s.cav.isEmpty());
    const QByteArray before = fileDigest(s.cav);
    RecordingInteraction ui;
    // The default settings reach .cav files through the Access driver's
    // name, here the read-only mdbtools driver.
    const ConversionResult result = run(s, ui, AppSettings{});
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.beeps, 1);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].contains(
                 "cannot be written through the ODBC driver \"Microsoft Access Driver (*.mdb)\", so nothing was "
                 "written to it.\r\n\r\nDatabase Error: "),
             qPrintable(ui.messages[0]));
    QVERIFY(ui.questions.isEmpty());
    QCOMPARE(fileDigest(s.cav), before);
}

void TestCsvToCav::runRolledBack_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("inferSex");        // the answer to "Missing field"
    // Progress text, or text of a wait for a long call, that starts the
    // cancel; empty: none.
    QTest::addColumn<QString>("cancelAfter");
    QTest::addColumn<int>("status");

    QByteArray withSex = "Name,Sex,Weight\n";
    QByteArray withoutSex = "Name,ID,SireId,Weight\n";
    for (int i = 1; i <= 30; ++i) {
        withSex += QStringLiteral("A%1,m,%1\n").arg(i).toUtf8();
        withoutSex += QStringLiteral("A%1,%1,%2,%1\n").arg(i).arg(i > 1 ? i - 1 : 0).toUtf8();
    }
    const int cancelled = int(ConversionResult::Status::Cancelled);
    QTest::newRow("cancel while writing the records") << withSex << true << "Writing animals" << cancelled;
    QTest::newRow("cancel while reading the animals already there")
        << withoutSex << true << "Reading the animals of the CAV database" << cancelled;
    QTest::newRow("cancel while reading the ids") << withoutSex << true << "Finding the parents" << cancelled;
    QTest::newRow("cancel while reading the ids back") << withoutSex << true << "Reading the animals: " << cancelled;
    QTest::newRow("cancel in the last pedigree step") << withoutSex << true << "sex" << cancelled;
    QTest::newRow("cancel before the records are saved")
        << withSex << true << "Saving the records in the CAV database" << cancelled;
    QTest::newRow("No to Missing field") << withoutSex << false << "" << int(ConversionResult::Status::Failed);
}

// Everything of a run that does not complete goes back with one
// transaction: the records, the parent names and sexes, the custom names.
void TestCsvToCav::runRolledBack()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, inferSex);
    QFETCH(QString, cancelAfter);
    QFETCH(int, status);
    QTemporaryDir dir;
    const Setup s = setup(dir, csv);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    // Even a person who would answer Yes keeps the CAV database.
    ui.answers[Question::DeleteIncomplete] = true;
    ui.answers[Question::MissingSex] = inferSex;
    ui.onYield = [&](int yields) {
        if (ui.cancelAtYield == 0 && !cancelAfter.isEmpty() && !ui.progressTexts.isEmpty()
            && ui.progressTexts.last().contains(cancelAfter))
            ui.cancelAtYield = yields;
    };
    ui.cancelWhileWaitingOn = cancelAfter;
    const ConversionResult result = run(s, ui);
    QCOMPARE(int(result.status), status);
    // The sex question comes before the first record; nobody is asked to
    // delete the person's own database.
    for (const auto& question : ui.questions) QVERIFY(question.key != Question::DeleteIncomplete);
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    if (result.status == ConversionResult::Status::Cancelled) {
        QCOMPARE(ui.messageTexts().last(), "Conversion cancelled.\r\nThe CAV database " + s.cav +
                                               " was kept: the converter fills it but never deletes it.");
    }
    QVERIFY(!ui.progressOpen);
    QVERIFY(QFile::exists(s.cav));
    QCOMPARE(tree(s.cav), QStringList{});
    QCOMPARE(column(s.cav, "SELECT fldCustomName1 FROM cavyUser"), QStringList{"<null>"});
}

void TestCsvToCav::savesCustomNames_data()
{
    QTest::addColumn<QString>("script");  // shapes cavyUser first
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("rows");  // id|fldCustomName2
    QTest::newRow("row 1 is updated") << "" << 2 << true << QStringList{"1|eye colour"};
    QTest::newRow("no row: a new one") << "DELETE FROM cavyUser" << 2 << true << QStringList{"2|eye colour"};
    QTest::newRow("first row not id 1: a new one")
        << "UPDATE cavyUser SET id = 5" << 2 << true << QStringList{"5|<null>", "6|eye colour"};
    QTest::newRow("a field outside 1 to 15 is refused") << "" << 16 << false << QStringList{"1|<null>"};
}

void TestCsvToCav::savesCustomNames()
{
    QFETCH(QString, script);
    QFETCH(int, field);
    QFETCH(bool, stored);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.cav"));
    QVERIFY(makeStandInCav(path));
    if (!script.isEmpty()) QVERIFY(execStandIn(path, script));
    {
        CavDatabase destination(OdbcSandbox::standInSettings());
        QVERIFY2(destination.openForWriting(path), qPrintable(destination.error().detail));
        QCOMPARE(destination.saveCustomName(field, QStringLiteral("eye colour")), stored);
    }
    QCOMPARE(column(path, "SELECT id, fldCustomName2 FROM cavyUser ORDER BY id"), rows);
}

QTEST_GUILESS_MAIN(TestCsvToCav)
#include "tst_csv_to_cav.moc"
