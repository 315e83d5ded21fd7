// RSD to CAV: an RSD database fills an empty CAV database (the SQLite
// stand-in, and the real empty Access file where writing is refused).

#include "dispatch/dispatch.h"
#include "cav_test_support.h"
#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "stores/sqlite_db.h"
#include "table_dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// Runs whole conversions from an RSD file into a CAV database, then reads the filled tables back
// as text rows. setup makes the two files, run sends them through the converter that
// decideConversion picks, and a RecordingInteraction answers questions and keeps the messages,
// progress and waits for comparison. Several tests spoil one side between setup and run, by a
// trigger, a dropped table, another path or overwritten bytes, so that order matters. The column
// list here fixes the order of the fields in the tree rows compared below.
const char* const kTreeColumns =
    "name,colour,breed,sex,dob,oldId,fatherId,motherId,ps,pd,tag,prefix,suffix,health,cage,notes,"
    "customfield1,customfield2,customfield3,customfield4,customfield5,customfield6,customfield7,customfield8,"
    "customfield9,customfield10,customfield11,customfield12,customfield13,customfield14,customfield15";

// value(n) gives an empty string past the end of the list, so the result has fifteen fields
// whatever is passed: customs({}) is fourteen bars and nothing else.
QString customs(const QStringList& first)
{
    QStringList values;
    for (int n = 0; n < 15; ++n) values << first.value(n);
    return values.join(QLatin1Char('|'));
}

}  // namespace

// Each test that converts has a QTemporaryDir of its own, so the two file names from setup can
// repeat. sandbox_ is what they share.
class TestRsdToCav : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other slots if it fails.
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    void fillsFourTables();
    void progress_data();
    void progress();
    void rejectedRecordNamed();
    void missingSourceTable();
    void destinationCannotBeUsed_data();
    void destinationCannotBeUsed();
    void accessFileRefusesWriting();
    void sourceCannotBeOpened();
    void cancelWritesNothingMore_data();
    void cancelWritesNothingMore();

private:
    struct Setup {
        QString rsd;
        QString cav;
    };
    // On failure both paths come back empty, so callers check cav before going on. The paths point
    // into dir, which has to outlive them.
    Setup setup(const QTemporaryDir& dir, const QString& script)
    {
        Setup s{dir.filePath(QStringLiteral("herd.cax")), dir.filePath(QStringLiteral("empty.cav"))};
        const QString error = makeRsdFile(s.rsd, script);
        if (!error.isEmpty()) {
            // QVERIFY cannot be used here, as it returns without a value. The warning keeps the
            // reason visible when the caller's check fails.
            qWarning("%s", qPrintable(error));
            return {};
        }
        if (!makeStandInCav(s.cav)) return {};
        return s;
    }
    // The converter comes from the dispatcher, so a wrong route for rsd to cav fails here as well.
    // out is filled after the run and carries whatever the converter changed in the request.
    ConversionResult run(const Setup& s, RecordingInteraction& ui, const AppSettings& settings = OdbcSandbox::standInSettings(),
                         ConversionRequest* out = nullptr)
    {
        const DispatchDecision d = decideConversion(QStringLiteral("rsd"), QStringLiteral("cav"), s.rsd);
        ConversionRequest request;
        request.settings = settings;
        request.sourcePath = s.rsd;
        request.destinationPath = s.cav;
        const ConversionResult result = runConverter(d.converter, request, ui);
        if (out) *out = request;
        return result;
    }

    OdbcSandbox sandbox_;
};

void TestRsdToCav::fillsFourTables()
{
    QTemporaryDir dir;
    // Two single quotes are SQL for one apostrophe. Rex's parent ids 5 and 6 belong to no animal
    // and his stored ps and pd are empty, so both stay empty. O`Brien's mother id 9 is unknown
    // too, but the stored Molly's is used.
    const Setup s = setup(
        dir,
        "INSERT INTO tree (id, name, colour, breed, sex, dob, notes, ps, pd, cage, tag, prefix, suffix, customField1,"
        " CustomField15, oldId, fatherId, motherId, health, callname) VALUES"
        " (1, 'Rex', 'Bl''ack', 'Rex', 'male', '2019-03-02', 'Won''t eat', '', '', 'C1', 'T1', 'Ch', 'II',"
        "  'Ear''s tag', 'last', 77, '5', '6', 'wormed', 'Rexy'),"
        " (2, 'O`Brien', NULL, NULL, 'female', NULL, NULL, 'Rex', 'Molly''s', NULL, NULL, NULL, NULL, NULL, NULL,"
        "  NULL, '1', '9', NULL, NULL);"
        "INSERT INTO breeding (fatherId, motherId, breed, mated, due, born, numBoars, numSows, notes, sold, unsuccessful,"
        " stillBorn, undefined) VALUES"
        " ('1', '2', 'Teddy', '2019-11-01', '2020-01-01', NULL, '2', '3', 'first litter', '-1', '0', '1', '4'),"
        " ('99', '', NULL, '', '', '', NULL, NULL, NULL, '0', 'True', NULL, NULL);"
        "INSERT INTO soldstock (nameId, motherId, fatherId, Offspring, DateSold, SoldTo, Notes, Price) VALUES"
        " ('2', '1', '1', 'ignored', '2021-05-06', 'Smith, J', 'to a pet home', '$25');"
        "INSERT INTO vaccinations (nameId, duedate, name, vaccination, done) VALUES"
        " ('1', '2021-01-01', 'ignored', 'Worming', 'True'), ('42', '', NULL, 'Mites', '0');");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QVERIFY(result.isSuccess());
    // The transcript holds one entry, so the run asked nothing and gave no second message.
    QCOMPARE(ui.transcript, QStringList{"message: Operation completed"});
    QVERIFY(!ui.progressOpen);

    // Stored text (apostrophesStored) where the columns say so, the colour as read; no
    // file ids or health; no date is NULL.
    QCOMPARE(dumpRows(s.cav, QStringLiteral("SELECT id,%1 FROM tree ORDER BY id").arg(QLatin1String(kTreeColumns))),
             QStringList({"1|Rex|Bl'ack|Rex|male|2019-03-02||||||T1|Ch|II||C1|Won`t eat|" +
                              customs({"Ear`s tag", "", "", "", "", "", "", "", "", "", "", "", "", "", "last"}),
                          "2|O`Brien|||female|<null>||||Rex|Molly`s|||||||" + customs({})}));
    // The ids become names: father 1 is Rex and mother 2 is O`Brien, while 99 is no animal and
    // leaves Boar empty. The notes land in Colour. Sold -1 and the word True both read as True, 0
    // as False, and an empty date as NULL.
    QCOMPARE(dumpRows(s.cav, "SELECT id,Breed,Boar,Sow,Due,Mated,Born,numBoars,NumSows,Colour,Sold,Unsuccessful,"
                             "Stillborn,numUndefined FROM matings ORDER BY id"),
             QStringList({"1|Teddy|Rex|O`Brien|2020-01-01|2019-11-01|<null>|2|3|first litter|True|False|1|4",
                          "2||||<null>|<null>|<null>||||False|True||"}));
    // Offspring is the name found through nameId 2, not the stored word "ignored". The notes go to
    // Colour again, and the price is not carried over.
    QCOMPARE(dumpRows(s.cav, "SELECT id,nameId,motherId,fatherId,Dam,Sire,Offspring,Colour,DateSold,SoldTo,Notes,Price "
                             "FROM soldStock"),
             QStringList{"1|<null>|<null>|<null>|Rex|Rex|O`Brien|to a pet home|2021-05-06|Smith, J|<null>|<null>"});
    // The name comes from nameId here too, so 42 gives an empty one. done is kept as it was: 0
    // stays 0, where Sold in matings turned 0 into False.
    QCOMPARE(dumpRows(s.cav, "SELECT id,nameId,dueDate,name,vaccination,done FROM vaccinations ORDER BY id"),
             QStringList({"1|<null>|2021-01-01|Rex|Worming|True", "2|<null>|<null>||Mites|0"}));
}

void TestRsdToCav::progress_data()
{
    QTest::addColumn<int>("animals");
    QTest::addColumn<int>("matings");
    // A text counts the records finished before the current one. With a writing text at every
    // fifth record, six animals give "0 of 6" and "5 of 6".
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    // The bar ends full: the whole run is done.
    QTest::newRow("four empty tables") << 0 << 0 << QStringList{} << 1000 << 1000;
    // Without animals there are no names to read, so that stage shows no text.
    QTest::newRow("one mating") << 0 << 1 << QStringList{"Writing matings: 0 of 1"} << 1000 << 1000;
    // Every name is read first, for the references to animals.
    QTest::newRow("six animals: the 1st and the 6th")
        << 6 << 0
        << QStringList{"Reading the names of the animals: 0 of 6", "Writing animals: 0 of 6", "Writing animals: 5 of 6"}
        << 1000 << 1000;
}

void TestRsdToCav::progress()
{
    QFETCH(int, animals);
    QFETCH(int, matings);
    QFETCH(QStringList, texts);
    QFETCH(int, value);
    QFETCH(int, maximum);
    QString script;
    for (int i = 1; i <= animals; ++i) script += QStringLiteral("INSERT INTO tree (name) VALUES ('A`%1');").arg(i);
    for (int i = 1; i <= matings; ++i) script += QStringLiteral("INSERT INTO breeding (breed) VALUES ('x');");
    QTemporaryDir dir;
    const Setup s = setup(dir, script);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(s, ui).isSuccess());
    // Compares the whole list in order, so an additional text fails as surely as a wrong one.
    QCOMPARE(ui.progressTexts, texts);
    QCOMPARE(ui.progressValue, value);
    QCOMPARE(ui.progressMaximum, maximum);
    QCOMPARE(ui.messageTexts(), QStringList{"Operation completed"});
}

void TestRsdToCav::rejectedRecordNamed()
{
    QTemporaryDir dir;
    const Setup s = setup(dir, "INSERT INTO tree (id, name) VALUES (1, 'Good'), (2, 'Bad'), (3, 'Fine');"
                               "INSERT INTO vaccinations (nameId, vaccination) VALUES ('2', 'Mites');");
    QVERIFY(!s.cav.isEmpty());
    // Makes the destination refuse one record by its name. The table has to exist for this, so it
    // comes after setup.
    QVERIFY(execStandIn(s.cav, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                               "BEGIN SELECT RAISE(ABORT, 'Bad is not welcome'); END"));
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    // A refused record does not stop the run: it is counted, the status stays Completed, and Fine,
    // which follows Bad, is still written.
    QCOMPARE(result.leftOut(), 1);
    QCOMPARE(dumpRows(s.cav, "SELECT name FROM tree ORDER BY id"), QStringList({"Good", "Fine"}));
    // The treatment still names its animal.
    QCOMPARE(dumpRows(s.cav, "SELECT name FROM vaccinations"), QStringList{"Bad"});
    const QStringList texts = ui.messageTexts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0], QStringLiteral("Operation completed"));
    QVERIFY2(texts[1].startsWith("1 record(s) could not be written to the CAV database and were left out:\r\n"
                                 "tree record 2 (Bad): "),
             qPrintable(texts[1]));
    // Looked for anywhere in the text, which leaves room for driver wording around the trigger's
    // message.
    QVERIFY2(texts[1].contains("Bad is not welcome"), qPrintable(texts[1]));
}

void TestRsdToCav::missingSourceTable()
{
    QTemporaryDir dir;
    // The script runs on the finished schema, so the table can be dropped. The run still counts as
    // a success and reports the gap in a second message.
    const Setup s = setup(dir, "DROP TABLE soldstock; INSERT INTO tree (name) VALUES ('Rex');");
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QVERIFY(result.isSuccess());
    QCOMPARE(dumpRows(s.cav, "SELECT name FROM tree"), QStringList{"Rex"});
    QCOMPARE(ui.messageTexts(),
             QStringList({"Operation completed",
                          "These tables are not in the RSD database, so nothing was copied from them: soldStock."}));
}

void TestRsdToCav::destinationCannotBeUsed_data()
{
    QTest::addColumn<QString>("destination");  // "missing", "no tree", "none"
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing" << "does not exist";
    QTest::newRow("not a CAV database") << "no tree" << "This file is not a CAV database: it has no table \"tree\".";
    QTest::newRow("no file chosen") << "none" << "No CAV database was chosen to fill.";
}

void TestRsdToCav::destinationCannotBeUsed()
{
    QFETCH(QString, destination);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Setup s = setup(dir, "INSERT INTO tree (name) VALUES ('Rex');");
    // Checked before the path is changed, because the "none" case empties it on purpose.
    QVERIFY(!s.cav.isEmpty());
    // For "missing" and "none" just the path handed to the run changes. For "no tree" the file at
    // the same path is made again without that table.
    if (destination == QLatin1String("missing")) s.cav = dir.filePath(QStringLiteral("nowhere.cav"));
    else if (destination == QLatin1String("no tree")) QVERIFY(makeStandInCav(s.cav, nullptr, {"tree"}));
    else s.cav.clear();
    RecordingInteraction ui;
    ConversionRequest request;
    const ConversionResult result = run(s, ui, OdbcSandbox::standInSettings(), &request);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.beeps, 1);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].contains(message), qPrintable(ui.messages[0]));
    QVERIFY(!ui.progressOpen);
    // No connection of the run is left open.
    QCOMPARE(sql::Database::openCount(), 0);
    // SQLite creates a file that is not there unless told otherwise, so a failed run could have
    // left an empty one.
    if (destination == QLatin1String("missing")) QVERIFY(!QFile::exists(s.cav));
}

void TestRsdToCav::accessFileRefusesWriting()
{
    QTemporaryDir dir;
    Setup s = setup(dir, "INSERT INTO tree (name) VALUES ('Rex');");
    // Works on a copy, so the fixture itself stays as it is for other tests.
    s.cav = copyAccessFixture(QStringLiteral("empty.cav"), dir.path());
    QVERIFY(!s.cav.isEmpty());
    const QByteArray before = fileDigest(s.cav);
    RecordingInteraction ui;
    // Default settings in place of the sandbox's, so that the Access driver named in the message
    // is the one in question.
    const ConversionResult result = run(s, ui, AppSettings{});
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].contains("cannot be written through the ODBC driver \"Microsoft Access Driver (*.mdb)\""),
             qPrintable(ui.messages[0]));
    QCOMPARE(fileDigest(s.cav), before);
}

void TestRsdToCav::sourceCannotBeOpened()
{
    QTemporaryDir dir;
    Setup s = setup(dir, QString());
    QVERIFY(!s.cav.isEmpty());
    QFile text(s.rsd);
    // Truncate replaces the good database with plain text, so the path exists and the failure
    // comes from the content.
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write("not a database\n");
    // Closing writes out the buffered text before the converter opens the file.
    text.close();
    RecordingInteraction ui;
    const ConversionResult result = run(s, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    QVERIFY(!ui.progressOpen);
    QCOMPARE(dumpRows(s.cav, "SELECT count(*) FROM tree"), QStringList{"0"});
}

void TestRsdToCav::cancelWritesNothingMore_data()
{
    QTest::addColumn<int>("cancelAt");     // yield point; 0: none
    QTest::addColumn<QString>("waitingOn");  // the text of a wait for a long call; empty: none
    QTest::newRow("while writing") << 12 + 7 << QString();  // the twelve names read, then the seventh record
    QTest::newRow("before the records are saved") << 0 << "Saving the records in the CAV database";
}

void TestRsdToCav::cancelWritesNothingMore()
{
    QFETCH(int, cancelAt);
    QFETCH(QString, waitingOn);
    QString script;
    for (int i = 1; i <= 12; ++i) script += QStringLiteral("INSERT INTO tree (name) VALUES ('A%1');").arg(i);
    QTemporaryDir dir;
    const Setup s = setup(dir, script);
    QVERIFY(!s.cav.isEmpty());
    RecordingInteraction ui;
    // Even a person who would answer Yes keeps the CAV database.
    ui.answers[Question::DeleteIncomplete] = true;
    // 0 turns this trigger off, and an empty text turns off the next one, so each row cancels in
    // one way.
    ui.cancelAtYield = cancelAt;
    ui.cancelWhileWaitingOn = waitingOn;
    ConversionRequest request;
    const ConversionResult result = run(s, ui, OdbcSandbox::standInSettings(), &request);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    // In the first row the count stops at 19, so no record was begun after the cancel. In the
    // second, all 24 points were passed and the cancel came during the wait that follows.
    QCOMPARE(ui.yields, cancelAt > 0 ? cancelAt : 12 + 12);
    if (!waitingOn.isEmpty()) QVERIFY(ui.waitTexts.contains(waitingOn));
    QVERIFY(ui.questions.isEmpty());
    QCOMPARE(ui.messageTexts().last(),
             "Conversion cancelled.\r\nThe CAV database " + s.cav + " was kept: the converter fills it but never deletes it.");
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    QVERIFY(QFile::exists(s.cav));
    QVERIFY(!ui.progressOpen);
    QCOMPARE(sql::Database::openCount(), 0);
    // Up to twelve records had been handled before the cancel. None may remain, so a cancelled run
    // leaves the table as it was.
    QCOMPARE(dumpRows(s.cav, "SELECT count(*) FROM tree"), QStringList{"0"});
}

QTEST_GUILESS_MAIN(TestRsdToCav)
#include "tst_rsd_to_cav.moc"
