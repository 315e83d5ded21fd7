// CAV to RSD: an old CAV database into a new RSD database.

#include "dispatch/dispatch.h"
#include "cav_test_support.h"
#include "recording_interaction.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <cstring>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// The first column of the first row, "<null>" for NULL, "<none>" for no row.
QString query(const QString& path, const QString& sql)
{
    // Failures come back as marker strings instead of stopping the test, so a failed QCOMPARE
    // shows beside the expected value whether the file would not open or the SQL was refused. db
    // is declared before the statement that uses it, so the statement is destroyed first.
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::ReadOnly)) return QStringLiteral("<no file>");
    sql::Statement s(db, sql);
    if (!s.isValid()) return QStringLiteral("<error: %1>").arg(s.error().detail);
    if (s.step() != sql::Statement::Step::Row) return QStringLiteral("<none>");
    // NULL and empty text must stay distinct here: the 1925 birth date expects "", a missing one
    // "<null>".
    return s.isNull(0) ? QStringLiteral("<null>") : s.text(0);
}

// The connection a run opens on its new file (the temporary file beside
// the destination), caught as it opens so that a test can act through it.
sqlite3* newFileConnection = nullptr;
// Has the form of an SQLite extension entry point. Once registered with sqlite3_auto_extension it
// runs for each connection the process opens, so it has to pick out the wanted one itself.
// SQLITE_OK lets the open go on whether or not the connection matched.
int catchNewFile(sqlite3* db, char**, const sqlite3_api_routines*)
{
    const char* name = sqlite3_db_filename(db, "main");
    // The match is on part of the temporary file's name, so that name and this text must change
    // together. A later matching connection replaces an earlier one.
    if (name && std::strstr(name, "pedimora-partial")) newFileConnection = db;
    return SQLITE_OK;
}

}  // namespace

class TestCavToRsd : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running, so no
    // test works with a sandbox that could not be set up.
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    // Qt Test pairs slots by name: the one ending in _data fills a table, then the slot without
    // the ending runs once for each row of it.
    void smallHerdThroughAccessDriver_data();
    void smallHerdThroughAccessDriver();
    void valueRules_data();
    void valueRules();
    void olderLayout();
    void progress();
    void overwrite_data();
    void overwrite();
    void summaryAfterCompletion();
    void cancelOffersToDelete_data();
    void cancelOffersToDelete();
    void cancelWhileWaiting_data();
    void cancelWhileWaiting();
    void sourceCannotBeOpened();
    void lockedSource_data();
    void lockedSource();

private:
    // A stand-in CAV file in dir with the given tree rows.
    QString standIn(const QTemporaryDir& dir, const QList<CavRow>& tree, const QStringList& leaveOut = {})
    {
        // An empty result means the file or its rows could not be made, so callers can check the
        // path before converting. An empty tree list still gives a file, only without animals;
        // leaveOut names the tables it is to lack.
        const QString path = dir.filePath(QStringLiteral("old herd.cav"));
        if (!makeStandInCav(path, nullptr, leaveOut)) return {};
        if (!tree.isEmpty() && !insertRows(path, QStringLiteral("tree"), tree)) return {};
        return path;
    }
    // Sets request.destinationPath as a side effect, and the tests read the new file from there.
    // The path is worked out from the source path on each call, so two runs on one request aim at
    // the same file, which overwrite() depends on.
    ConversionResult run(ConversionRequest& request, RecordingInteraction& ui)
    {
        const DispatchDecision d = decideConversion(QStringLiteral("cav"), QStringLiteral("rsd"), request.sourcePath);
        request.destinationPath = d.destinationPath;
        return runConverter(d.converter, request, ui);
    }
    OdbcSandbox sandbox_;
    // A member rather than a local, because a QTemporaryDir deletes its folder when destroyed and
    // the converted file must outlast the data row that made it.
    QTemporaryDir smallHerdDir_;
    // Empty until the shared conversion has passed its checks; after that, the path the remaining
    // rows query.
    QString smallHerdResult_;
};

// Each row is one SQL query with one text as its answer, since query() returns a single value.
// Several columns are therefore joined with || and several rows with group_concat. In SQL, || with
// a NULL gives NULL and group_concat skips NULLs, so coalesce is used where a NULL has to show in
// the answer.
void TestCavToRsd::smallHerdThroughAccessDriver_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const char* crlf = "\r\n";
    QTest::newRow("all animals") << "SELECT count(*) FROM tree" << "12";
    QTest::newRow("version stamp") << "SELECT Version FROM settings" << "20402";
    QTest::newRow("settings from fld columns") << "SELECT Breeder || '|' || Gestation || '|' || CustomName1 || '|' || CustomName3 FROM settings"
                                               << "Jo Bramble|68|Ear tag|Weaning note";
    QTest::newRow("CustomDetails from fldCustomDetail, comma kept") << "SELECT CustomDetails FROM settings"
                                                                    << "Member, Cavy Club of NSW";
    QTest::newRow("unset custom name") << "SELECT CustomName4 FROM settings" << "<null>";
    QTest::newRow("notes keep commas and line breaks") << "SELECT notes FROM tree WHERE id = 1"
                                                       << QStringLiteral("Foundation boar.%1Best in Show, Spring Fair 2005").arg(crlf);
    QTest::newRow("long memo whole") << "SELECT length(notes) FROM tree WHERE id = 2" << "5198";
    // The three columns are joined without a separator: breeder True, owner True, leased False.
    QTest::newRow("yes/no by Owner rule") << "SELECT breeder || owner || leased FROM tree WHERE id = 1" << "TrueTrueFalse";
    QTest::newRow("Leased yes") << "SELECT leased FROM tree WHERE id = 4" << "True";
    QTest::newRow("Deceased and its date") << "SELECT deceased || '|' || dateDeceased FROM tree WHERE id = 8" << "True|2008-11-01";
    QTest::newRow("Sold and DateSold") << "SELECT sold || '|' || datesold FROM tree WHERE id = 6" << "True|2007-02-10";
    QTest::newRow("not sold") << "SELECT sold || '|' || coalesce(datesold, 'NULL') FROM tree WHERE id = 1" << "False|NULL";
    QTest::newRow("name with comma unchanged") << "SELECT name FROM tree WHERE id = 4" << "Smith, Jr";
    // quote() writes empty text as two apostrophes and NULL as the word NULL, so this answer can
    // only come from an empty string.
    QTest::newRow("1925 birth date is empty, not NULL") << "SELECT quote(dob) FROM tree WHERE id = 4" << "''";
    QTest::newRow("time of day cut from a date") << "SELECT dob FROM tree WHERE id = 5" << "2006-07-27";
    QTest::newRow("no birth date") << "SELECT dob FROM tree WHERE id = 7" << "<null>";
    QTest::newRow("dollar before a letter becomes a backtick") << "SELECT name FROM tree WHERE id = 5" << "Sam`s Pride";
    QTest::newRow("dollar before a digit stays") << "SELECT notes FROM tree WHERE id = 6" << "Sold as a pet, $25 paid";
    QTest::newRow("backtick kept") << "SELECT name FROM tree WHERE id = 3" << "O`Brien";
    QTest::newRow("non-ASCII") << "SELECT colour FROM tree WHERE id = 10" << "Crème";
    QTest::newRow("health memo") << "SELECT health FROM tree WHERE id = 8"
                                 << QStringLiteral("Respiratory infection,%1treated with antibiotics").arg(crlf);
    QTest::newRow("custom field") << "SELECT customField1 FROM tree WHERE id = 10" << "E-110";
    // The source's breeding table keeps its notes in a column called colour; the new file has them
    // under notes.
    QTest::newRow("breeding notes from colour") << "SELECT notes FROM breeding WHERE id = 1"
                                                << QStringLiteral("3 pups, all healthy.%1One runt").arg(crlf);
    QTest::newRow("breeding Sold by the Sold rule") << "SELECT group_concat(sold, ',') FROM breeding" << "False,False,True,False";
    QTest::newRow("breeding Boar and Sow in stored form") << "SELECT Boar || '|' || Sow FROM breeding WHERE id = 2" << "O`Brien|Sam`s Pride";
    // Three records, the middle one without an amount. Without coalesce the answer would be
    // "45.00|$60" and the gap would not show.
    QTest::newRow("expense from amount") << "SELECT group_concat(coalesce(expense, 'NULL'), '|') FROM expenditure" << "45.00|NULL|$60";
    QTest::newRow("sold stock prices keep $") << "SELECT group_concat(Price, '|') FROM soldstock" << "$25|$30.50";
    QTest::newRow("sold stock notes") << "SELECT SoldTo || '|' || Notes FROM soldstock WHERE id = 1"
                                      << QStringLiteral("Smith, J|Pet home,%1paid cash").arg(crlf);
    QTest::newRow("reminder at 10:00 is a date") << "SELECT duedate FROM reminders WHERE id = 1" << "2009-06-01";
    QTest::newRow("show judge and awards") << "SELECT judge || '|' || awards FROM shows WHERE id = 1"
                                           << QStringLiteral("M. O`Neill|Best in Show,%1Best Abyssinian").arg(crlf);
    QTest::newRow("weights copied") << "SELECT group_concat(weightTime || '/' || weight, ' ') FROM weights" << "08:30/1250 18:00/980 07:45/420";
    QTest::newRow("contacts copied") << "SELECT count(*) || '|' || notes FROM contacts WHERE id = 1"
                                     << QStringLiteral("1|Bought Molly,%1wants a boar later").arg(crlf);
    // Unlike Sold and Leased, done is not turned into True or False: the stored -1 and 0 arrive as
    // they are.
    QTest::newRow("vaccinations done as Access text") << "SELECT group_concat(done, ',') FROM vaccinations" << "-1,0,0";
    // Each entry reads id:father/mother, with "-" for no link. "3:1/2" is animal 3 with father 1
    // and mother 2; "4:1/-" has a linked father only.
    QTest::newRow("parents relinked to the new ids")
        << "SELECT group_concat(id || ':' || coalesce(fatherId, '-') || '/' || coalesce(motherId, '-'), ' ') FROM tree"
        << "1:-/- 2:-/- 3:1/2 4:1/- 5:3/2 6:3/5 7:-/- 8:-/- 9:1/8 10:9/6 11:9/10 12:4/6";
    QTest::newRow("breeding relinked") << "SELECT group_concat(fatherId || '/' || motherId, ' ') FROM breeding"
                                       << "1/2 3/5 9/6 4/8";
    QTest::newRow("weights relinked") << "SELECT group_concat(nameId, ',') FROM weights" << "1,5,10";
    QTest::newRow("vaccinations relinked") << "SELECT group_concat(nameId, ',') FROM vaccinations" << "1,3,10";
    // The second record's name matches no animal, so its nameId stays NULL. Without coalesce the
    // answer would be just "6", as if there were one record.
    QTest::newRow("sold stock relinked; unknown offspring keeps its value")
        << "SELECT group_concat(coalesce(nameId, 'NULL'), ',') FROM soldstock" << "6,NULL";
    QTest::newRow("shows relinked") << "SELECT group_concat(nameId, ',') FROM shows" << "1,5";
    QTest::newRow("expenditure relinked; no name keeps its value")
        << "SELECT group_concat(coalesce(nameId, 'NULL'), ',') FROM expenditure" << "NULL,6,1";
    // The "0" also proves that the table exists in the new file, since a missing one would give an
    // "<error: ...>" text.
    QTest::newRow("tables the old program lacks stay empty") << "SELECT count(*) FROM journal" << "0";
}

void TestCavToRsd::smallHerdThroughAccessDriver()
{
    // One conversion serves every row of the table.
    if (smallHerdResult_.isEmpty()) {
        ConversionRequest request;
        request.sourcePath = copyAccessFixture(QStringLiteral("small-herd.cav"), smallHerdDir_.path());
        // Compared again after the run, to show that converting leaves the source file's content
        // unchanged.
        const QByteArray before = fileDigest(request.sourcePath);
        RecordingInteraction ui;
        const ConversionResult result = run(request, ui);
        // Checked before isSuccess(), so a run that fails shows its messages in the test output
        // and not just a false condition.
        QCOMPARE(ui.messageTexts(), QStringList{"Conversion completed"});
        QVERIFY(result.isSuccess());
        QVERIFY(!ui.progressOpen);
        QCOMPARE(fileDigest(request.sourcePath), before);
        QCOMPARE(request.destinationPath, getNewName(request.sourcePath, QStringLiteral(".cax")));
        // Set last, after the checks above. A failed check returns from the slot early and leaves
        // the path empty, so the next data row tries the conversion again instead of querying a
        // doubtful file.
        smallHerdResult_ = request.destinationPath;
    }
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(query(smallHerdResult_, sql), expected);
}

// Each row stores one value in one column of a single animal and names the column and text
// expected in the new file. A rule for a new kind of value can be covered by adding a row.
void TestCavToRsd::valueRules_data()
{
    QTest::addColumn<QString>("cavColumn");
    QTest::addColumn<QString>("stored");   // null: NULL
    QTest::addColumn<QString>("rsdColumn");
    QTest::addColumn<QString>("expected");  // "<null>" for NULL
    QTest::newRow("Breeder -1") << "Breeder" << "-1" << "breeder" << "True";
    QTest::newRow("Breeder 0") << "Breeder" << "0" << "breeder" << "False";
    QTest::newRow("Owner 1, as mdbtools gives yes") << "Owner" << "1" << "owner" << "True";
    QTest::newRow("Deceased True") << "Deceased" << "True" << "deceased" << "True";
    QTest::newRow("Deceased -1") << "Deceased" << "-1" << "deceased" << "True";
    QTest::newRow("Sold 0") << "Sold" << "0" << "sold" << "False";
    QTest::newRow("DateSold") << "DateSold" << "2006-07-27 00:00:00" << "datesold" << "2006-07-27";
    QTest::newRow("birth date at midnight") << "dob" << "2019-03-02 00:00:00" << "dob" << "2019-03-02";
    // The date is replaced by empty text, not NULL; the next two rows show the opposite, where a
    // missing date and an empty text both end as NULL.
    QTest::newRow("birth date in 1925") << "dob" << "1925-06-30 00:00:00" << "dob" << "";
    QTest::newRow("no birth date") << "dob" << QString() << "dob" << "<null>";
    QTest::newRow("empty text is NULL") << "colour" << "" << "colour" << "<null>";
    QTest::newRow("text unchanged") << "notes" << "a, b\r\nc\nd" << "notes" << "a, b\r\nc\nd";
    // The first "$" decides for the whole field. Here it stands before the "s" of "Sam$s", so each
    // "$" becomes a backtick, the one in "$50" included.
    QTest::newRow("first $ before a letter") << "notes" << "Sam$s $50 pup" << "notes" << "Sam`s `50 pup";
    // The same rule the other way round: the first "$" stands before a digit, so the field counts
    // as money and the later "Sam$s" keeps its "$" too.
    QTest::newRow("first $ before a digit") << "notes" << "$50 for Sam$s pup" << "notes" << "$50 for Sam$s pup";
    // With no character after it, the "$" is treated as it is before a letter.
    QTest::newRow("$ at the end") << "callname" << "Cash$" << "callname" << "Cash`";
    QTest::newRow("apostrophe copied") << "callname" << "Mo's" << "callname" << "Mo's";
    // "10:00" contains "0:00", the way a midnight time ends. The row guards against cutting times
    // out of ordinary text.
    QTest::newRow("text that holds 0:00") << "cage" << "10:00 shed" << "cage" << "10:00 shed";
    QTest::newRow("oldId") << "oldId" << "101" << "oldId" << "101";
}

void TestCavToRsd::valueRules()
{
    QFETCH(QString, cavColumn);
    QFETCH(QString, stored);
    QFETCH(QString, rsdColumn);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    // A null stored string puts NULL in the column, while "" puts empty text there; the table
    // above uses both.
    request.sourcePath = standIn(dir, {{{"name", "Rex"}, {cavColumn, stored}}});
    QVERIFY(!request.sourcePath.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    // The column name goes into the SQL text because a bound parameter cannot stand for a column.
    // With one animal in the file, no WHERE is needed.
    QCOMPARE(query(request.destinationPath, QStringLiteral("SELECT %1 FROM tree").arg(rsdColumn)), expected);
}

void TestCavToRsd::olderLayout()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(request.sourcePath, nullptr, {"breeding"}));
    // A breeding table without its notes (colour) and with a column the new
    // program does not have.
    QVERIFY(execStandIn(request.sourcePath, QStringLiteral("CREATE TABLE breeding (id INTEGER PRIMARY KEY, Boar VARCHAR(255), "
                                                         "litterWeight VARCHAR(50), Sold BIT)")));
    QVERIFY(insertRows(request.sourcePath, QStringLiteral("breeding"), {{{"Boar", "Rex"}, {"litterWeight", "300"}, {"Sold", "-1"}}}));
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    // The missing notes column ends as NULL, litterWeight is passed over without failing the run,
    // and the stored -1 still becomes True.
    QCOMPARE(query(request.destinationPath, QStringLiteral("SELECT Boar || '|' || sold || '|' || coalesce(notes, 'NULL') FROM breeding")),
             QStringLiteral("Rex|True|NULL"));
}

void TestCavToRsd::progress()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = standIn(dir, {});
    QList<CavRow> weights;
    // Seven rows are enough to show the step of five: a text at 0 and at 5, and none at the end.
    for (int i = 0; i < 7; ++i) weights.append({{"name", QStringLiteral("W%1").arg(i)}, {"weight", "100"}});
    QVERIFY(insertRows(request.sourcePath, QStringLiteral("weights"), weights));
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    // Only the tables with rows show a text: the settings row and the weights.
    QCOMPARE(ui.progressTexts.filter(QRegularExpression(QStringLiteral("^Writing "))),
             (QStringList{"Writing settings: 0 of 1", "Writing weights: 0 of 7", "Writing weights: 5 of 7"}));
    QCOMPARE(query(request.destinationPath, QStringLiteral("SELECT count(*) FROM weights")), QStringLiteral("7"));
}

void TestCavToRsd::overwrite_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes replaces the file") << true;
    QTest::newRow("No keeps it") << false;
}

void TestCavToRsd::overwrite()
{
    QFETCH(bool, answer);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = standIn(dir, {{{"name", "First"}}});
    RecordingInteraction first;
    QVERIFY(run(request, first).isSuccess());
    // With no file at the destination yet, the first run has nothing to ask about.
    QVERIFY(first.questions.isEmpty());
    // Added between the runs so that the content tells them apart: "First" alone is the earlier
    // file, "First,Second" the new one.
    QVERIFY(insertRows(request.sourcePath, QStringLiteral("tree"), {{{"name", "Second"}}}));
    const QByteArray earlier = fileDigest(request.destinationPath);

    RecordingInteraction ui;
    ui.answers.insert(Question::Overwrite, answer);
    const ConversionResult result = run(request, ui);
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions.first().title, QStringLiteral("Overwrite file"));
    QCOMPARE(ui.questions.first().text,
             QStringLiteral("This file has been converted before. Do you want to overwrite the old converted file?"));
    if (answer) {
        QVERIFY(result.isSuccess());
        QCOMPARE(query(request.destinationPath, QStringLiteral("SELECT group_concat(name, ',') FROM tree")), QStringLiteral("First,Second"));
    } else {
        // Answering No ends the run as Failed, not Cancelled, with one message telling the user
        // what to do, and the earlier file stays the same byte for byte.
        QCOMPARE(result.status, ConversionResult::Status::Failed);
        QCOMPARE(ui.messageTexts(), QStringList{"Rename or move your old converted file and try again."});
        QCOMPARE(fileDigest(request.destinationPath), earlier);
    }
}

void TestCavToRsd::summaryAfterCompletion()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    // Sets up three kinds of loss in one run: record 2 will be refused by the new file, record 3
    // has a date that does not exist, and two tables are absent. Record 1 shows that a good animal
    // still gets through.
    request.sourcePath = standIn(dir,
                               {{{"name", "Keep"}},
                                {{"name", "Reject me"}},
                                {{"name", "Old Timer"}, {"dob", "1900-01-00 00:00:00"}}},
                               {"expenditure", "shows"});
    QVERIFY(!request.sourcePath.isEmpty());
    RecordingInteraction ui;
    // The new file refuses one animal, as a full disk or a damaged file would.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(catchNewFile));
    // The first yield belongs to the settings row. By then the new file has its tree table, which
    // the trigger needs, but no animal has been inserted yet, so the trigger is in place in time
    // for "Reject me".
    ui.onYield = [&](int n) {
        if (n == 1) {
            // Inside the lambda a failed QVERIFY returns from the lambda only. The run then goes
            // on and the checks after it fail as well.
            QVERIFY(newFileConnection);
            // RAISE(ABORT) undoes just the refused INSERT and leaves an open transaction going, so
            // the animals before and after it can still be stored.
            QCOMPARE(sqlite3_exec(newFileConnection,
                                  "CREATE TRIGGER refuse BEFORE INSERT ON tree WHEN NEW.name = 'Reject me' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
    };
    const ConversionResult result = run(request, ui);
    // The registration holds for the whole process, so it is taken back before the checks below,
    // any of which may return early; otherwise later tests would still run the hook.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(catchNewFile));
    // The run is over, so the pointer must not be used any more. Clearing it also makes the
    // QVERIFY in the lambda meaningful should the hook be used again.
    newFileConnection = nullptr;
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    // One record and one value could not be carried.
    QCOMPARE(result.leftOut(), 2);
    // Completed is not the same as success: the run reached its end and wrote its file, yet
    // isSuccess() is false because something was left out.
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.recordsLeftOut.examples, QStringList{"tree record 2: refused by the test"});
    QCOMPARE(result.valuesChanged.count, 1);
    // Tables that are not there lose nothing.
    QCOMPARE(result.missingTables, (QStringList{"shows", "expenditure"}));
    // The plain completion message comes first and the list of losses second.
    QCOMPARE(ui.messageTexts().size(), 2);
    QCOMPARE(ui.messageTexts().first(), QStringLiteral("Conversion completed"));
    const QString summary = ui.messageTexts().last();
    QVERIFY2(summary.contains(QLatin1String("1 records could not be copied into the new file:\r\ntree record 2: refused by the test")),
             qPrintable(summary));
    // The tables are named in the converter's order, not in the order in which the test left them
    // out.
    QVERIFY2(summary.contains(QLatin1String("not in the CAV database, so nothing was copied from them: shows, expenditure.")),
             qPrintable(summary));
    // The record number counts the source's rows: Old Timer is still record 3 although record 2
    // never reached the new file.
    QVERIFY2(summary.contains(QLatin1String("tree record 3, dob: the driver gave \"1900-01-00 00:00:00\"")), qPrintable(summary));
    // An impossible date costs only the value: the animal is stored with NULL as its birth date.
    // "Keep" shows NULL because it never had one.
    QCOMPARE(query(request.destinationPath, QStringLiteral("SELECT group_concat(name || ':' || coalesce(dob, 'NULL'), ',') FROM tree")),
             QStringLiteral("Keep:NULL,Old Timer:NULL"));
}

void TestCavToRsd::cancelOffersToDelete_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("while copying") << 2;   // the settings row, then the first animal
    // Yield 1 is the settings row and yields 2 to 4 are the three animals, so the fifth is the
    // first one after copying. Adding rows to the source would move this number.
    QTest::newRow("while relinking") << 5; // after the settings row and three animals
}

void TestCavToRsd::cancelOffersToDelete()
{
    QFETCH(int, cancelAt);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = standIn(dir, {{{"name", "A"}}, {{"name", "B"}, {"ps", "A"}}, {{"name", "C"}}});
    RecordingInteraction ui;
    ui.cancelAtYield = cancelAt;
    ui.answers.insert(Question::DeleteIncomplete, true);
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QVERIFY(result.incompleteDeleted);
    // No yield follows the one that cancelled, so the run stopped there instead of working through
    // the remaining rows.
    QCOMPARE(ui.yields, cancelAt);
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions.first().key, Question::DeleteIncomplete);
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Conversion completed")));
    // The destination is checked as well as the incompleteDeleted flag, so the flag cannot claim a
    // deletion that did not happen.
    QVERIFY(!QFile::exists(request.destinationPath));
}

// These texts are the converter's own waiting texts and must be changed along with it. The rows
// run from reading the source, through saving a copied table, to linking the fathers.
void TestCavToRsd::cancelWhileWaiting_data()
{
    QTest::addColumn<QString>("waitingOn");
    QTest::newRow("reading a table") << "Reading animals from the CAV database";
    QTest::newRow("closing a table") << "Finishing the reading of animals";
    QTest::newRow("saving a table") << "Saving animals in the new file";
    QTest::newRow("building the name search") << "Searching the names of fathers";
    QTest::newRow("saving the links") << "Saving the links to fathers";
}

// A Cancel during one of the long single calls ends the run as a Cancel
// between rows does: the incomplete new file goes, nothing else is left.
void TestCavToRsd::cancelWhileWaiting()
{
    QFETCH(QString, waitingOn);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    // B names A as its father, which gives the steps that search for fathers and save the links
    // something to do.
    request.sourcePath = standIn(dir, {{{"name", "A"}}, {{"name", "B"}, {"ps", "A"}}, {{"name", "C"}}});
    RecordingInteraction ui;
    ui.cancelWhileWaitingOn = waitingOn;
    ui.answers.insert(Question::DeleteIncomplete, true);
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    // Shows that the run really reached the wait in question, so the Cancelled status is not owed
    // to some other step.
    QVERIFY(ui.waitTexts.contains(waitingOn));
    QVERIFY(result.incompleteDeleted);
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions.first().key, Question::DeleteIncomplete);
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Conversion completed")));
    QVERIFY(!ui.progressOpen);
    // The folder must hold the source alone, which also rules out a temporary file left beside the
    // destination.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(request.sourcePath).fileName()});
}

void TestCavToRsd::sourceCannotBeOpened()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
    QFile f(request.sourcePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an Access database");
    // Closing writes out the buffered text, so the converter finds the full content on disk.
    f.close();
    RecordingInteraction ui;
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messageTexts().size(), 1);
    QVERIFY(ui.messageTexts().first().startsWith(QLatin1String("Cannot open the CAV database")));
    // run() fills in destinationPath before converting, so there is a path to check even though
    // the conversion failed.
    QVERIFY(!QFile::exists(request.destinationPath));
}

void TestCavToRsd::lockedSource_data()
{
    QTest::addColumn<int>("converter");
    // The enum value travels through the data table as an int and is compared as an int again in
    // the test.
    QTest::newRow("to RSD") << int(Converter::CavToRsd);
    QTest::newRow("to CSV") << int(Converter::CavToCsv);
}

void TestCavToRsd::lockedSource()
{
    QFETCH(int, converter);
    QTemporaryDir dir;
    ConversionRequest request;
    // The connection string is put together here, not taken from standInSettings(), so that the
    // Timeout option can be added to it.
    request.settings.cavConnectionString = OdbcSandbox::standInConnectionString() + QStringLiteral("Timeout=100;");
    request.sourcePath = standIn(dir, {{{"name", "Rex"}}});
    QVERIFY(!request.sourcePath.isEmpty());
    // Listed before the lock is taken, so a journal file that comes with the lock is not in this
    // list and has to be removed from the later one.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // Taken only after the rows are in, because the lock would stand in the way of inserting them.
    // It is held until the end of the test and so covers the whole run.
    StandInLock lock(request.sourcePath);
    QVERIFY(lock.isLocked());
    RecordingInteraction ui;
    // run() always asks for RSD, so this test makes the decision itself to reach the CSV converter
    // as well.
    const auto d = decideConversion(QStringLiteral("cav"), converter == int(Converter::CavToRsd) ? QStringLiteral("rsd") : QStringLiteral("csv"),
                                    request.sourcePath);
    request.destinationPath = d.destinationPath;
    const ConversionResult result = runConverter(d.converter, request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messageTexts().size(), 1);
    // The reason given by the database has to reach the user inside the single failure message.
    QVERIFY2(ui.messageTexts().first().contains(QLatin1String("database is locked")), qPrintable(ui.messageTexts().first()));
    // Nothing made beside the source (the shell's own journal aside).
    QStringList after = QDir(dir.path()).entryList(QDir::Files);
    after.removeAll(QFileInfo(request.sourcePath).fileName() + QStringLiteral("-journal"));
    QCOMPARE(after, before);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCavToRsd)
#include "tst_cav_to_rsd.moc"
