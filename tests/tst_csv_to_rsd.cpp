// CSV to RSD end to end: the rows and settings of the new database, the
// questions and messages a person sees, bad input, and cancel.

#include "dispatch/dispatch.h"
#include "convert/csv_to_rsd.h"
#include "domain/pedigree.h"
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

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    if (!db) return {"cannot open"};
    sql::Statement select(db, sql);
    while (select.step() == sql::Statement::Step::Row) {
        QStringList cells;
        for (int c = 0; c < select.columnCount(); ++c) cells << (select.isNull(c) ? QString("NULL") : select.text(c));
        out << cells.join('|');
    }
    return out;
}

}  // namespace

class TestCsvToRsd : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    int files_ = 0;

    // The import itself, without the dispatch's checks and cancel
    // procedure, and what the dispatch then says.
    static ConversionResult convert(const ConversionRequest& request, Interaction& ui)
    {
        ConversionState state;
        const ConversionResult result = convertCsvToRsd(request, state, ui);
        tellOutcome(Converter::CsvToRsd, result, request.settings, ui);
        return result;
    }

    // A CSV file in a folder of its own, and a request that converts it.
    ConversionRequest requestFor(const QByteArray& bytes)
    {
        const QString folder = home_.filePath(QStringLiteral("case%1").arg(++files_));
        QDir().mkpath(folder);
        ConversionRequest request;
        request.sourcePath = folder + "/herd.csv";
        request.destinationPath = folder + "/herd.cax";
        request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        QFile f(request.sourcePath);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return request;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
    }

    void twoAnimals()
    {
        ConversionRequest request = requestFor("name,sex,dob\r\nMax,Buck,2/3/2019\r\nBella,doe,2019-04-05\r\n");
        RecordingInteraction ui;
        const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
        QVERIFY(result.isSuccess());
        QCOMPARE(ui.messageTexts(), QStringList{"Operation completed"});
        QVERIFY(ui.questions.isEmpty());
        QVERIFY(ui.progressTexts.filter("records").isEmpty());
        QCOMPARE(result.newFile, request.destinationPath);
        QCOMPARE(rows(request.destinationPath, "SELECT id, name, sex, dob, oldId, fatherId, ps, breed FROM tree"),
                 (QStringList{"1|Max|male|2019-03-02||||", "2|Bella|female|2019-04-05||||"}));
        QCOMPARE(rows(request.destinationPath, "SELECT id, Version, CustomName1 FROM settings"),
                 QStringList{"1|20402|NULL"});
        QCOMPARE(rows(request.destinationPath, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
                 QStringList{"19"});
    }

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
        QCOMPARE(result.leftOut(), 1);
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed", "1 date(s) of birth could not be read as dates and were left "
                                                     "empty:\r\nrow 3 (Plain): \"soon\""}));
        QCOMPARE(rows(request.destinationPath,
                      "SELECT name, colour, breed, sex, dob, oldId, fatherId, motherId, ps, pd, tag, prefix, suffix, "
                      "callname, health, cage, notes, BoughtFrom, DateBought, purchasePrice, customField1, "
                      "customField2, customField3, customfield4, CustomField15 FROM tree ORDER BY id"),
                 (QStringList{"O`Brien|Red`s|Rex`s|female|2020-12-31|7|NULL|01|||T'1|Ch|CD|Obi|Vet`s|C'3|N`s|Joe`s|"
                              "2021-02-01|$5|Blue`s||z||",
                              "Plain|||undefined||8|1||O`Brien||||||||||||||||"}));
        QCOMPARE(rows(request.destinationPath, "SELECT CustomName1, CustomName2, Version FROM settings"),
                 QStringList{"Eye Colour|NULL|20402"});
        QCOMPARE(rows(request.destinationPath, "SELECT typeof(oldId) FROM tree WHERE id = 1"), QStringList{"integer"});
    }

    void recordProgressEveryTwentieth()
    {
        QByteArray csv = "name,sex\r\n";
        for (int i = 1; i <= 45; ++i) csv += "A" + QByteArray::number(i) + ",m\r\n";
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());
        QCOMPARE(ui.progressTexts.filter("records"),
                 (QStringList{"Found  - A20\r\n20 records", "Found  - A40\r\n40 records"}));
        QVERIFY(!ui.progressOpen);
        QCOMPARE(rows(request.destinationPath, "SELECT count(*), max(id) FROM tree"), QStringList{"45|45"});
    }

    // Empty rows are skipped wherever they stand; a row with a value but no
    // name is an animal without a name, counted after completion.
    void emptyRowsSkippedNamelessCounted()
    {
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

    // No to "Invalid file" and to "Error Report" goes on; the run completes
    // and ends in 1, naming how many lines were in error.
    void goingOnPastLineErrors()
    {
        ConversionRequest request = requestFor("name;sex\r\nA;m\r\nB;f;x\r\nC\r\nD;f\r\n");
        RecordingInteraction ui;
        ui.answers[Question::InvalidFile] = false;
        ui.answers[Question::ErrorReport] = false;
        const ConversionResult result = convert(request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Completed);
        QVERIFY(!result.isSuccess());
        QCOMPARE(rows(request.destinationPath, "SELECT count(*) FROM tree"), QStringList{"4"});
        QCOMPARE(ui.messageTexts(),
                 (QStringList{"Operation completed",
                              "2 line(s) of the file had a different number of semicolons than the headings row; they "
                              "were imported as they were split (see Converter Errors.txt on your Desktop)."}));
    }

    void overwrite_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No keeps the old file") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    void overwrite()
    {
        QFETCH(bool, answer);
        ConversionRequest request = requestFor("name,sex\r\nFirst,m\r\n");
        RecordingInteraction first;
        QVERIFY(convert(request, first).isSuccess());
        const QByteArray before = readAll(request.destinationPath);
        QFile csv(request.sourcePath);
        QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
        csv.write("name,sex\r\nSecond,f\r\n");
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
            QCOMPARE(result.status, ConversionResult::Status::Failed);
            QCOMPARE(ui.messageTexts(), QStringList{"Rename or move your old converted file and try again."});
            QCOMPARE(readAll(request.destinationPath), before);
        }
    }

    void missingSexColumn_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QByteArray>("alphaId");  // far from the others: ids are not numbered in a run
        QTest::newRow("No: no stamp, no completion") << false << QByteArray("100");
        QTest::newRow("Yes: sexes inferred") << true << QByteArray("100");
        QTest::newRow("Yes, ids far apart") << true << QByteArray("100000000000");
    }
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
        QCOMPARE(rows(request.destinationPath, "SELECT name, fatherId, motherId, ps, pd FROM tree ORDER BY id"),
                 (QStringList{"Alpha||||", "Beta||||", "Kid|1||Alpha|", "Kid2|2|6|Beta|Delta", "Gamma||||",
                              "Delta||||", "Kid3||777||"}));
        QVERIFY(result.isSuccess());
        QCOMPARE(ui.messageTexts(), QStringList{"Operation completed"});
        QCOMPARE(rows(request.destinationPath, "SELECT name, sex FROM tree ORDER BY id"),
                 (QStringList{"Alpha|male", "Beta|male", "Kid|undefined", "Kid2|undefined", "Gamma|undefined",
                              "Delta|female", "Kid3|undefined"}));
        QCOMPARE(ui.progressTexts.filter("Found sex"),
                 (QStringList{"Found sex  of Kid - male", "Found sex  of Kid2 - male", "Found sex  of Kid2 - female",
                              "Found sex  of Kid3 - female"}));
    }

    // The import links in memory; the result must be what the steps give on
    // the database, run one after the other on the rows as first written.
    void linkingInMemoryMatchesTheDatabaseSteps_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("ids numbered in a run") << QStringList{"1", "2", "3", "03", "5", "5.0", "x9", "10", "11", "", "1", "7"};
        QTest::newRow("ids far apart") << QStringList{"1", "-2", "30000000000", "030000000000", "5", "5e0", "x9",
                                                       "1000000000000", "11", "", "1", " 7"};
    }
    void linkingInMemoryMatchesTheDatabaseSteps()
    {
        QFETCH(QStringList, ids);
        QRandomGenerator random(7);
        const QStringList names{"Max", "Bella", "O'Neil", "Rex", "max", "Zoë", "ZOË", "Ch", "Bo", "Kid"};
        QByteArray csv = "Name,Prefix,ID,SireId,DamId,Sire,Dam,Sex\r\n";
        QList<QStringList> raw;
        for (int i = 0; i < 200; ++i) {
            QStringList cells;
            cells << names[int(random.bounded(10))] + (random.bounded(2) ? QString::number(random.bounded(30)) : "")
                  << (random.bounded(4) == 0 ? "Ch" : "") << ids[int(random.bounded(12))]
                  << (random.bounded(2) ? ids[int(random.bounded(12))] : "")
                  << (random.bounded(2) ? ids[int(random.bounded(12))] : "")
                  << (random.bounded(3) == 0 ? names[int(random.bounded(10))] : "")
                  << (random.bounded(3) == 0 ? names[int(random.bounded(10))] : (random.bounded(9) ? "" : "Unknown"))
                  << "m";
            raw << cells;
            csv += cells.join(',').toUtf8() + "\r\n";
        }
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        QVERIFY(convert(request, ui).isSuccess());

        const QString reference = home_.filePath("reference.cax");
        QFile::remove(reference);
        auto db = std::make_shared<sql::Database>();
        QVERIFY(db->open(reference, sql::Database::Mode::Create));
        createRsdTables(*db);
        sql::Statement insert(db, "INSERT INTO tree (name, prefix, oldId, fatherId, motherId, ps, pd) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const QStringList& c : raw) {
            insert.bind(1, rma(c[0]));
            insert.bind(2, c[1].isNull() ? QString("") : c[1]);
            insert.bind(3, c[2]);
            insert.bind(4, c[3] == "1" ? QString() : c[3]);
            insert.bind(5, c[4] == "1" ? QString() : c[4]);
            insert.bind(6, rma(c[5]));
            insert.bind(7, rma(c[6]));
            QCOMPARE(insert.step(), sql::Statement::Step::Done);
            insert.reset();
        }
        RecordingInteraction steps;
        {
            RsdTreeStore store(*db);
            QVERIFY(convertIdRecordToName(store, steps, StoreKind::Rsd));
        }
        QVERIFY(convertNameRecordToNewId(*db, steps, "tree", "ps", "fatherId"));
        QVERIFY(convertNameRecordToNewId(*db, steps, "tree", "pd", "motherId"));
        db->close();
        const QString sql = "SELECT id, name, fatherId, motherId, ps, pd FROM tree ORDER BY id";
        QCOMPARE(rows(request.destinationPath, sql), rows(reference, sql));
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
               "your first row contains the column headers. Rename the animal name column -   NAME\r\nSee Help for "
               "more details.";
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
        if (!message.isEmpty())
            QCOMPARE(ui.messageTexts().last(), message.contains("%1") ? message.arg(request.sourcePath) : message);
        else QVERIFY(!ui.messages.isEmpty() || !ui.questions.isEmpty());
        QCOMPARE(readAll(request.sourcePath), csv);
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

    void otherEncodingsAreStoredAsUtf8()
    {
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        ConversionRequest request = requestFor(utf16.encode(QStringLiteral("Name,Colour\r\nZoë,Crème\r\n")));
        RecordingInteraction ui;
        ui.answers[Question::MissingSex] = true;
        QVERIFY(convert(request, ui).isSuccess());
        ConversionRequest latin = requestFor("Name,Colour\r\nZo\xEB,Cr\xE8me\r\n");
        QVERIFY(convert(latin, ui).isSuccess());
        for (const QString& path : {request.destinationPath, latin.destinationPath})
            QCOMPARE(rows(path, "SELECT hex(name), colour FROM tree"), QStringList{QStringLiteral("5A6FC3AB|Crème")});
    }

    void destinationCannotBeCreated()
    {
        ConversionRequest request = requestFor("name\r\nMax\r\n");
        request.destinationPath = home_.filePath("no/such/folder/herd.cax");
        RecordingInteraction ui;
        QCOMPARE(convert(request, ui).status, ConversionResult::Status::Failed);
        QCOMPARE(ui.beeps, 1);
        QCOMPARE(ui.messageTexts(), QStringList{"The new file " + request.destinationPath +
                                                " could not be written: No such file or directory\r\nThe conversion "
                                                "stopped; no new file was made, and an earlier file of that name is as "
                                                "it was."});
    }

    void destinationIsTheSourceItself()
    {
        ConversionRequest request = requestFor("name\r\nMax\r\n");
        request.destinationPath = request.sourcePath;
        RecordingInteraction ui;
        ui.answers[Question::Overwrite] = true;
        QCOMPARE(convert(request, ui).status, ConversionResult::Status::Failed);
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(readAll(request.sourcePath), QByteArray("name\r\nMax\r\n"));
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
        for (int i = 1; i <= 29; ++i) csv += "A" + QByteArray::number(i) + ",m,A1\r\n";
        ConversionRequest request = requestFor(csv);
        RecordingInteraction ui;
        ui.cancelAtYield = cancelAt;
        ui.answers[Question::DeleteIncomplete] = deleteIt;
        const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
        QCOMPARE(result.status, ConversionResult::Status::Cancelled);
        QCOMPARE(ui.yields, cancelAt);
        QVERIFY(!ui.messageTexts().contains("Operation completed"));
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].key, Question::DeleteIncomplete);
        QCOMPARE(result.incompleteDeleted, deleteIt);
        QCOMPARE(QFile::exists(request.destinationPath), !deleteIt);
        if (!deleteIt) QCOMPARE(rows(request.destinationPath, "SELECT count(*) FROM tree"), QStringList{"0"});
    }
};

QTEST_GUILESS_MAIN(TestCsvToRsd)
#include "tst_csv_to_rsd.moc"
