// The check before converting a CSV file: what it reports is what the import
// then does, and the command line prints it and exits 0 only for a file a
// conversion takes whole.

#include "cli_runner.h"
#include "convert/csv_check.h"
#include "convert/csv_to_rsd.h"
#include "domain/finding_messages.h"
#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "stores/sqlite_db.h"
#include "table_dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

namespace {

// Every kind of trouble: semicolons, a record over two rows, a row with one
// field too many and one too few (both left out), an empty row, a date that
// is no date, a sex word nobody knows, a record without a name, parents
// linked exactly, by a part of a name, and not at all.
const QByteArray kTroubled = "Name;Sex;Sire;Date of Birth;Notes\r\n"
                             "Max;m;;31-Dec-2019;\"calm;\r\nfriendly\"\r\n"
                             "Maxine;f;;2019-12-31 00:00:00;\r\n"
                             "Pup;m;Max;31/02/2019;\r\n"
                             "Kit;boar?;Pipdor;;\r\n"
                             "Invalid file;Rover;Dog;m;;\r\n"
                             ";;;;\r\n"
                             "Dot;f;Xena;;\r\n"
                             "Short;f\r\n"
                             ";f;Max;;\r\n"
                             "O'Pippipdor;m;;;\r\n";

// The report kTroubled must give, both from formatCsvCheck and from the program. Rows are lines of
// the file: the headings are row 1, Max takes 2 and 3 because of the line break in its quoted
// notes, and so Maxine is 4, Pup 5 and Kit 6. The empty row 8 counts neither as an animal nor as
// left out. Of the 7 animals Max, Pup and O'Pippipdor are male, Maxine, Dot and the nameless one
// female. Pup and the nameless one link to Max exactly.
const QString kTroubledReport = QStringLiteral(
    "Separator: semicolon\n"
    "Headings:\n"
    "    Name -> name\n"
    "    Sex -> sex\n"
    "    Sire -> father name\n"
    "    Date of Birth -> date of birth\n"
    "    Notes -> notes\n"
    "Animals: 7\n"
    "Records left out (another number of semicolons than the headings row): 2\n"
    "    row 7: Invalid file;Rover;Dog;m;;\n"
    "    row 10: Short;f\n"
    "Date of birth: day first (as the locale reads)\n"
    "Dates of birth that cannot be read: 1\n"
    "    row 5 (Pup): \"31/02/2019\"\n"
    "Sexes: 3 male, 3 female, 1 not recognised\n"
    "    row 6 (Kit): \"boar?\"\n"
    "Records without a name: 1\n"
    "    row 11\n"
    "Parents linked exactly: 2\n"
    "Parents linked by a part of a name: 1\n"
    "    row 6 (Kit): \"Pipdor\" linked to \"O`Pippipdor\"\n"
    "Parents not linked: 1\n"
    "    row 9 (Dot): \"Xena\"\n"
    "A conversion would leave something out or stop; see above.\n");

}  // namespace

// Tests the check on two levels: by calling checkCsvFile and the import directly, and by running
// the command line program. Where both are run on one file, the database the import wrote is the
// measure of what the check or the options promised. The tests share one folder, so they use
// different file names or remove old results before a run.
class TestCsvCheck : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // Replaces an earlier file of the same name. The file is closed on return, so a program
    // started next sees all its bytes. The path comes back even when the file cannot be opened,
    // and the test then fails where it reads it.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Points HOME at the temporary folder before the tests run, for the conversions made
        // inside this process. Runs of the program get the same folder through runCli.
        qputenv("HOME", home_.path().toUtf8());
    }

    // Checks a file, imports it with the same locale and compares the two in findings, message,
    // records left out and stored rows. A change to how either side reads a row shows up here
    // unless the other follows.
    void reportMatchesTheImport()
    {
        const QString source = write("troubled.csv", kTroubled);
        // A locale that reads the day first, as the expected report states. The import must get
        // the same one, or the two sides could read the dates differently.
        const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
        const CsvCheckReport report = checkCsvFile(source, ImportTarget::Rsd, locale);
        QCOMPARE(formatCsvCheck(report), kTroubledReport);
        QVERIFY(!report.clean());
        // Neither the database nor the error file may exist yet. This has to be tested before the
        // import below, which does write the database.
        QVERIFY(!QFile::exists(home_.filePath("troubled.cax")));
        QVERIFY(!QFile::exists(home_.filePath("Converter Errors.txt")));

        ConversionRequest request;
        request.sourcePath = source;
        request.destinationPath = home_.filePath("troubled.cax");
        request.locale = locale;
        RecordingInteraction ui;
        // The questions are answered in advance. No to the first makes the import go on past the
        // records that do not fit, which is the case the check describes.
        ui.answers[Question::InvalidFile] = false;
        ui.answers[Question::ErrorReport] = false;
        ConversionState state;
        const ConversionResult result = convertCsvToRsd(request, state, ui);
        // Passes the outcome to ui as messages. It has to come before the comparison with the last
        // message further down.
        tellOutcome(Converter::CsvToRsd, result, request.settings, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        // Completed and successful are different things: the import reached its end, but it left
        // records out.
        QVERIFY(!result.isSuccess());
        // The import's own summary is the one the check's findings give, and
        // it leaves out the records the check says it would.
        auto lines = [](const QList<Finding>& findings) {
            // Turns findings into the text a user reads, so that two lists can be compared and a
            // mismatch prints readable lines.
            QStringList all;
            for (const Finding& f : findings) all << findingLine(f);
            return all;
        };
        QCOMPARE(lines(result.findings), lines(report.findings.all()));
        QCOMPARE(ui.messageTexts().last(), findingsSummary(result.findings).constLast());
        QCOMPARE(result.recordsLeftOut.examples, lines(report.findings.misfits));
        auto db = std::make_shared<sql::Database>();
        QVERIFY(db->open(request.destinationPath, sql::Database::Mode::ReadWrite));
        // A comparison gives 1 or 0 in SQLite, so each sum counts the rows for which it holds.
        // Rows where fatherId is NULL add nothing.
        sql::Statement count(db, "SELECT count(*), sum(fatherId <> ''), sum(sex = 'undefined') FROM tree");
        QCOMPARE(count.step(), sql::Statement::Step::Row);
        QCOMPARE(count.integer(0), report.animals);
        // The file has a sire column and no dam column, so the father links are all its parent
        // links: 2 exact and 1 by a part of a name make 3.
        QCOMPARE(count.integer(1), report.findings.linkedExactly + report.findings.bySubstring.size());
        QCOMPARE(count.integer(2), report.unknownSexes.count);
    }

    // Cancel ends the check wherever it comes, reading or linking; the
    // report says so and claims nothing clean.
    void cancelledCheck_data()
    {
        QTest::addColumn<int>("cancelAtYield");
        QTest::addColumn<bool>("read");  // the file was read whole before the cancel
        // The first yield comes before any animal is counted, hence 0 animals. By the 3000th the
        // reading is over and the linking has begun, hence 2000.
        QTest::newRow("while reading") << 1 << false;
        QTest::newRow("while linking") << 3000 << true;
    }
    // Cancels the check at a chosen yield and looks at what the unfinished report says. A second
    // check of the same file without the cancel proves that the chosen yield is really reached.
    void cancelledCheck()
    {
        QFETCH(int, cancelAtYield);
        QFETCH(bool, read);
        QByteArray csv = "name,sex,sire\r\n";
        // Each animal names the one at half its number as sire: A7 has A3 and A1 has A0. A0 names
        // itself.
        for (int i = 0; i < 2000; ++i) csv += "A" + QByteArray::number(i) + ",m,A" + QByteArray::number(i / 2) + "\r\n";
        const QString source = write("cancelled.csv", csv);
        RecordingInteraction ui;
        ui.cancelAtYield = cancelAtYield;
        const CsvCheckReport report =
            checkCsvFile(source, ImportTarget::Rsd, QLocale(QLocale::English), CsvChoices(), ui);
        QVERIFY(report.cancelled);
        QVERIFY(!report.clean());
        QCOMPARE(csvCheckConclusion(report), QStringLiteral("The check was cancelled: it shows only what it found until then."));
        // Animals counted before the cancel stay in the report; a cancel during reading leaves the
        // count at 0.
        QCOMPARE(report.animals, read ? qsizetype(2000) : qsizetype(0));
        QVERIFY(report.firstRecords.isEmpty());
        // Nothing was said or asked, and the progress was closed.
        QVERIFY(ui.messages.isEmpty() && ui.questions.isEmpty());
        // A cancelled check must still close its progress display, or the user would be left with
        // an open one.
        QVERIFY(!ui.progressOpen);
        // Not cancelled, the same check goes to its end.
        RecordingInteraction whole;
        const CsvCheckReport full = checkCsvFile(source, ImportTarget::Rsd, QLocale(QLocale::English), CsvChoices(), whole);
        QVERIFY(!full.cancelled);
        // If a full check yielded fewer times than cancelAtYield, the cancel would never come and
        // the row would test nothing. This fails first when the number of yields drops.
        QVERIFY2(whole.yields >= cancelAtYield, qPrintable(QString::number(whole.yields)));
        // One link fewer than there are animals, because A0, which names itself as its sire, gets
        // none.
        QCOMPARE(full.findings.linkedExactly, qsizetype(2000 - 1));
    }

    // The first records as the import would store them: names, sexes,
    // dates as read, and the rows their parents link to.
    void firstRecordsAsStored()
    {
        // The headings are row 1, so Max is row 2 and Bel'la row 3, the row numbers the links of
        // Kid and Pup must show.
        const QString source = write("first.csv", "name,sex,dob,sire,dam\r\nMax,m,2019-03-04,,\r\n"
                                                  "Bel'la,f,soon,,\r\nKid,x,,Max,Nobody\r\nPup,,,,Bel'la\r\n");
        const CsvCheckReport report = checkCsvFile(source, ImportTarget::Rsd, QLocale(QLocale::English), {});
        QCOMPARE(report.firstRecords.size(), 4);
        QStringList rows;
        // Puts each record on one line: row, name, sex, date, then each parent with the row it
        // links to. A question mark follows a date that could not be read, and row 0 stands for a
        // parent that is absent or not found.
        for (const StoredRecord& r : report.firstRecords)
            rows << QStringLiteral("%1|%2|%3|%4%5|%6@%7|%8@%9")
                        .arg(r.fileRow)
                        .arg(r.name, r.sex, r.dateOfBirth, r.dateOfBirthUnreadable ? "?" : "")
                        .arg(r.father)
                        .arg(r.fatherRow)
                        .arg(r.mother)
                        .arg(r.motherRow);
        // The apostrophe is stored as a backtick both in the name and in Pup's dam, so the two
        // still match. The sex "x" and an empty sex both become undefined. "soon" is kept and
        // marked, while Kid's empty date gets no mark.
        QCOMPARE(rows, (QStringList{"2|Max|male|2019-03-04|@0|@0", "3|Bel`la|female|soon?|@0|@0",
                                    "4|Kid|undefined||Max@2|Nobody@0", "5|Pup|undefined||@0|Bel`la@3"}));
    }

    void commandLine_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // Lines that several rows expect unchanged. A change in their wording is made here once,
        // but kTroubledReport repeats such lines in full.
        const QString quiet = "Dates of birth that cannot be read: 0\n";
        const QString noParents = "Parents linked exactly: 0\nParents linked by a part of a name: 0\n"
                                  "Parents not linked: 0\n";
        const QString whole = "A conversion would complete with nothing left out.\n";
        // Nothing is left out of this file, so the exit code is 0. The separator is also named in
        // the line on records left out, which speaks of tabs here.
        QTest::newRow("a clean file") << QByteArray("name\tsex\r\nMax\tm\r\n") << QStringList() << 0
                                      << "Separator: tab\nHeadings:\n    name -> name\n    sex -> sex\nAnimals: 1\n"
                                         "Records left out (another number of tabs than the headings row): 0\n" + quiet +
                                         "Sexes: 1 male, 0 female, 0 not recognised\nRecords without a name: 0\n" +
                                         noParents + whole;
        QTest::newRow("every kind of trouble") << kTroubled << QStringList() << 1 << kTroubledReport;
        // Without a name column the report stops after the separator and the reason. It lists the
        // headings found, so that the user can see which one to rename.
        QTest::newRow("no name column lists the headings")
            << QByteArray("animal,sex\r\nMax,m\r\n") << QStringList() << 1
            << "Separator: comma\nThe file cannot be converted:\nThe program cannot determine "
               "which column contains the animal name. Open your CSV file and make sure your "
               "first row contains the column headers. Rename the animal name column -   "
               "NAME\nThe headings found: animal, sex\nSee Help for more details.\n";
        // Research pedigrees: the animals are named by their ids, and parents
        // given by id in the sire and dam columns link to them.
        QTest::newRow("ids only") << QByteArray("id,sire,dam\r\n1,,\r\n2,,\r\n3,1,2\r\n") << QStringList() << 0
                                  << "Separator: comma\nHeadings:\n    id -> name, old id\n    sire -> father name\n"
                                     "    dam -> mother name\nNames: none in the file; each animal is named by its id\n"
                                     "Animals: 3\nRecords left out (another number of commas than the headings row): 0\n" +
                                     quiet + "Sexes: no sex column (the import offers to infer them from parents)\n"
                                     "Records without a name: 0\nParents linked exactly: 2\n"
                                     "Parents linked by a part of a name: 0\nParents not linked: 0\n" + whole;
        // Headings given to --map match in any case, as ANIMAL does for Animal. Nothing after the
        // equals sign means the column is not imported. The absent sex column is not what makes
        // the exit code 1, since the row on ids ends in 0 with the same line.
        QTest::newRow("--map names the fields of headings")
            << QByteArray("Animal,Gender,Weight\r\nMax,m,3\r\n")
            << QStringList{"--map", "ANIMAL=name", "--map", "weight=", "--map", "gender=custom field 2"} << 1
            << "Separator: comma\nHeadings:\n    Animal -> name\n    Gender -> custom field 2\n"
               "    Weight -> not imported\nAnimals: 1\n"
               "Records left out (another number of commas than the headings row): 0\n" + quiet +
               "Sexes: no sex column (the import offers to infer them from parents)\nRecords without a name: 0\n" +
               noParents + "A conversion would leave something out or stop; see above.\n";
    }
    // Compares the whole text and not parts of it, so a new line in the report has to be added to
    // each row that would show it. The text comes before the exit code because its difference
    // tells more when a row fails.
    void commandLine()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const QString source = write("cli.csv", csv);
        const test::CliRun run = test::runCli(QStringList{"--check", source} + options, home_.path());
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
        // A check from the command line must not leave a database beside the source either.
        QVERIFY(!QFile::exists(home_.filePath("cli.cax")));
    }

    // Going on past "Invalid file" on the command line: the record with a
    // field too many is left out rather than stored shifted, named with its
    // row and text in the summary and in "Converter Errors.txt", the other
    // records are imported, the run ends in 1, and the check says the same.
    void recordInErrorLeftOut()
    {
        // The headings have 2 commas and the third row has 3. Stored as it stands, that row would
        // put Rover under sex and Dog under the date of birth.
        const QString source =
            write("shifted.csv", "name,sex,dob\r\nMax,m,2019-01-02\r\nInvalid file,Rover,Dog,m\r\nBella,f,\r\n");
        const QString errors = home_.filePath("Converter Errors.txt");
        // The folder is shared, so an error file from an earlier test could otherwise pass for the
        // one this run has to write.
        QFile::remove(errors);
        const test::CliRun run = test::runCli(
            {"--to", "rsd", "--answer", "invalid-file=no", "--answer", "error-report=no", source}, home_.path());
        QCOMPARE(run.exitCode, 1);
        QString out = run.out;
        // Drops carriage returns, so the expected text can use plain line feeds whatever line ends
        // the program prints.
        out.remove(QLatin1Char('\r'));
        QVERIFY2(out.contains("1 record(s) of the file had a different number of commas than the headings row and were "
                              "left out (they are listed in " + QDir::toNativeSeparators(errors) + "):\n"
                              "row 3: Invalid file,Rover,Dog,m\n"),
                 qPrintable(out));

        auto db = std::make_shared<sql::Database>();
        QVERIFY(db->open(home_.filePath("shifted.cax"), sql::Database::Mode::ReadWrite));
        sql::Statement stored(db, "SELECT name, sex FROM tree ORDER BY id");
        QStringList animals;
        while (stored.step() == sql::Statement::Step::Row) animals << stored.text(0) + "|" + stored.text(1);
        // The records before and after the bad row are both there, in file order, which shows that
        // the import neither stopped at it nor shifted what followed.
        QCOMPARE(animals, (QStringList{"Max|male", "Bella|female"}));

        QFile report(errors);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(report.readAll()).startsWith("There are 3 commas in row 3 which is more than in the "
                                                                "headings row (2)"));

        // The same file through the check: it counts 2 animals, as many as were stored, and names
        // row 3 with the same text.
        const test::CliRun check = test::runCli({"--check", source}, home_.path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains("Animals: 2\nRecords left out (another number of commas than the headings row): 1\n"
                                    "    row 3: Invalid file,Rover,Dog,m\n"),
                 qPrintable(check.out));
    }

    // The check names the order each date column is read in and whether it
    // is the locale's; --date-order sets it for the check and the import.
    void dateOrders_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // Both columns hold a date with 31 in second place, which cannot be a month. That settles
        // month first for the whole column, against the locale, and every date can be read.
        QTest::newRow("month first under a day-first locale")
            << "en_GB.UTF-8" << QStringList() << 0
            << QStringList{"Date of birth: month first (the locale reads day first)",
                           "Date bought: month first (the locale reads day first)",
                           "Dates of birth that cannot be read: 0", "Dates bought that cannot be read: 0"};
        QTest::newRow("month first under a month-first locale")
            << "en_US.UTF-8" << QStringList() << 0
            << QStringList{"Date of birth: month first (as the locale reads)",
                           "Date bought: month first (as the locale reads)"};
        // Chosen day first, 12/31/2011 in row 3 and 12/31/2019 in row 2 would need a month 31, so
        // each column has one unreadable date and the exit code is 1. The order is given here in
        // capitals and below in small letters; both are accepted.
        QTest::newRow("chosen day first")
            << "en_US.UTF-8" << QStringList{"--date-order", "DMY"} << 1
            << QStringList{"Date of birth: day first (as chosen; the locale reads month first)",
                           "Dates of birth that cannot be read: 1", "    row 3 (B): \"12/31/2011\"",
                           "Dates bought that cannot be read: 1", "    row 2 (A): \"12/31/2019\""};
        QTest::newRow("chosen as the locale reads")
            << "en_GB.UTF-8" << QStringList{"--date-order", "dmy"} << 1
            << QStringList{"Date of birth: day first (as chosen)"};
        // The choice touches only the column it names. Date of birth still follows its own values
        // and loses nothing; date bought loses 12/31/2019.
        QTest::newRow("one column chosen")
            << "en_GB.UTF-8" << QStringList{"--date-order", "date bought=dmy"} << 1
            << QStringList{"Date of birth: month first (the locale reads day first)",
                           "Date bought: day first (as chosen)", "Dates of birth that cannot be read: 0",
                           "Dates bought that cannot be read: 1"};
        // An order for one heading wins over the order for all columns, so the dates of birth stay
        // readable. The exit code is still 1 because the dates bought are read year first.
        QTest::newRow("a column chosen over every column")
            << "en_GB.UTF-8" << QStringList{"--date-order", "ymd", "--date-order", "dob=mdy"} << 1
            << QStringList{"Date of birth: month first (as chosen; the locale reads day first)",
                           "Date bought: year first (as chosen; the locale reads day first)",
                           "Dates of birth that cannot be read: 0"};
        // Neither 02/04/2012 nor 12/31/2011 starts with a year, so both dates of birth are
        // unreadable.
        QTest::newRow("chosen year first")
            << "en_GB.UTF-8" << QStringList{"--date-order", "ymd"} << 1
            << QStringList{"Date bought: year first (as chosen; the locale reads day first)",
                           "Dates of birth that cannot be read: 2"};
    }
    void dateOrders()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        const QString source =
            write("dates.csv", "name,dob,date bought\r\nA,02/04/2012,12/31/2019\r\nB,12/31/2011,1/2/2020\r\n");
        QProcessEnvironment env;
        // LC_ALL takes precedence over the other locale variables, so the row's locale applies
        // whatever the machine is set to.
        env.insert("LC_ALL", locale);
        const test::CliRun run = test::runCli(QStringList{"--check"} + options + QStringList{source}, home_.path(), env);
        // Splitting first makes contains() look for whole lines. In the unsplit text an expected
        // count of 1 would also be found in a count of 10.
        const QStringList out = run.out.split('\n');
        for (const QString& line : lines) QVERIFY2(out.contains(line), qPrintable(run.out));
        QCOMPARE(run.exitCode, exitCode);
    }

    // Proves that the chosen order changes what the import stores and not just what the check
    // prints.
    void dateOrderReachesTheImport()
    {
        // This date is valid in both orders, so its value cannot settle the question and the
        // locale or the option must.
        const QString source = write("ambiguous.csv", "name,sex,dob\r\nA,m,02/04/2012\r\n");
        QProcessEnvironment env;
        env.insert("LC_ALL", "en_GB.UTF-8");
        const QString destination = home_.filePath("ambiguous.cax");
        // The British locale reads 02/04/2012 as 2 April and stores 2012-04-02. With mdy it is
        // February 4, stored as 2012-02-04.
        for (const auto& [options, dob] : {std::pair{QStringList(), QString("2012-04-02")},
                                           std::pair{QStringList{"--date-order", "mdy"}, QString("2012-02-04")}}) {
            // Both rounds write to the same path. The database opened below goes out of scope at
            // the end of each round, before the next one removes the file.
            QFile::remove(destination);
            const test::CliRun run =
                test::runCli(QStringList{"--to", "rsd", "-o", destination} + options + QStringList{source}, home_.path(), env);
            QCOMPARE(run.exitCode, 0);
            auto db = std::make_shared<sql::Database>();
            QVERIFY(db->open(destination, sql::Database::Mode::ReadWrite));
            sql::Statement select(db, "SELECT dob FROM tree");
            QCOMPARE(select.step(), sql::Statement::Step::Row);
            QCOMPARE(select.text(0), dob);
        }
    }

    // --separator and --encoding read a file its bytes would mislead:
    // the check and the import alike.
    void separatorAndEncoding_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("said");  // a line of the check
        QTest::addColumn<QStringList>("stored");
        // No comma, semicolon or tab appears in this file, so without the option it would have a
        // single heading.
        QTest::newRow("pipes") << QByteArray("Name|Sex\r\nMax|m\r\nBella|f\r\n") << QStringList{"--separator", "pipe"}
                               << "Separator: pipe" << QStringList{"Max|male", "Bella|female"};
        // The comma in the last heading and the one in the notes belong to the text. The option is
        // written with an equals sign here, which must work like a separate argument.
        QTest::newRow("semicolons in a heading line with a comma")
            << QByteArray("Name;Sex;Notes, kept\r\nMax;m;big, strong\r\n") << QStringList{"--separator=semicolon"}
            << "Separator: semicolon" << QStringList{"Max|male"};
        QByteArray utf16;
        // Puts a zero byte after each character, which is UTF-16 with the low byte first; M
        // becomes 4D 00. This holds for plain ASCII text only.
        for (const char c : QByteArray("Name,Sex\r\nMax,m\r\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        QTest::newRow("utf-16 without a byte-order mark")
            << utf16 << QStringList{"--encoding", "UTF-16LE"} << "Encoding: utf-16le" << QStringList{"Max|male"};
        // The bytes C3 A9 are one character in UTF-8 but two in windows-1252. The two must be
        // stored, which shows that the option overrides what the bytes suggest.
        QTest::newRow("windows-1252 that reads as utf-8")
            << QByteArray("Name,Sex\r\nRen\xC3\xA9,m\r\n") << QStringList{"--encoding", "windows-1252"}
            << "Encoding: windows-1252" << QStringList{QStringLiteral("Ren\u00C3\u00A9|male")};
    }
    // Gives the same options to a check and to an import. The check must name the choice in a line
    // of its own, and the stored rows must show that the import used it.
    void separatorAndEncoding()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(QString, said);
        QFETCH(QStringList, stored);
        const QString source = write("chosen.csv", csv);
        const test::CliRun check = test::runCli(QStringList{"--check"} + options + QStringList{source}, home_.path());
        QVERIFY2(check.out.split('\n').contains(said), qPrintable(check.out));
        QCOMPARE(check.exitCode, 0);
        const QString destination = home_.filePath("chosen.cax");
        // The rows share one destination beside the source, so the result of the row before is
        // removed first.
        QFile::remove(destination);
        const test::CliRun run =
            test::runCli(QStringList{"--to", "rsd", "--yes"} + options + QStringList{source}, home_.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(test::dumpRows(destination, "SELECT name, sex FROM tree ORDER BY id"), stored);
    }

    void badReadingChoicesAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        QTest::newRow("separator") << QStringList{"--separator", "colon"}
                                   << "unknown separator 'colon' (comma, semicolon, tab, pipe)";
        QTest::newRow("encoding") << QStringList{"--encoding", "latin9"}
                                  << "unknown encoding 'latin9' (utf-8, windows-1252, utf-16le, utf-16be)";
        // An empty heading before the equals sign is a malformed option, unlike the next row,
        // where the form is right and the order is unknown.
        QTest::newRow("date order of no heading") << QStringList{"--date-order", "=dmy"}
                                                  << "--date-order takes ORDER or HEADING=ORDER, not '=dmy'";
        QTest::newRow("date order of a heading") << QStringList{"--date-order", "dob=dym"}
                                                 << "unknown date order 'dym' (dmy, mdy or ymd)";
    }
    // The file itself is valid, so the error can come from the options alone. Exit code 2 keeps a
    // wrong command line apart from a file with findings, which gives 1.
    void badReadingChoicesAreUsageErrors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        const QString source = write("any.csv", "name\r\nA\r\n");
        const test::CliRun run = test::runCli(QStringList{"--check"} + options + QStringList{source}, home_.path());
        QCOMPARE(run.exitCode, 2);
        // Errors of usage go to standard error, so a script that reads the report from standard
        // output does not get them mixed in.
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY(run.err.contains("Usage: pedimora-convert"));
    }

    // The order without a heading takes the other form of the option, and it must give the same
    // message as the order for one heading above.
    void unknownDateOrderIsAUsageError()
    {
        const QString source = write("any.csv", "name\r\nA\r\n");
        const test::CliRun run = test::runCli({"--check", "--date-order", "dym", source}, home_.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("unknown date order 'dym' (dmy, mdy or ymd)"), qPrintable(run.err));
        // The usage that follows offers the option.
        QVERIFY2(run.err.contains("--date-order <ORDER>"), qPrintable(run.err));
    }
};

// Starts the tests with an application object that has no user interface, so they run on a machine
// without a display.
QTEST_GUILESS_MAIN(TestCsvCheck)
#include "tst_cli_csv_check.moc"
