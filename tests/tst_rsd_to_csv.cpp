// RSD to CSV, end to end: the whole output file, failures and cancel.

#include "convert/rsd_export_columns.h"
#include "csv/headings.h"
#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

namespace {

// Converts RSD files to CSV through runConverter and compares the bytes written with literal text.
// kHerd and kExpected belong together: one fills three animals and a settings row with awkward
// values, the other is the exact file that must come out, so changing one means changing both. The
// output lies beside the source, with "( tree ).csv" in place of the four-character extension, and
// the tests derive its path that way. Runs that fail or are cancelled are checked for what they
// leave in the folder, the messages and the progress display, as recorded by RecordingInteraction.
const char* const kHerd =
    // Names the import would give to another field (Notes, custom field 7)
    // are written as customfieldN; a name of the same field is kept.
    "INSERT INTO settings(id, CustomName1, CustomName2, CustomName3, CustomName4, CustomName5, CustomName6,"
    "  CustomName8, CustomName15) VALUES (1, 'Weight, kg', 'Ring`s', 'notes', 'CustomField4', '7', '  ',"
    "  'Father ID', 'Last');"
    "INSERT INTO tree(id, name, colour, breed, sex, dob, notes, fatherId, motherId, cage, tag, prefix, suffix,"
    "  callname, customField1, customField2, CustomField15) VALUES"
    " (1, 'Sam`s Boy', 'red', 'Dutch', 'male', '2006-07-27 00:00:00', 'line one' || char(13, 10) || 'line two',"
    "  '', NULL, 'C1', 'T1', 'Px', 'Sx', 'Sammy', '$50', 'Sam$s', 'z'),"
    " (2, 'Daisy, Jr', 'white', 'Rex', 'female', '2019-03-02', 'Fed at 10:00', '1', '3', '', '', '', '', '',"
    "  '3', NULL, NULL),"
    " (3, 'Mum, the first', '', '', 'female', '2006-07-27 14:35:27', 'a' || char(10) || 'b' || char(13) || 'c',"
    "  '0', '77', '', '', '', '', '', '', '', '');"
    // Parents not linked to an animal keep the names stored with it.
    "UPDATE tree SET ps = 'Old \"Rex\"', pd = 'Nan`s' WHERE id = 3;"
    "UPDATE tree SET ps = 'stale', pd = 'stale' WHERE id = 2;"
    // A parent's id is written only when no other animal bears it (" M"
    // reads as "M" in a file).
    "UPDATE tree SET oldId = 'S1', health = 'wormed', dateBought = '2007-01-02 00:00:00', BoughtFrom = 'Ann`s',"
    "  purchasePrice = '12.50' WHERE id = 1;"
    "UPDATE tree SET oldId = 'M' WHERE id = 2;"
    "UPDATE tree SET oldId = ' M' WHERE id = 3;";

// Fields holding a comma, a double quote or a line break are quoted; custom
// fields without a name are headed so the import gives them back to the
// same field.
const char* const kExpected =
    "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHER,MOTHER,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,"
    "HEALTH,DATE BOUGHT,BOUGHT FROM,PURCHASE PRICE,ID,FATHER ID,MOTHER ID,"
    "\"Weight, kg\",Ring`s,customfield3,CustomField4,customfield5,customfield6,customfield7,customfield8,"
    "customfield9,customfield10,customfield11,customfield12,customfield13,customfield14,Last\r\n"
    "Sam's Boy,red,Dutch,male,2006-07-27,\"line one\r\nline two\",,,C1,T1,Px,Sx,Sammy,"
    "wormed,2007-01-02,Ann's,12.50,S1,,1,$50,Sam's,,,,,,,,,,,,,z\r\n"
    "\"Daisy, Jr\",white,Rex,female,2019-03-02,Fed at 10:00,Sam's Boy,\"Mum, the first\",,,,,,"
    ",,,,M,S1,,3,,,,,,,,,,,,,,\r\n"
    "\"Mum, the first\",,,female,2006-07-27 14:35:27,\"a\nb\rc\",\"Old \"\"Rex\"\"\",Nan's,,,,,,"
    ",,,, M,,,,,,,,,,,,,,,,,\r\n";

// The last fifteen headings when the settings give no custom names. The line break ends the
// heading line, so a test can append a data row directly.
const char* const kUnnamedCustomHeadings =
    "customfield1,customfield2,customfield3,customfield4,customfield5,customfield6,customfield7,customfield8,"
    "customfield9,customfield10,customfield11,customfield12,customfield13,customfield14,customfield15\r\n";

}  // namespace

// The tests share dir_, so each takes source names of its own. cancel uses one name for both its
// rows and removes the old CSV first.
class RsdToCsvTest : public QObject {
    Q_OBJECT

private slots:
    void exportsTheWholeFile_data();
    void exportsTheWholeFile();
    void headingsImportAsTheirFields();
    void parentIds_data();
    void parentIds();
    void missingColumnsGiveEmptyFields();
    void emptyTreeGivesTheHeadingOnly();
    void progressEveryFiftyAnimals();
    void badSources_data();
    void badSources();
    void unwritableDestination();
    void cancel_data();
    void cancel();

private:
    // No destination is given: the converter works it out and puts it in the request, and out lets
    // a test read it afterwards.
    ConversionResult run(const QString& source, RecordingInteraction& ui, ConversionRequest* out = nullptr)
    {
        ConversionRequest request;
        request.sourcePath = source;
        const ConversionResult result = runConverter(Converter::RsdToCsv, request, ui);
        if (out) *out = request;
        return result;
    }
    QTemporaryDir dir_;
};

void RsdToCsvTest::exportsTheWholeFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("unencrypted") << QString();
    QTest::newRow("encrypted with the default key") << QStringLiteral("vortumelsa");
}

void RsdToCsvTest::exportsTheWholeFile()
{
    QFETCH(QString, key);
    const QString source = dir_.filePath(key.isEmpty() ? "plain.cax" : "secret.cax");
    // The sqlcipher tool writes both files, so the encrypted one is made by
    // a tool other than ours.
    QString script;
    // The schema statements carry no semicolon of their own, and the tool needs one between them.
    for (const QString& s : rsdSchemaStatements()) script += s + QStringLiteral(";\n");
    // Among the values to follow through: Sam`s Boy is written as Sam's Boy, and 2006-07-27
    // 00:00:00 loses its midnight, while 14:35:27 on the same day is kept.
    QVERIFY(test::runSqlcipher(source, key, script + QString::fromUtf8(kHerd)).isEmpty());
    const QByteArray before = test::readFile(source);

    RecordingInteraction ui;
    ConversionRequest request;
    const ConversionResult result = run(source, ui, &request);
    QVERIFY(result.isSuccess());
    // chopped(4) takes off ".cax", so plain.cax gives "plain( tree ).csv".
    const QString csv = source.chopped(4) + "( tree ).csv";
    QCOMPARE(request.destinationPath, csv);
    // Daisy's parent ids 1 and 3 lead to animals, whose names replace the stored "stale". Mum's 0
    // and 77 lead to none, so her stored names stand. Daisy's MOTHER ID is empty because " M"
    // would read as M, Daisy's own id.
    QCOMPARE(test::readFile(csv), QByteArray(kExpected));
    QCOMPARE(ui.messageTexts(), QStringList{"Operation completed"});
    // Three animals show just the first text of each stage, as the next would come at fifty.
    QCOMPARE(ui.progressTexts, (QStringList{"Reading the names of the animals: 0 of 3", "Writing animals: 0 of 3"}));
    QVERIFY(!ui.progressOpen);
    QCOMPARE(test::readFile(source), before);

    // A second run replaces the file after a question.
    QVERIFY(ui.questions.isEmpty());
    // The first run found no file and asked nothing, so the single question counted below belongs
    // to the second run.
    ui.answers[Question::Overwrite] = true;
    QVERIFY(run(source, ui).isSuccess());
    QCOMPARE(test::readFile(csv), QByteArray(kExpected));
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions[0].key, Question::Overwrite);
}

void RsdToCsvTest::headingsImportAsTheirFields()
{
    using F = ImportField;
    // The fields stand in the order of kRsdExportColumns. A column added there needs its field at
    // the same place here: one too few leaves the last entry zero-initialised, one too many does
    // not compile.
    const std::array<ImportField, kRsdExportColumns.size()> fields{
        F::Name,     F::Colour, F::Breed,  F::Sex,      F::Dob,    F::Notes,      F::FatherName,
        F::MotherName, F::Cage,   F::Tag,    F::Prefix,   F::Suffix, F::CallName,   F::Health,
        F::DateBought, F::BoughtFrom, F::PurchasePrice, F::OldId, F::FatherId, F::MotherId};
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString heading = QString::fromLatin1(kRsdExportColumns[i].heading);
        // The pointer is null for a heading the import does not know, so it is checked before the
        // field is read.
        const HeadingGroup* group = listedGroup(ImportTarget::Rsd, heading);
        QVERIFY2(group, qPrintable(heading));
        QVERIFY2(group->field == fields[i], qPrintable(heading));
    }
}

void RsdToCsvTest::parentIds_data()
{
    QTest::addColumn<QString>("animals");  // rows of tree(id, name, oldId, fatherId, motherId)
    // FATHER ID is not the stored fatherId, which is a row id, but the oldId of that animal. In
    // the first row B's fatherId 1 leads to A, whose oldId is 10, so 10 is written. The empty
    // motherId gives an empty field, unlike NULL.
    QTest::addColumn<QStringList>("expected");  // ID|FATHER ID|MOTHER ID of each animal
    // NULL is the parent id "1" read as no parent: written back as "1"
    // where no animal bears that id, so the import reads it the same way.
    QTest::newRow("no parent as 1") << "(1, 'A', '10', NULL, NULL), (2, 'B', '11', '1', '')"
                                    << QStringList{"10|1|1", "11|10|"};
    // Here a written 1 would name animal A, so parents that are NULL are left empty. B's father
    // really is A, and so B gets the 1.
    QTest::newRow("an animal's id is 1") << "(1, 'A', '1', NULL, NULL), (2, 'B', '11', '1', NULL)"
                                         << QStringList{"1||", "11|1|"};
    // A shared id, no id, an animal that is not there: the name is all.
    QTest::newRow("ids that name no one animal")
        << "(1, 'A', '7', '', ''), (2, 'B', '7', '', ''), (3, 'C', '', '', ''), (4, 'D', '8', '1', '3'),"
           " (5, 'E', '9', '3', '99'), (6, 'F', '', '4', ' 4')"
        << QStringList{"7||", "7||", "||", "8||", "9||", "|8|8"};
}

void RsdToCsvTest::parentIds()
{
    QFETCH(QString, animals);
    QFETCH(QStringList, expected);
    const QString source = dir_.filePath(QStringLiteral("ids-%1.cax").arg(QTest::currentDataTag()).replace(' ', '-'));
    // In the last row D's parents give nothing: A shares the id 7 with B, and C has none. F's "4"
    // and " 4" both lead to D, so the space does not matter and 8 is written twice.
    QVERIFY(test::makeRsdFile(source, "INSERT INTO tree(id, name, oldId, fatherId, motherId) VALUES " + animals + ";")
                .isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(source, ui).isSuccess());
    // Splitting on line feeds and commas works because these animals hold no commas, quotes or
    // line breaks and no custom names are set.
    const QList<QByteArray> lines = test::readFile(source.chopped(4) + "( tree ).csv").split('\n');
    const QList<QByteArray> headings = lines[0].trimmed().split(',');
    QStringList ids;
    // The file ends in a line break, so the last piece is empty and ends the loop.
    for (qsizetype i = 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        // chopped(1) removes the carriage return that splitting on the line feed leaves behind.
        const QList<QByteArray> fields = lines[i].chopped(1).split(',');
        QStringList three;
        // The fields are found by heading, so the check does not depend on where the columns
        // stand.
        for (const char* heading : {"ID", "FATHER ID", "MOTHER ID"})
            three << QString::fromUtf8(fields.value(headings.indexOf(heading)));
        ids << three.join('|');
    }
    QCOMPARE(ids, expected);
}

void RsdToCsvTest::missingColumnsGiveEmptyFields()
{
    const QString source = dir_.filePath("narrow.rsd");
    sql::Database db;
    QVERIFY(db.open(source, sql::Database::Mode::Create));
    // A tree with three columns and no settings table: the absent columns become empty fields and
    // the custom fields get their numbered headings.
    QVERIFY(db.exec("CREATE TABLE tree(id integer PRIMARY KEY, name Varchar, sex Varchar);"
                    "INSERT INTO tree VALUES (1, 'Bo', 'male');"));
    // Closed before the run, so the converter meets a finished file that nothing else holds open.
    db.close();
    RecordingInteraction ui;
    QVERIFY(run(source, ui).isSuccess());
    QCOMPARE(test::readFile(dir_.filePath("narrow( tree ).csv")),
             QByteArray("NAME,COLOR,BREED,SEX,DOB,NOTES,FATHER,MOTHER,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,"
                        "HEALTH,DATE BOUGHT,BOUGHT FROM,PURCHASE PRICE,ID,FATHER ID,MOTHER ID,") +
                 kUnnamedCustomHeadings +
                 QByteArray("Bo,,,male,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"));
}

void RsdToCsvTest::emptyTreeGivesTheHeadingOnly()
{
    const QString source = dir_.filePath("empty.cax");
    QVERIFY(test::makeRsdFile(source).isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(source, ui).isSuccess());
    QCOMPARE(test::readFile(dir_.filePath("empty( tree ).csv")),
             QByteArray("NAME,COLOR,BREED,SEX,DOB,NOTES,FATHER,MOTHER,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,"
                        "HEALTH,DATE BOUGHT,BOUGHT FROM,PURCHASE PRICE,ID,FATHER ID,MOTHER ID,") +
                 kUnnamedCustomHeadings);
    // With no animals there is nothing to count, so neither stage shows a text, though the file is
    // still written.
    QVERIFY(ui.progressTexts.isEmpty());
}

void RsdToCsvTest::progressEveryFiftyAnimals()
{
    const QString source = dir_.filePath("hundred.cax");
    // 120 animals are enough for a third text in each stage, at 100, and leave a rest of 20 that
    // brings no further one.
    QVERIFY(test::makeRsdFile(source, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
                                      " INSERT INTO tree(id, name) SELECT i, 'A' || i FROM n;")
                .isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(source, ui).isSuccess());
    QCOMPARE(ui.progressTexts, (QStringList{"Reading the names of the animals: 0 of 120",
                                            "Reading the names of the animals: 50 of 120",
                                            "Reading the names of the animals: 100 of 120",
                                            "Writing animals: 0 of 120", "Writing animals: 50 of 120",
                                            "Writing animals: 100 of 120"}));
    // The bar ends full: the whole run is done.
    QCOMPARE(ui.progressValue, 1000);
    QCOMPARE(ui.progressMaximum, 1000);
    // One yield point per animal as the names are read, one per line.
    QCOMPARE(ui.yields, 240);
}

void RsdToCsvTest::badSources_data()
{
    // other-key, huge and no-names are markers as well, and each picks a branch in badSources.
    // Other content is written to the file as it stands.
    QTest::addColumn<QByteArray>("content");  // "-" : no file at all; "schema-only": a database without tree
    QTest::addColumn<QString>("message");

    // %1 is the source path, which badSources builds and fills in.
    const QString notOurs = QStringLiteral("Cannot open database.\r\n%1\r\nEither it is not an RSD database, or it is "
                                           "encrypted with a key or cipher other than the settings rsdEncryptionKey "
                                           "and rsdCipher give.");
    QTest::newRow("missing file") << QByteArray("-") << "Cannot open database.\r\n%1\r\nThe file does not exist.";
    QTest::newRow("text file") << QByteArray("NAME,SEX\r\n") << notOurs;
    // SQLite takes a zero-byte file for an empty database, so the open succeeds and the run fails
    // one step later, on the table.
    QTest::newRow("zero bytes") << QByteArray() << "This file is not an RSD database: it has no table \"tree\".";
    QTest::newRow("no tree table") << QByteArray("schema-only") << "This file is not an RSD database: it has no table \"tree\".";
    QTest::newRow("other key") << QByteArray("other-key") << notOurs;
    // A crafted file whose one value would take gigabytes is refused by
    // the length limit instead of exhausting memory.
    QTest::newRow("a value of 300 million characters")
        << QByteArray("huge")
        << "The animals could not be read from this database.\r\n\r\nA value or record in it is larger than 64 MB, "
           "the most the converter reads.";
    // A tree without the animals' names would export blank records.
    QTest::newRow("tree without names") << QByteArray("no-names")
                                        << "This file is not an RSD database the converter can read: its table "
                                           "\"tree\" has no column \"name\" for the animals' names. Its columns: id, "
                                           "colour.";
}

void RsdToCsvTest::badSources()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString source = dir_.filePath(QStringLiteral("bad-%1.cax").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (content == "schema-only") {
        // Local to its branch, so the connection is closed before the bytes are read and the
        // converter starts.
        sql::Database db;
        QVERIFY(db.open(source, sql::Database::Mode::Create));
        QVERIFY(db.exec("CREATE TABLE animals(id integer)"));
    } else if (content == "huge") {
        sql::Database db;
        QVERIFY(db.open(source, sql::Database::Mode::Create));
        // Made as another program would, without the converter's limit.
        sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, 1000000000);
        // A generated column is virtual unless declared STORED: the 300 million characters are
        // made when the row is read, and the file stays small.
        QVERIFY(db.exec("CREATE TABLE tree(id integer PRIMARY KEY, name Varchar, "
                        "Notes Varchar GENERATED ALWAYS AS (printf('%.*c', 300000000, 'x')))"));
        QVERIFY(db.exec("INSERT INTO tree(id, name) VALUES (1, 'Bo')"));
    } else if (content == "no-names") {
        sql::Database db;
        QVERIFY(db.open(source, sql::Database::Mode::Create));
        QVERIFY(db.exec("CREATE TABLE tree(id integer PRIMARY KEY, colour Varchar); INSERT INTO tree VALUES (1, 'red')"));
    } else if (content == "other-key") {
        // The tool encrypts with a key that differs from the default, so what is wrong is the key
        // and not the format.
        QVERIFY(test::runSqlcipher(source, "not ours", "CREATE TABLE tree(id integer);").isEmpty());
    } else if (content != "-") {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QByteArray before = test::readFile(source);
    RecordingInteraction ui;
    const ConversionResult result = run(source, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    // arg() is called just for texts that hold %1, since Qt warns when there is no place to fill.
    QCOMPARE(ui.messageTexts(), QStringList{message.contains("%1") ? message.arg(source) : message});
    // A source that cannot be read must not leave a CSV behind, not even one with the heading
    // alone.
    QVERIFY(!QFile::exists(source.chopped(4) + "( tree ).csv"));
    // The run must not create the source either, which matters for the "missing file" row.
    QCOMPARE(QFile::exists(source), content != "-");
    QCOMPARE(test::readFile(source), before);
    QVERIFY(!ui.progressOpen);
}

void RsdToCsvTest::unwritableDestination()
{
    const QString source = dir_.filePath("blocked.cax");
    QVERIFY(test::makeRsdFile(source, "INSERT INTO tree(id, name) VALUES (1, 'Bo');").isEmpty());
    // A folder where the file should go cannot be opened as a file, even by root.
    QVERIFY(QDir().mkpath(dir_.filePath("blocked( tree ).csv")));
    RecordingInteraction ui;
    // The folder counts as something already there, so the run needs a Yes to go on and reach the
    // failing write.
    ui.answers[Question::Overwrite] = true;
    QCOMPARE(run(source, ui).status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messageTexts().size(), 1);
    // The text after the colon is the system's reason and is left open.
    QVERIFY2(ui.messageTexts()[0].startsWith("The new file " + dir_.filePath("blocked( tree ).csv") + " could not be written: "),
             qPrintable(ui.messageTexts()[0]));
    QVERIFY(QFileInfo(dir_.filePath("blocked( tree ).csv")).isDir());
    // Nothing with pedimora-partial in its name may remain after the failure. Hidden files are
    // listed too, as such a name can begin with a dot.
    QCOMPARE(QDir(dir_.path()).entryList({"*pedimora-partial*"}, QDir::Files | QDir::Hidden), QStringList{});
}

void RsdToCsvTest::cancel_data()
{
    QTest::addColumn<bool>("deleteAnswer");
    QTest::newRow("delete") << true;
    QTest::newRow("keep") << false;
}

void RsdToCsvTest::cancel()
{
    QFETCH(bool, deleteAnswer);
    const QString source = dir_.filePath("cancel.cax");
    QVERIFY(test::makeRsdFile(source, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
                                      " INSERT INTO tree(id, name) SELECT i, 'A' || i FROM n;")
                .isEmpty());
    const QString csv = dir_.filePath("cancel( tree ).csv");
    // A CSV kept by an earlier row would bring up the overwrite question and spoil the count of
    // one question below.
    QFile::remove(csv);
    RecordingInteraction ui;
    ui.cancelAtYield = 10 + 3;  // the ten names read, then the third line
    ui.answers[Question::DeleteIncomplete] = deleteAnswer;
    ConversionRequest request;
    const ConversionResult result = run(source, ui, &request);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QCOMPARE(result.incompleteDeleted, deleteAnswer);
    // The run stops at the yield point that cancelled it, so the count goes no further than 13.
    QCOMPARE(ui.yields, 13);
    QVERIFY(!ui.messageTexts().contains("Operation completed"));
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions[0].key, Question::DeleteIncomplete);
    // The answer decides: Yes removes the unfinished file, No leaves it in place under its final
    // name.
    QCOMPARE(QFile::exists(csv), !deleteAnswer);
    if (!deleteAnswer) {
        // Nothing after the cancel reached the file: at most the heading.
        QVERIFY(!test::readFile(csv).contains("A4"));
    }
    // The cancelled run must have closed its connection to the source.
    QCOMPARE(sql::Database::openCount(), 0);
    QVERIFY(!ui.progressOpen);
}

QTEST_GUILESS_MAIN(RsdToCsvTest)
#include "tst_rsd_to_csv.moc"
