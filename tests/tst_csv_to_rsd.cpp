// CSV to RSD end to end: the rows and settings of the new database, the
// questions and messages a person sees, bad input, and cancel.

#include "convert/csv_check.h"
#include "convert/csv_to_rsd.h"
#include "convert/rsd_to_csv.h"
#include "csv/findings.h"
#include "dispatch/dispatch.h"
#include "domain/finding_messages.h"
#include "domain/pedigree.h"
#include "file_bytes.h"
#include "pedigree_steps.h"
#include "recording_interaction.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;
using pedimora::test::RecordingInteraction;

// QTest::addColumn and QFETCH carry values in a QVariant, so the date order must be known to Qt's
// meta-type system. The macro specialises a Qt template and has to stand at global scope, outside
// namespaces.
Q_DECLARE_METATYPE(pedimora::DateOrder)

namespace {

// Gives a null pointer when the file cannot be opened, so a caller must test the result before it
// builds a statement on it. Each call makes a new connection.
std::shared_ptr<sql::Database> openDb(const QString& path)
{
    auto db = std::make_shared<sql::Database>();
    if (!db->open(path, sql::Database::Mode::ReadWrite)) return nullptr;
    return db;
}

// Rows of a query, cells joined by "|", NULL written as NULL.
QStringList rows(const QString& path, const QString& sql)
{
    QStringList out;
    const auto db = openDb(path);
    // The failure comes back as a row of its own. An empty list would compare equal to a query
    // that rightly finds nothing, and a missing database could pass as an empty table.
    if (!db) return {"cannot open"};
    sql::Statement select(db, sql);
    // Any result of step() other than Row ends the loop, so a query that breaks off shows as too
    // few rows in the comparison.
    while (select.step() == sql::Statement::Step::Row) {
        QStringList cells;
        // NULL and the empty string must look different here, because the import stores them for
        // different cases: a father id of "1" that no animal bears becomes NULL, while a father
        // not given becomes "". The price is that a cell holding the text NULL would look the
        // same.
        for (int c = 0; c < select.columnCount(); ++c) cells << (select.isNull(c) ? QString("NULL") : select.text(c));
        out << cells.join('|');
    }
    return out;
}

}  // namespace

// Drives the import with small CSV files and compares the stored rows and the recorded messages
// with exact expectations. Qt Test runs each private slot as a test, and a slot whose name ends in
// _data fills the table of cases for the slot of the same name. Most tests go through convert();
// those that need the dispatch's checks or its cancel procedure call runConverter(). The tests
// share the temporary folder and the file counter but no converted data, so their order does not
// matter.
class TestCsvToRsd : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Counts the requests made so far and numbers their folders. It goes up once for each
    // requestFor() call, so every row of a data table gets a folder of its own too.
    int files_ = 0;

    // The import itself, without the dispatch's checks and cancel
    // procedure, and what the dispatch then says.
    static ConversionResult convert(const ConversionRequest& request, Interaction& ui)
    {
        // A new state for each conversion, so nothing recorded by one run, such as a cancel,
        // reaches the next one in the same test.
        ConversionState state;
        const ConversionResult result = convertCsvToRsd(request, state, ui);
        // Speaks through the same interaction as the import, so messageTexts() holds the import's
        // own messages first and then the outcome. The tests that compare the whole list rely on
        // this order.
        tellOutcome(Converter::CsvToRsd, result, request.settings, ui);
        return result;
    }

    // A CSV file in a folder of its own, and a request that converts it.
    ConversionRequest requestFor(const QByteArray& bytes)
    {
        // The counter is raised before it is used, so the first folder is case1. Separate folders
        // matter because the converted file and "Converter Errors.txt" land beside the source: in
        // a shared folder a second test would meet the overwrite question.
        const QString folder = home_.filePath(QStringLiteral("case%1").arg(++files_));
        QDir().mkpath(folder);
        ConversionRequest request;
        request.sourcePath = folder + "/herd.csv";
        request.destinationPath = folder + "/herd.cax";
        // A fixed day-first locale, so that 2/3/2019 reads as 2 March on every machine, whatever
        // its own settings. Tests about the date order replace it.
        request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        QFile f(request.sourcePath);
        // The file is closed when f goes out of scope at the return, which writes out its buffer,
        // so the converter finds the complete bytes on disk.
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return request;
    }

private slots:
    // Qt Test runs this once before the other slots. If the check on the temporary folder fails
    // here, the remaining tests are skipped.
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Code that looks up the home folder through this variable now finds the temporary one, so
        // a test run leaves the files of the person running it alone.
        qputenv("HOME", home_.path().toUtf8());
    }

    void twoAnimals()
    {
        ConversionRequest request = requestFor("name,sex,dob\r\nMax,Buck,2/3/2019\r\nBella,doe,2019-04-05\r\n");
        RecordingInteraction ui;
        // Goes through the whole dispatch, unlike convert(), so its checks before the import are
        // covered as well. The single message expected below shows that the dispatch tells the
        // outcome itself.
        const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
        QVERIFY(result.isSuccess());
        QCOMPARE(ui.messageTexts(), QStringList{"Operation completed"});
        QVERIFY(ui.questions.isEmpty());
        QVERIFY(ui.progressTexts.filter("records").isEmpty());
        QCOMPARE(result.newFile, request.destinationPath);
        // Words such as "Buck" and "doe" become male and female, and both ways of writing a date
        // end up in ISO form. Fields the file does not have are stored as empty strings, not NULL,
        // which is why the cells after the date are blank.
        QCOMPARE(rows(request.destinationPath, "SELECT id, name, sex, dob, oldId, fatherId, ps, breed FROM tree"),
                 (QStringList{"1|Max|male|2019-03-02||||", "2|Bella|female|2019-04-05||||"}));
        // A database without custom headings has one settings row, with CustomName1 left NULL.
        // Here, unlike in the tree table, an unused text is NULL and not an empty string.
        QCOMPARE(rows(request.destinationPath, "SELECT id, Version, CustomName1 FROM settings"),
                 QStringList{"1|20402|NULL"});
        QCOMPARE(rows(request.destinationPath, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
                 QStringList{"19"});
    }

    // Puts a value under each heading to pin where it lands. An apostrophe becomes a backtick in
    // most texts, as in O`Brien, but tag and cage keep it (T'1, C'3). An empty sex is stored as
    // "undefined". The second row fathers itself on the first by file id 7, which becomes database
    // id 1, and takes over that animal's name as ps.
    void everyField()
    {
        const QByteArray csv =
            "Name,Colour,Breed,Sex,DOB,ID,SireId,DamId,Sire,Dam,Tag,Prefix,Suffix,Call Name,Health,Cage,Notes,"
            "Seller,Date Bought,Price,Eye Colour,customfield3\r\n"
            "O'Brien,Red's,Rex's,f,31/12/2020,7,1,01,,,T'1,Ch,CD,Obi,Vet's,C'3,N's,Joe's,1/2/2021,$5,Blue's,z\r\n"
            "Plain,,,,soon,8,7,,,,,,,,,,,,,,,\r\n";
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        // "soon" is no date: stored empty, named, and the run ends in 1.
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        // Of the three things the summary names, only the unreadable date counts as left out. The
        // unlinked mother id and the female father are information and do not add to the number.
        QCOMPARE(result.leftOut(), 1);
        // "01" is no animal's id ("1" would be read as no parent): kept as the mother's name.
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed", "1 date(s) of birth could not be read as dates and were left "
                                                     "empty:\r\nrow 3 (Plain): \"soon\"\r\n\r\n"
                                                     "1 parent id(s) are no animal's id in the file and were not linked; "
                                                     "each was kept as the parent's name where the file gave none:\r\n"
                                                     "row 2 (O`Brien): mother id \"01\" is no animal's id in the file"
                                                     "\r\n\r\n1 father(s) are recorded female:\r\n"
                                                     "row 3 (Plain): father row 2 (O`Brien) is recorded female"}));
        QCOMPARE(rows(request.destinationPath,
                      "SELECT name, colour, breed, sex, dob, oldId, fatherId, motherId, ps, pd, tag, prefix, suffix, "
                      "callname, health, cage, notes, BoughtFrom, DateBought, purchasePrice, customField1, "
                      "customField2, customField3, customfield4, CustomField15 FROM tree ORDER BY id"),
                 (QStringList{"O`Brien|Red`s|Rex`s|female|2020-12-31|7|NULL|||01|T'1|Ch|CD|Obi|Vet`s|C'3|N`s|Joe`s|"
                              "2021-02-01|$5|Blue`s||z||",
                              "Plain|||undefined||8|1||O`Brien||||||||||||||||"}));
        // The unknown heading "Eye Colour" takes the first custom slot and gives it its name.
        // "customfield3" names its slot directly, so its value goes to slot 3 and slot 2 stays
        // unnamed.
        QCOMPARE(rows(request.destinationPath, "SELECT CustomName1, CustomName2, Version FROM settings"),
                 QStringList{"Eye Colour|NULL|20402"});
        // Text and integer 7 read the same through rows(), so the stored type is asked for by
        // itself.
        QCOMPARE(rows(request.destinationPath, "SELECT typeof(oldId) FROM tree WHERE id = 1"), QStringList{"integer"});
    }

    void recordProgressEveryTwentieth()
    {
        QByteArray csv = "name,sex\r\n";
        for (int i = 1; i <= 45; ++i) csv += "A" + QByteArray::number(i) + ",m\r\n";
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());
        // With 45 animals there are texts at 20 and 40 and none at the end, since 45 is no
        // multiple of 20. The filter leaves out the texts of the other steps.
        QCOMPARE(ui.progressTexts.filter("Checking the animals"),
                 (QStringList{"Checking the animals: 20 of 45", "Checking the animals: 40 of 45"}));
        QVERIFY(!ui.progressOpen);
        // Count and highest id together show that the ids run from 1 to 45 without a gap. Links
        // store these ids, so a gap would make the parent of a later animal the wrong one.
        QCOMPARE(rows(request.destinationPath, "SELECT count(*), max(id) FROM tree"), QStringList{"45|45"});
    }

    // Empty rows are skipped wherever they stand; a row with a value but no
    // name is an animal without a name, counted after completion.
    void emptyRowsSkippedNamelessCounted()
    {
        // File rows and database ids drift apart here. The animal without a name stands in row 8,
        // counting the heading line and the empty rows, yet gets id 3, since ids are given only to
        // stored animals. The row ",," has one separator too many for two headings but is empty,
        // so it is skipped and not reported as an error.
        ConversionRequest request = requestFor("name,sex\r\nA,m\r\n\r\nB,f\r\n,,\r\n\r\n\r\n,m\r\nC,f\r\n,\r\n");
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());
        QCOMPARE(rows(request.destinationPath, "SELECT id, name, sex FROM tree"),
                 (QStringList{"1|A|male", "2|B|female", "3||male", "4|C|female"}));
        QCOMPARE(ui.messageTexts(), (QStringList{"Operation completed",
                                                 "1 record(s) have no name and were imported without one:\r\nrow 8"}));
    }

    // After completion the person learns what was not carried over as it
    // stood: unreadable dates (exit 1), names linked by a part of a name or
    // not at all (information only).
    void summaryAfterCompletion()
    {
        // "Max" must link to the exact name in id 2 although Maxine, id 1, stands earlier and
        // contains it, so exact matches come before parts. "Pipdor" begins only at the second
        // "pip" of "O'Pippipdor", so a search that gave up after the first false start would miss
        // it. The time of day in Max's date is dropped, and 31 February is refused, not moved into
        // March.
        ConversionRequest request = requestFor("name,sex,sire,dob\r\n"
                                         "Maxine,f,,\r\n"
                                         "Max,m,,2019-12-31 00:00:00\r\n"
                                         "Pup,m,Max,31-Dec-2019\r\n"
                                         "Kit,f,Pipdor,31/02/2019\r\n"
                                         "Dot,f,Xena,\r\n"
                                         "O'Pippipdor,m,,\r\n");
        RecordingInteraction ui;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        // The unreadable date is the one thing counted. The name linked by a part and the name not
        // linked at all are told without adding to it.
        QCOMPARE(result.leftOut(), 1);
        QCOMPARE(rows(request.destinationPath, "SELECT id, fatherId, dob FROM tree"),
                 (QStringList{"1||", "2||2019-12-31", "3|2|2019-12-31", "4|6|", "5||", "6||"}));
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed",
                              "1 date(s) of birth could not be read as dates and were left empty:\r\n"
                              "row 5 (Kit): \"31/02/2019\"\r\n\r\n"
                              "1 parent name(s) matched no animal exactly and were linked to an animal whose name "
                              "contains them:\r\nrow 5 (Kit): \"Pipdor\" linked to \"O`Pippipdor\"\r\n\r\n"
                              "1 parent name(s) matched no animal and were not linked:\r\nrow 6 (Dot): \"Xena\""}));
    }

    // Each date column is read in the order its own values show (the
    // locale's where they leave it open) or in the order the person chose;
    // dates bought as strictly as dates of birth, and a cell that says
    // there is no date is empty without being named.
    void datesInTheOrderOfTheirColumn_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<DateOrder>("choice");
        QTest::addColumn<QStringList>("dates");  // name|dob|dateBought
        QTest::addColumn<QString>("summary");    // after "Operation completed"
        const QLocale dayFirst(QLocale::English, QLocale::UnitedKingdom);
        const QLocale monthFirst(QLocale::English, QLocale::UnitedStates);
        // The last part of 12/31 can only be a day, so one such value settles its whole column as
        // month first. In the dob column it comes after 02/04/2012, which shows that the column is
        // looked at as a whole before its first date is read as 4 February.
        const QByteArray monthFirstFile = "name,dob,date bought\r\nA,02/04/2012,12/31/2019\r\nB,12/31/2011,1/2/2020\r\n";
        const QStringList monthFirstDates{"A|2012-02-04|2019-12-31", "B|2011-12-31|2020-01-02"};
        QTest::newRow("month-first file, day-first locale")
            << monthFirstFile << dayFirst << DateOrder::FromValues << monthFirstDates << QString();
        QTest::newRow("month-first file, month-first locale")
            << monthFirstFile << monthFirst << DateOrder::FromValues << monthFirstDates << QString();
        // Here 31/12/2011 settles the column as day first against the locale, and 02/04/2012
        // becomes 2 April.
        QTest::newRow("day-first file, month-first locale")
            << QByteArray("name,dob\r\nA,02/04/2012\r\nB,31/12/2011\r\n") << monthFirst << DateOrder::FromValues
            << QStringList{"A|2012-04-02|", "B|2011-12-31|"} << QString();
        // The two columns disagree: dob is month first because of 12/31/2011, and date bought is
        // day first because of 31/12/2019, so 1/2/2020 is 1 February. An order carried over from
        // one column to the other would give wrong dates without any message.
        QTest::newRow("each column its own order")
            << QByteArray("name,dob,date bought\r\nA,02/04/2012,31/12/2019\r\nB,12/31/2011,1/2/2020\r\n")
            << dayFirst << DateOrder::FromValues << QStringList{"A|2012-02-04|2019-12-31", "B|2011-12-31|2020-02-01"}
            << QString();
        // An order the person chose wins over what the values show. Dates that do not fit it, such
        // as 12/31/2011 read as day first, are left empty and named instead of being read the
        // other way round, and each column gets its own group in the summary.
        QTest::newRow("the person's order")
            << monthFirstFile << monthFirst << DateOrder::DayMonthYear << QStringList{"A|2012-04-02|", "B||2020-02-01"}
            << "1 date(s) of birth could not be read as dates and were left empty:\r\nrow 3 (B): \"12/31/2011\"\r\n\r\n"
               "1 date(s) bought could not be read as dates and were left empty:\r\nrow 2 (A): \"12/31/2019\"";
        // NA, "?", unknown and N/A say that there is no date, so they are stored empty and not
        // counted. Text that looks like a date but is none, such as month 13, is counted.
        QTest::newRow("strict dates bought, markers empty")
            << QByteArray("name,dob,date bought\r\nA,NA,2019-13-45\r\nB,?,1999-1x-xx\r\nC,unknown,N/A\r\n")
            << dayFirst << DateOrder::FromValues << QStringList{"A||", "B||", "C||"}
            << "2 date(s) bought could not be read as dates and were left empty:\r\n"
               "row 2 (A): \"2019-13-45\"\r\nrow 3 (B): \"1999-1x-xx\"";
    }
    void datesInTheOrderOfTheirColumn()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QLocale, locale);
        QFETCH(DateOrder, choice);
        QFETCH(QStringList, dates);
        QFETCH(QString, summary);
        ConversionRequest request = requestFor(csv);
        request.locale = locale;
        request.csv.dateOrder = choice;
        RecordingInteraction ui;
        ui.answers[Question::MissingSex] = true;  // the sexes do not matter here
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        // The run counts as a success exactly when nothing had to be left out, so an empty
        // expected summary stands for both.
        QCOMPARE(result.isSuccess(), summary.isEmpty());
        // Each date named in the summary starts a new line with "row ", so counting these
        // beginnings gives the expected number: two for the person's order, one from each group.
        QCOMPARE(result.leftOut(), summary.count(QStringLiteral("\r\nrow ")));
        QStringList messages{"Operation completed"};
        if (!summary.isEmpty()) messages << summary;
        QCOMPARE(ui.messageTexts(), messages);
        QCOMPARE(rows(request.destinationPath, "SELECT name, dob, DateBought FROM tree ORDER BY id"), dates);
    }

    // No to "Invalid file" and to "Error Report" goes on: records with
    // another number of fields than the headings are left out, never
    // stored shifted, and named by row and text; the run ends in 1.
    void goingOnPastLineErrors()
    {
        // The separator is found from the file, and the message later speaks of semicolons
        // accordingly. Against three headings, the third row has four fields and the fourth has
        // one, so both kinds of wrong count are covered.
        ConversionRequest request =
            requestFor("name;sex;dob\r\nA;m;2019-01-02\r\nInvalid file;Rover;Dog;m\r\nC\r\nD;f;\r\n");
        RecordingInteraction ui;
        ui.answers[Question::InvalidFile] = false;
        ui.answers[Question::ErrorReport] = false;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        QVERIFY(!result.isSuccess());
        // D follows the bad records and must still come in, so leaving records out does not end
        // the reading.
        QCOMPARE(rows(request.destinationPath, "SELECT name FROM tree ORDER BY id"), (QStringList{"A", "D"}));
        QCOMPARE(result.recordsLeftOut.examples, (QStringList{"row 3: Invalid file;Rover;Dog;m", "row 4: C"}));
        // The message gives the error list's full path, built here from the source's folder with
        // the platform's own separators, because the expected text has to match to the letter.
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed",
                              "2 record(s) of the file had a different number of semicolons than the headings row "
                              "and were left out (they are listed in "
                              + QDir::toNativeSeparators(QFileInfo(request.sourcePath).absoluteDir().filePath(
                                  "Converter Errors.txt"))
                              + "):\r\n"
                              "row 3: Invalid file;Rover;Dog;m\r\nrow 4: C"}));
    }

    void overwrite_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No keeps the old file") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    // Converts one file twice with different content. The animal's name, First or Second, then
    // tells which run's database is on disk.
    void overwrite()
    {
        QFETCH(bool, answer);
        ConversionRequest request = requestFor("name,sex\r\nFirst,m\r\n");
        RecordingInteraction first;
        QVERIFY(convert(request, first).isSuccess());
        // The old file's bytes are kept for the No case. Comparing them shows that it was not even
        // opened and rewritten, which a comparison of its rows could not tell.
        const QByteArray before = fileBytes(request.destinationPath);
        QFile csv(request.sourcePath);
        QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
        csv.write("name,sex\r\nSecond,f\r\n");
        // Closing writes the buffered text to disk. Without it the second conversion could read an
        // empty file.
        csv.close();

        RecordingInteraction ui;
        ui.answers[Question::Overwrite] = answer;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].title, QStringLiteral("Overwrite file"));
        QCOMPARE(ui.questions[0].text,
                 QStringLiteral("This file has been converted before. Do you want to overwrite the old converted file?"));
        if (answer) {
            QVERIFY(result.isSuccess());
            QCOMPARE(rows(request.destinationPath, "SELECT name FROM tree"), QStringList{"Second"});
        } else {
            // No ends the run as Failed, not Cancelled, with one message that says what to do and
            // without "Operation completed".
            QCOMPARE(result.status, ConversionResult::Status::Failed);
            QCOMPARE(ui.messageTexts(), QStringList{"Rename or move your old converted file and try again."});
            QCOMPARE(fileBytes(request.destinationPath), before);
        }
    }

    void missingSexColumn_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QByteArray>("alphaId");  // far from the others: ids are not numbered in a run
        QTest::newRow("No: no stamp, no completion") << false << QByteArray("100");
        // The two Yes rows must give the same result. The second id is too large for 32 bits, so
        // ids kept in a narrower number or in a table indexed by id would fail there.
        QTest::newRow("Yes: sexes inferred") << true << QByteArray("100");
        QTest::newRow("Yes, ids far apart") << true << QByteArray("100000000000");
    }
    // Sexes come from use as a parent: Alpha is linked by id and Beta by name, so both become
    // male, and Delta, named as a mother, becomes female. Animals that are nobody's parent stay
    // undefined. Seven animals get database ids 1 to 7 in file order, whatever their own ids are.
    void missingSexColumn()
    {
        QFETCH(bool, answer);
        QFETCH(QByteArray, alphaId);
        // Gamma's file id (2) equals Beta's database id: linking Kid2 to Beta
        // (id 2) must not make Gamma male.
        ConversionRequest request = requestFor(
            "Name,ID,SireId,DamId,Father,Mother\r\n"
            "Alpha," + alphaId + ",,,,\r\n"
            "Beta,1,,,,\r\n"
            "Kid,3," + alphaId + ",,,\r\n"
            "Kid2,4,,,Beta,Delta\r\n"
            "Gamma,2,,,,\r\n"
            "Delta,6,,,,\r\n"
            "Kid3,7,,777,,\r\n");
        RecordingInteraction ui;
        ui.answers[Question::MissingSex] = answer;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].title, QStringLiteral("Missing field"));
        QCOMPARE(ui.questions[0].text,
                 QStringLiteral("The converter cannot find a column for the animal's sex. Do you want to determine the "
                                "sex by whether it has been a father or mother in the past?\r\nClick NO if you have "
                                "called your sex field something else. The converter will exit. Go back to your file "
                                "and fix it.?"));
        if (!answer) {
            // "The converter will exit": no new file.
            QCOMPARE(result.status, ConversionResult::Status::Failed);
            QVERIFY(ui.messages.isEmpty());
            QVERIFY(!QFile::exists(request.destinationPath));
            return;
        }
        // Kid takes father 1 from the file id and Alpha's name with it. Kid2 has names only and
        // finds 2 and 6. For Kid3 the mother id stays empty and "777" goes to pd, so that the
        // value from the file is not lost.
        QCOMPARE(rows(request.destinationPath, "SELECT name, fatherId, motherId, ps, pd FROM tree ORDER BY id"),
                 (QStringList{"Alpha||||", "Beta||||", "Kid|1||Alpha|", "Kid2|2|6|Beta|Delta", "Gamma||||",
                              "Delta||||", "Kid3||||777"}));
        QVERIFY(result.isSuccess());
        // Kid3's mother id names nobody: kept as her name, and said.
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed",
                              "1 parent id(s) are no animal's id in the file and were not linked; each was kept as the "
                              "parent's name where the file gave none:\r\nrow 8 (Kid3): mother id \"777\" is no animal's "
                              "id in the file"}));
        QCOMPARE(rows(request.destinationPath, "SELECT name, sex FROM tree ORDER BY id"),
                 (QStringList{"Alpha|male", "Beta|male", "Kid|undefined", "Kid2|undefined", "Gamma|undefined",
                              "Delta|female", "Kid3|undefined"}));
        QCOMPARE(ui.progressTexts.filter("Finding sexes"), (QStringList{"Finding sexes from offspring: 0 of 7"}));
    }

    // The import links in memory; the result must be what the steps give on
    // the database, run one after the other on the rows as first written.
    // The import's links against a second, plain reading of the rules: a
    // parent id links to the one other animal that bears it (as text); an
    // id that links nowhere keeps the parent's name, or else the id, as ps;
    // a parent given without an id is searched by name (an animal of the
    // parent's sex first, then any, then by a part of a name); texts for
    // "unknown" and "0" are no parent; "1" is no parent unless an animal
    // bears it.
    void linkingMatchesAPlainReadingOfTheRules_data()
    {
        QTest::addColumn<QStringList>("ids");
        // Twelve texts, as many as the random draw below picks from. "3" and "03", or "5" and
        // "5.0", are equal as numbers but must count as different ids, while " 7" in the second
        // list is trimmed and becomes "7". The empty text and "NA" stand for no id.
        QTest::newRow("ids numbered in a run") << QStringList{"1", "2", "3", "03", "5", "5.0", "x9", "10", "11", "", "NA", "7"};
        QTest::newRow("ids far apart, no 1") << QStringList{"0", "-2", "30000000000", "030000000000", "5", "5e0", "x9",
                                                             "99999999999999999999999", "11", "", "?", " 7"};
    }
    void linkingMatchesAPlainReadingOfTheRules()
    {
        QFETCH(QStringList, ids);
        // A fixed seed gives the same herd in each run, so a mismatch can be repeated.
        QRandomGenerator random(7);
        // Pairs such as Max and max, or Zoë and ZOË, test that names are compared without regard
        // to case, also beyond ASCII. "Ch" is a name here and a prefix below, so a search can meet
        // it in both places.
        const QStringList names{"Max", "Bella", "O'Neil", "Rex", "max", "Zoë", "ZOË", "Ch", "Bo", "Kid"};
        const QStringList sexes{"m", "f", ""};
        QByteArray csv = "Name,Prefix,ID,SireId,DamId,Sire,Dam,Sex\r\n";
        QList<QStringList> raw;
        for (int i = 0; i < 200; ++i) {
            // The order of the cells follows the heading line: 0 name, 1 prefix, 2 id, 3 and 4 the
            // parent ids, 5 and 6 the parent names, 7 sex. The rules below use these numbers. No
            // cell holds a comma or a quote, so joining them without quoting gives a valid CSV
            // line.
            QStringList cells;
            cells << names[int(random.bounded(10))] + (random.bounded(2) ? QString::number(random.bounded(30)) : "")
                  << (random.bounded(4) == 0 ? "Ch" : "") << ids[int(random.bounded(12))]
                  << (random.bounded(2) ? ids[int(random.bounded(12))] : "")
                  << (random.bounded(2) ? ids[int(random.bounded(12))] : "")
                  << (random.bounded(3) == 0 ? names[int(random.bounded(10))] : "")
                  << (random.bounded(3) == 0 ? names[int(random.bounded(10))] : (random.bounded(9) ? "" : "Unknown"))
                  << sexes[int(random.bounded(3))];
            raw << cells;
            csv += cells.join(',').toUtf8() + "\r\n";
        }
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());

        // The reading pass trims every field.
        for (QStringList& cells : raw)
            for (QString& cell : cells) cell = cell.trimmed();
        const int n = int(raw.size());
        // Compares ids as text and lists each animal that bears one, since a link needs exactly
        // one bearer. An empty id is borne by nobody; otherwise all animals without an id would
        // count as one another's parents.
        auto bearers = [&](const QString& id) {
            QList<int> rowsWithId;
            for (int j = 0; j < n; ++j)
                if (raw[j][2] == id && !id.isEmpty()) rowsWithId << j;
            return rowsWithId;
        };
        auto isUnknown = [](const QString& text) {
            return QStringList{"na", "n/a", "#n/a", "null", "none", "unknown", "-", "?"}.contains(text.toLower());
        };
        auto folded = [](const QString& text) { return apostrophesStored(text).toCaseFolded(); };
        // The name as searched has the prefix in front, "Ch Max" for example. Trimming removes the
        // leading space where there is no prefix, without which exact matches would fail.
        auto searchText = [&](int j) { return folded((raw[j][1] + " " + raw[j][0]).trimmed()); };
        // Gives the row index of the parent, or -1. The exact passes go by sex: for a father
        // males, then animals without a sex, then females, each in file order. A match may be on
        // the name with or without its prefix. The name must not be empty, because every text
        // contains the empty one and the last loop would then link to the first other animal.
        auto byName = [&](int self, const QString& name, bool father) -> int {
            const QString wanted = folded(name);
            const QString first = father ? "m" : "f", last = father ? "f" : "m";
            for (const QString& sex : {first, QString(""), last})
                for (int j = 0; j < n; ++j)
                    if (j != self && raw[j][7] == sex && (searchText(j) == wanted || folded(raw[j][0]) == wanted)) return j;
            // A part of a name is tried only after all exact passes have failed, and without
            // regard to sex.
            for (int j = 0; j < n; ++j)
                if (j != self && searchText(j).contains(wanted)) return j;
            return -1;
        };
        QStringList expected;
        for (int i = 0; i < n; ++i) {
            // Every generated row has a name, so none is skipped and the database id is the row
            // index plus one.
            QStringList cells{QString::number(i + 1), apostrophesStored(raw[i][0])};
            QStringList parentNames;
            for (const bool father : {true, false}) {
                const QString id = raw[i][father ? 3 : 4], name = raw[i][father ? 5 : 6];
                const bool noName = name.isEmpty() || isUnknown(name);
                const bool noId = id.isEmpty() || isUnknown(id) || (id == "0" && bearers("0").isEmpty());
                // "1" counts as no parent only while no animal bears it. It is kept apart from the
                // other cases because it leaves NULL and not an empty string when no name links
                // either.
                const bool one = id == "1" && bearers("1").isEmpty();
                QString storedId = "", ps = "";
                if (noId || one) {
                    const int j = noName ? -1 : byName(i, name, father);
                    // A name that was searched stays as the file gives it in ps, even when it
                    // linked by a part to an animal called something else.
                    storedId = j >= 0 ? QString::number(j + 1) : one ? "NULL" : "";
                    ps = noName ? "" : apostrophesStored(name);
                } else if (const QList<int> found = bearers(id); found.size() == 1 && found[0] != i) {
                    // A link by id takes the name of the animal found and passes over a different
                    // name in the file. The condition above shuts out an id borne by several
                    // animals and the animal's own id.
                    storedId = QString::number(found[0] + 1);
                    ps = apostrophesStored(raw[found[0]][0]);
                } else {
                    // Reached when the id is unknown, borne by several or the animal's own. No
                    // search by name follows, even if the file gives a name: the name, or else the
                    // id, is just kept as text.
                    ps = noName ? id : apostrophesStored(name);
                }
                cells << storedId;
                parentNames << ps;
            }
            // Both parent ids come before both parent names, as in the SELECT below, which is why
            // the names are collected in a list of their own.
            expected << (cells + parentNames).join('|');
        }
        QCOMPARE(rows(request.destinationPath, "SELECT id, name, fatherId, motherId, ps, pd FROM tree ORDER BY id"), expected);
    }

    // Pedigree shapes of real herd files: what is stored for each animal's
    // parents, what the summary names, whether the run ends in 0, and that
    // the check before converting finds the same.
    void pedigreeShapes_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("parents");  // name|fatherId|motherId|ps|pd
        QTest::addColumn<QString>("said");         // a part of the summary ("" for none)
        QTest::addColumn<bool>("success");
        QTest::newRow("ids link by id where names repeat")
            << QByteArray("Name,ID,SireId,DamId,Sex\r\nKim,10,,,m\r\nKim,11,,,m\r\nLu,12,,,f\r\nKit,13,11,12,f\r\n")
            << QStringList{"Kim||||", "Kim||||", "Lu||||", "Kit|2|3|Kim|Lu"} << QString() << true;
        // The text "2" must not be stored as fatherId, because database id 2 is C, who would then
        // be the father of itself.
        QTest::newRow("an id of no animal is kept as the name, never as an id")
            << QByteArray("Name,ID,SireId,Sex\r\nB,101,,f\r\nC,102,2,m\r\n") << QStringList{"B||||", "C|||2|"}
            << "row 3 (C): father id \"2\" is no animal's id in the file" << true;
        QTest::newRow("the file's name is kept for an id of no animal")
            << QByteArray("Name,ID,SireId,Father,Sex\r\nB,101,,,f\r\nC,102,CTC25,Rex,m\r\n")
            << QStringList{"B||||", "C|||Rex|"} << "row 3 (C): father id \"CTC25\" is no animal's id" << true;
        QTest::newRow("an id of several animals links to none")
            << QByteArray("Name,ID,SireId,Sex\r\nA,5,,m\r\nB,5,,f\r\nC,6,5,m\r\n")
            << QStringList{"A||||", "B||||", "C|||5|"} << "row 4 (C): father id \"5\" is the id of several animals"
            << true;
        QTest::newRow("never its own parent")
            << QByteArray("Name,ID,DamId,Sex\r\nA,7,7,f\r\n") << QStringList{"A||||7"}
            << "row 2 (A): mother id \"7\" is its own id" << true;
        // The two long ids differ in their last digit alone. They do not fit 64 bits, and as
        // floating point numbers they would round to the same value, which would link C to A.
        QTest::newRow("ids past 2^63 compare as text")
            << QByteArray("Name,ID,SireId,Sex\r\nA,99999999999999999999999,,m\r\nB,2,99999999999999999999999,f\r\n"
                          "C,3,99999999999999999999998,f\r\n")
            << QStringList{"A||||", "B|1||A|", "C|||99999999999999999999998|"} << "row 4 (C): father id" << true;
        // An animal may be called NA and keeps that name, but NA in the Sire column means no sire,
        // so B does not link to it.
        QTest::newRow("texts for unknown are no parents and no names")
            << QByteArray("Name,ID,SireId,Sire,Dam,Sex\r\nNA,1,,,,m\r\nB,2,0,NA,#N/A,f\r\nC,3,NULL,,unknown,f\r\n")
            << QStringList{"NA||||", "B||||", "C||||"} << QString() << true;
        QTest::newRow("1 is no parent where no animal has it")
            << QByteArray("Name,ID,SireId,Sex\r\nA,5,,m\r\nB,6,1,f\r\n") << QStringList{"A||||", "B|NULL|||"} << QString()
            << true;
        QTest::newRow("1 links where an animal has it")
            << QByteArray("Name,ID,SireId,Sex\r\nA,1,,m\r\nB,6,1,f\r\n") << QStringList{"A||||", "B|1||A|"} << QString()
            << true;
        // Without a name column the id serves as the name, so the parents' ids appear in ps and pd
        // too.
        QTest::newRow("an id-only research pedigree")
            << QByteArray("id,sire,dam,sex\r\n1,,,m\r\n2,,,f\r\n3,1,2,f\r\n")
            << QStringList{"1||||", "2||||", "3|1|2|1|2"} << QString() << true;
        // The values under Sire and Dam are ids of animals in the file, so the columns are read as
        // ids, and 11 picks the second of two animals called Kim. 99 is then an unknown id, not an
        // unknown name.
        QTest::newRow("ids under the headings Sire and Dam link by id")
            << QByteArray("ID,Name,Sire,Dam,Sex\r\n10,Kim,,,m\r\n11,Kim,,,m\r\n12,Lu,,,f\r\n13,Kit,11,12,f\r\n"
                          "14,Bo,99,12,m\r\n")
            << QStringList{"Kim||||", "Kim||||", "Lu||||", "Kit|2|3|Kim|Lu", "Bo||3|99|Lu"}
            << "row 6 (Bo): father id \"99\" is no animal's id in the file" << true;
        // "10" is the id of A and also the name of the third animal. One such name is enough to
        // keep the column a name column, so B's father is row id 3 and not 1.
        QTest::newRow("a Sire column that names an animal stays a name column")
            << QByteArray("ID,Name,Sire,Sex\r\n10,A,,m\r\n11,B,10,m\r\n12,10,,m\r\n")
            << QStringList{"A||||", "B|3||10|", "10||||"} << QString() << true;
        // The same name gives different animals by role: the male Rex as father and the female Rex
        // as mother. Taking the first match would make row 1 both.
        QTest::newRow("a father's name finds the male of that name")
            << QByteArray("Name,Sex,Father,Mother\r\nRex,f,,\r\nRex,m,,\r\nPup,m,Rex,Rex\r\n")
            << QStringList{"Rex||||", "Rex||||", "Pup|2|1|Rex|Rex"} << QString() << true;
        QTest::newRow("a father recorded female")
            << QByteArray("Name,ID,SireId,Sex\r\nF,1,,f\r\nK,2,1,m\r\n") << QStringList{"F||||", "K|1||F|"}
            << "1 father(s) are recorded female:\r\nrow 3 (K): father row 2 (F) is recorded female" << true;
        QTest::newRow("a mother recorded male, who is also the father")
            << QByteArray("Name,ID,SireId,DamId,Sex\r\nM,1,,,m\r\nK,2,1,1,m\r\n") << QStringList{"M||||", "K|1|1|M|M"}
            << "1 animal(s) have the same animal as father and mother:\r\nrow 3 (K): row 2 (M) is both father and mother"
            << true;
        QTest::newRow("a parent born after its offspring")
            << QByteArray("Name,ID,SireId,Sex,DOB\r\nP,1,,m,2020-05-01\r\nK,2,1,m,2019-01-01\r\n")
            << QStringList{"P||||", "K|1||P|"}
            << "1 parent(s) were born after their offspring:\r\nrow 3 (K), born 2019-01-01: parent row 2 (P) born 2020-05-01"
            << true;
        // A, B and C are all in the loop, yet it counts as one. The links are stored as the file
        // gives them, and of the shapes here this is the one that makes the run unsuccessful.
        QTest::newRow("a loop ends the run in 1")
            << QByteArray("Name,ID,SireId,Sex\r\nA,1,2,m\r\nB,2,3,m\r\nC,3,1,m\r\n")
            << QStringList{"A|2||B|", "B|3||C|", "C|1||A|"} << "1 animal(s) are among their own ancestors, a loop in the pedigree" << false;
    }
    void pedigreeShapes()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, parents);
        QFETCH(QString, said);
        QFETCH(bool, success);
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        ui.answers[Question::MissingSex] = true;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        QCOMPARE(rows(request.destinationPath, "SELECT name, fatherId, motherId, ps, pd FROM tree ORDER BY id"), parents);
        QCOMPARE(result.isSuccess(), success);
        // The first message is "Operation completed" and a summary, if there is one, comes after
        // it. A single message therefore means that there was nothing to tell.
        const QString summary = ui.messageTexts().size() > 1 ? ui.messageTexts().last() : QString();
        QVERIFY2(said.isEmpty() ? summary.isEmpty() : summary.contains(said), qPrintable(summary));
        // The check takes the file and locale of the import but has no part in it. Equal text in
        // the next comparison means that both find the same things and list them in the same
        // order, so a rule changed in one must be changed in the other.
        const CsvCheckReport check = checkCsvFile(request.sourcePath, ImportTarget::Rsd, request.locale);
        QCOMPARE(findingsSummary(check.findings.all()).join(QString()), summary);
        QCOMPARE(check.clean(), success);
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file") << QByteArray() << "The file %1 is empty: there is nothing to convert.";
        QTest::newRow("headings only") << QByteArray("name,sex\r\n")
                                       << "The file has no animals below its heading line: there is nothing to import.";
        QTest::newRow("no name column")
            << QByteArray("animal,sex\r\nMax,m\r\n")
            << "The program cannot determine which column contains the animal name. Open your CSV file and make sure "
               "your first row contains the column headers. Rename the animal name column -   NAME\r\n"
               "The headings found: animal, sex\r\nSee Help for more details.";
        // Bytes from a fixed seed, over the whole range from 0 to 255. What exactly the reader
        // objects to is not pinned: the empty message asks only that a person is told or asked
        // something.
        QByteArray garbage;
        QRandomGenerator random(3);
        for (int i = 0; i < 5000; ++i) garbage += char(random.bounded(256));
        QTest::newRow("binary garbage") << garbage << QString();
    }
    void badInput()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Failed);
        QVERIFY(!ui.messageTexts().contains("Operation completed"));
        // The path goes in only where the text has a place for it, since QString::arg() prints a
        // warning when there is none.
        if (!message.isEmpty())
            QCOMPARE(ui.messageTexts().last(), message.contains("%1") ? message.arg(request.sourcePath) : message);
        else QVERIFY(!ui.messages.isEmpty() || !ui.questions.isEmpty());
        // A failed run must leave the source byte for byte as it was and make no new file, not
        // even an empty one.
        QCOMPARE(fileBytes(request.sourcePath), csv);
        QVERIFY(!QFile::exists(request.destinationPath));
    }

    void aOneMegabyteLine()
    {
        const QByteArray notes(1 << 20, 'x');
        ConversionRequest request = requestFor("name,sex,notes\r\nMax,m," + notes + "\r\n");
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());
        QCOMPARE(rows(request.destinationPath, "SELECT length(notes) FROM tree"), QStringList{"1048576"});
    }

    void fieldAtTheLengthLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored");

        // The message speaks of what one record can hold, so the field stays 4096 bytes below the
        // limit to leave room for the rest of its row.
        QTest::newRow("just under the limit: stored and read back") << sql::kSourceLengthLimit - 4096 << true;
        QTest::newRow("over the limit: left out and named") << sql::kSourceLengthLimit + 1 << false;
    }

    // What the import writes, the export reads back: a field over the one
    // limit is refused when it is written, and the message names the limit.
    void fieldAtTheLengthLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, stored);
        // The short record follows the long one, so it also shows that refusing a record does not
        // stop those after it.
        ConversionRequest request = requestFor("name,sex,notes\r\nMax,m," + QByteArray(size, 'x') + "\r\nBo,f,short\r\n");
        RecordingInteraction ui;
        const ConversionResult imported = convert(request, ui);
        QCOMPARE(imported.status, ConversionResult::Status::Completed);
        QCOMPARE(imported.recordsLeftOut.count, stored ? 0 : 1);
        const QString said = ui.messageTexts().join('\n');
        QCOMPARE(said.contains("Row(s) 2 of the file hold more than 64 MB, the most one record of an RSD database "
                               "can hold"), !stored);
        // Bo's notes, "short", have length 5 in both cases. When Max is left out, Bo is the only
        // row.
        QCOMPARE(rows(request.destinationPath, "SELECT name, length(notes) FROM tree ORDER BY id"),
                 stored ? QStringList({"Max|" + QString::number(size), "Bo|5"}) : QStringList{"Bo|5"});

        ConversionRequest back;
        back.sourcePath = request.destinationPath;
        back.destinationPath = request.destinationPath + ".csv";
        ConversionState state;
        RecordingInteraction exportUi;
        QVERIFY2(convertRsdToCsv(back, state, exportUi).isSuccess(), qPrintable(exportUi.messageTexts().join('\n')));
        // The exported file can be larger than the field only if the whole field is in it. With
        // Max left out it holds little more than Bo's row.
        QCOMPARE(QFileInfo(back.destinationPath).size() > size, stored);
    }

    void otherEncodingsAreStoredAsUtf8()
    {
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        ConversionRequest request = requestFor(utf16.encode(QStringLiteral("Name,Colour\r\nZoë,Crème\r\n")));
        RecordingInteraction ui;
        ui.answers[Question::MissingSex] = true;
        QVERIFY(convert(request, ui).isSuccess());
        // The bytes EB and E8 are ë and è in Latin-1 and do not form valid UTF-8 here, and there
        // is no byte order mark. The import has to notice this and fall back to a single-byte
        // encoding.
        ConversionRequest latin = requestFor("Name,Colour\r\nZo\xEB,Cr\xE8me\r\n");
        QVERIFY(convert(latin, ui).isSuccess());
        // Asks for the name in hex, because decoded text would hide how it is stored: C3AB is ë in
        // UTF-8, after 5A and 6F for "Zo". Both source encodings must give the same bytes.
        for (const QString& path : {request.destinationPath, latin.destinationPath})
            QCOMPARE(rows(path, "SELECT hex(name), colour FROM tree"), QStringList{QStringLiteral("5A6FC3AB|Crème")});
    }

    void destinationCannotBeCreated()
    {
        ConversionRequest request = requestFor("name\r\nMax\r\n");
        // The folders on this path do not exist. The import must report that and not create them.
        request.destinationPath = home_.filePath("no/such/folder/herd.cax");
        RecordingInteraction ui;
        QCOMPARE(convert(request, ui).status, ConversionResult::Status::Failed);
        QCOMPARE(ui.beeps, 1);
        QCOMPARE(ui.messageTexts(), QStringList{"The new file " + request.destinationPath +
                                                " could not be written: The folder does not exist.\r\nThe conversion "
                                                "stopped; no new file was made, and an earlier file of that name is as "
                                                "it was."});
    }

    void destinationIsTheSourceItself()
    {
        ConversionRequest request = requestFor("name\r\nMax\r\n");
        request.destinationPath = request.sourcePath;
        RecordingInteraction ui;
        // Yes to overwriting would let the import replace its own source. As no question is
        // recorded below, the run is refused before that answer is asked for.
        ui.answers[Question::Overwrite] = true;
        QCOMPARE(convert(request, ui).status, ConversionResult::Status::Failed);
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(fileBytes(request.sourcePath), QByteArray("name\r\nMax\r\n"));
    }

    void cancelStopsAndOffersToDelete_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("deleteIt");
        // 30 lines read, then 30 records built, the parent names found (one
        // yield once they are, more while a slow machine waits), 30 links,
        // 30 written.
        QTest::newRow("while reading, keep") << 5 << false;
        QTest::newRow("while building records, delete") << 40 << true;
        QTest::newRow("while finding parent names, delete") << 61 << true;
        QTest::newRow("while linking, keep") << 70 << false;
        QTest::newRow("while writing, delete") << 110 << true;
    }
    void cancelStopsAndOffersToDelete()
    {
        QFETCH(int, cancelAt);
        QFETCH(bool, deleteIt);
        QByteArray csv = "name,sex,father\r\n";
        // 29 animals and the heading line make the 30 lines. Each names A1 as father, so the steps
        // that find names and link have work to do.
        for (int i = 1; i <= 29; ++i) csv += "A" + QByteArray::number(i) + ",m,A1\r\n";
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        ui.cancelAtYield = cancelAt;
        ui.answers[Question::DeleteIncomplete] = deleteIt;
        // Needs runConverter(), because the offer to delete the incomplete file belongs to the
        // dispatch and convert() leaves it out.
        const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Cancelled);
        // The count stops at the yield that cancelled, so no step goes on working afterwards.
        QCOMPARE(ui.yields, cancelAt);
        QVERIFY(!ui.messageTexts().contains("Operation completed"));
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].key, Question::DeleteIncomplete);
        QCOMPARE(result.incompleteDeleted, deleteIt);
        QCOMPARE(QFile::exists(request.destinationPath), !deleteIt);
        // The file exists even when reading was cancelled, so the database and its tables are made
        // before the animals are known. In both cases that keep it the cancel comes before the
        // writing step, hence no rows.
        if (!deleteIt) QCOMPARE(rows(request.destinationPath, "SELECT count(*) FROM tree"), QStringList{"0"});
    }
};

// Runs the tests with a core application, so no display is needed. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCsvToRsd)
#include "tst_csv_to_rsd.moc"
