// Text between the record stores and CSV files.

#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;

// Checks the small conversions that text goes through between the stores and CSV files. The first
// four pairs of slots are tables of plain strings; the rest build a little database in a temporary
// folder of their own and look up names, old ids or headings in it, so no test depends on another.
// Several rows pin down a refusal: a value that does not fit has to come back unchanged or give an
// empty text, not an error.
class FieldFormatTest : public QObject {
    Q_OBJECT

private slots:
    void storedTextForm_data();
    void storedTextForm();
    void lineEndings_data();
    void lineEndings();
    void fieldText_data();
    void fieldText();
    void yesNo_data();
    void yesNo();
    void namesFromIds_data();
    void namesFromIds();
    void uniqueOldIds_data();
    void uniqueOldIds();
    void customHeadings();
};

void FieldFormatTest::storedTextForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("out");  // apostrophesShown

    QTest::newRow("backtick") << "`Tis Bob`s" << "'Tis Bob's";
    QTest::newRow("dollar for apostrophe") << "Bob$s" << "Bob's";
    QTest::newRow("trailing dollar") << "Bobs$" << "Bobs'";
    // The first dollar stands before a digit, so the text is taken for one with prices and all its
    // dollars stay, even the one in Sam$s.
    QTest::newRow("price keeps dollars") << "$50 and Sam$s" << "$50 and Sam$s";
    // Here the first dollar stands between letters, and that settles it for the rest: the price
    // loses its dollar too.
    QTest::newRow("first dollar decides") << "Sam$s $50" << "Sam's '50";
    QTest::newRow("no dollar") << "plain `x`" << "plain 'x'";
}

void FieldFormatTest::storedTextForm()
{
    QFETCH(QString, stored);
    QFETCH(QString, out);
    QCOMPARE(apostrophesShown(stored), out);
    // Text without backticks or dollars comes back from apostrophesStored unchanged.
    const QString text = QStringLiteral("O'Neil's 'Tis");
    QCOMPARE(apostrophesStored(text), QStringLiteral("O`Neil`s `Tis"));
    QCOMPARE(apostrophesShown(apostrophesStored(text)), text);
}

void FieldFormatTest::lineEndings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flattened");

    QTest::newRow("CR LF") << "a\r\nb" << "a - b";
    QTest::newRow("lone LF") << "a\nb" << "a - b";
    QTest::newRow("lone CR") << "a\rb" << "a - b";
    // CR LF counts as one break and the LF after it as another, so two separators of three
    // characters stand side by side; the closing CR gives one more at the end.
    QTest::newRow("mixed") << "a\r\n\nb\r" << "a -  - b - ";
}

void FieldFormatTest::lineEndings()
{
    QFETCH(QString, text);
    QFETCH(QString, flattened);
    QCOMPARE(flattenLineBreaks(text), flattened);
}

void FieldFormatTest::fieldText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << QString() << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("surname, first name") << "Smith, Ann" << "Smith  Ann";
    QTest::newRow("two lines of notes") << "line one\r\nline two" << "line one - line two";
    QTest::newRow("lone LF flattened") << "one\ntwo" << "one - two";
    QTest::newRow("midnight") << "2006-07-27 00:00:00" << "2006-07-27";
    // A time of 10:00:00 is dropped just as midnight is, while 14:35:27 below is kept. Only text
    // that reads as a date is shortened: day 00 in the last row is no date.
    QTest::newRow("ten o'clock") << "2006-07-27 10:00:00" << "2006-07-27";
    QTest::newRow("afternoon keeps time") << "2006-07-27 14:35:27" << "2006-07-27 14:35:27";
    QTest::newRow("date alone") << "2019-03-02" << "2019-03-02";
    QTest::newRow("text with 0:00 stays") << "Fed at 10:00, twice" << "Fed at 10:00  twice";
    QTest::newRow("impossible date stays text") << "1900-01-00 00:00:00" << "1900-01-00 00:00:00";
}

void FieldFormatTest::fieldText()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The namespace is spelled out because the slot of the same name hides the function inside
    // this class.
    const QString result = pedimora::fieldText(value);
    QCOMPARE(result, expected);
    // QCOMPARE takes a null and an empty QString as equal, so the null row needs this check of its
    // own.
    QVERIFY(!result.isNull());
}

// The two readings differ: getBooleanString accepts -1, even after a space, and the word True,
// while findYesNoValue looks for a minus as the first character. Hence a lone minus is True only
// for the second and the word True only for the first.
void FieldFormatTest::yesNo_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("boolean");    // getBooleanString
    QTest::addColumn<QString>("firstMinus"); // findYesNoValue

    QTest::newRow("-1") << "-1" << "True" << "True";
    QTest::newRow("True") << "True" << "True" << "False";
    QTest::newRow("0") << "0" << "False" << "False";
    QTest::newRow("1") << "1" << "False" << "False";
    QTest::newRow("empty") << "" << "False" << "False";
    QTest::newRow("lone minus") << "-" << "False" << "True";
    QTest::newRow("space then -1") << " -1" << "True" << "False";
}

void FieldFormatTest::yesNo()
{
    QFETCH(QString, value);
    QFETCH(QString, boolean);
    QFETCH(QString, firstMinus);
    QCOMPARE(getBooleanString(value), boolean);
    QCOMPARE(findYesNoValue(value), firstMinus);
}

void FieldFormatTest::namesFromIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");

    QTest::newRow("existing") << "2" << "Rosie, the `Second`";
    QTest::newRow("empty id") << "" << "";
    QTest::newRow("not a number") << "two" << "";
    QTest::newRow("no such animal") << "99" << "";
    QTest::newRow("zero") << "0" << "";
    QTest::newRow("null name") << "3" << "";
    // The whole text has to be a number. Reading just the leading 1, or pasting the text into a
    // query, could bring back Bo.
    QTest::newRow("injection is just an id") << "1 OR 1=1" << "";
}

void FieldFormatTest::namesFromIds()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString file = dir.filePath("names.cax");
    QVERIFY(test::makeRsdFile(file, "INSERT INTO tree(id, name) VALUES (1, 'Bo');"
                                    "INSERT INTO tree(id, name) VALUES (2, 'Rosie, the `Second`');"
                                    "INSERT INTO tree(id, name) VALUES (3, NULL);")
                .isEmpty());
    sql::Database db;
    QVERIFY(db.open(file, sql::Database::Mode::ReadOnly));
    QCOMPARE(AnimalNames(db).nameFor(id), name);
}

void FieldFormatTest::uniqueOldIds_data()
{
    QTest::addColumn<QString>("table");  // created by hand: rows need not come in id order
    QTest::addColumn<QString>("expected");  // name:uniqueOldId of ids 1 to 4; then whether some oldId is 1
    // A and C share x once spaces are trimmed, and B shares 9 with the row that has no id, so none
    // of the three has a unique old id. D's 1 is unique, and it makes the last field true.
    QTest::newRow("rows out of id order")
        << "CREATE TABLE tree(id integer, name Varchar, oldId Varchar);"
           "INSERT INTO tree VALUES (3, 'C', 'x'), (1, 'A', ' x'), (4, 'D', '1'), (NULL, 'E', '9'), (2, 'B', '9');"
        // " x" reads as "x" in a file, and the animal without an id bears "9".
        << "A:|B:|C:|D:1|true";
    // Trimming serves the comparison only: 10 comes back with its spaces. Empty and NULL old ids
    // both give an empty text.
    QTest::newRow("unique ids") << "CREATE TABLE tree(id integer, name Varchar, oldId Varchar);"
                                   "INSERT INTO tree VALUES (2, 'B', 'b7'), (1, 'A', ' 10 '), (3, 'C', ''), (4, 'D', NULL);"
                                << "A: 10 |B:b7|C:|D:|false";
    // Without the column the lookup still gives names, and ids 3 and 4, which have no row, give
    // empty texts for both.
    QTest::newRow("no oldId column") << "CREATE TABLE tree(id integer, name Varchar);"
                                        "INSERT INTO tree VALUES (2, 'B'), (1, 'A');"
                                     << "A:|B:|:|:|false";
}

void FieldFormatTest::uniqueOldIds()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    sql::Database db;
    QVERIFY(db.open(dir.filePath("ids.cax"), sql::Database::Mode::Create));
    QVERIFY(db.exec(table));
    const AnimalNames animals(db, {}, AnimalNames::Read::NamesAndOldIds);
    QStringList found;
    for (qint64 id = 1; id <= 4; ++id) found << animals.nameFor(id) + ':' + animals.uniqueOldIdFor(id);
    found << (animals.someOldIdIsOne() ? "true" : "false");
    QCOMPARE(found.join('|'), expected);
}

void FieldFormatTest::customHeadings()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("headings.cax");
    // Two settings rows are planted; the heading has to come from the first, so second row must
    // not show up.
    QVERIFY(test::makeRsdFile(file, "INSERT INTO settings(id, CustomName1, CustomName15) VALUES (1, 'Weight, kg', 'Ring`s no');"
                                    "INSERT INTO settings(id, CustomName1) VALUES (2, 'second row');")
                .isEmpty());
    RsdDatabase rsd;
    QVERIFY(rsd.openForReading(file));
    QCOMPARE(rsd.customHeading("CustomField1"), QStringLiteral("Weight, kg"));
    QCOMPARE(rsd.customHeading("CustomField15"), QStringLiteral("Ring`s no"));
    QCOMPARE(rsd.customHeading("CustomField2"), QString(""));
    // A number past the last heading set and, below, a name that is no custom field both give an
    // empty text.
    QCOMPARE(rsd.customHeading("CustomField16"), QString(""));
    QCOMPARE(rsd.customHeading("Colour"), QString(""));

    // No settings row: empty headings, no message.
    const QString bare = dir.filePath("bare.cax");
    QVERIFY(test::makeRsdFile(bare).isEmpty());
    RsdDatabase other;
    QVERIFY(other.openForReading(bare));
    QCOMPARE(other.customHeading("CustomField1"), QString(""));
}

QTEST_GUILESS_MAIN(FieldFormatTest)
#include "tst_field_format.moc"
