// CSV to RSD to CSV to RSD: the second database holds what the first one
// does, whatever the values hold (separators, double quotes, line breaks),
// parents not linked to an animal, parents given by the herd's own ids and
// custom headings as they were written.

#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "table_dump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

namespace {

// The whole tree: every field the import fills comes back the same.
const char* const kTree = "SELECT * FROM tree ORDER BY id";

const char* const kCustomNames =
    "SELECT CustomName1, CustomName2, CustomName3, CustomName4, CustomName5, CustomName6, CustomName7, CustomName8, "
    "CustomName9, CustomName10, CustomName11, CustomName12, CustomName13, CustomName14, CustomName15 FROM settings";

}  // namespace

class CsvRoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
    }
    void secondDatabaseEqualsTheFirst_data();
    void secondDatabaseEqualsTheFirst();

private:
    // Runs one conversion of source; the new file's path, empty on failure.
    static QString convert(Converter converter, const QString& source)
    {
        ConversionRequest request;
        request.sourcePath = source;
        // The window and the command line name the new database; beside the file.
        if (converter == Converter::CsvToRsd) request.destinationPath = source.chopped(4) + QStringLiteral(".cax");
        request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        RecordingInteraction ui;
        ui.answers[Question::Overwrite] = true;
        const ConversionResult result = runConverter(converter, request, ui);
        if (!result.isSuccess()) qWarning() << ui.messageTexts();
        return result.isSuccess() ? request.destinationPath : QString();
    }
    QTemporaryDir home_;
};

void CsvRoundTripTest::secondDatabaseEqualsTheFirst_data()
{
    QTest::addColumn<QByteArray>("csv");
    // What the first import made of the file, so the round trip is not two
    // equally wrong databases: a query of the first database and its rows.
    // The import stores no double quote characters (a value's own included)
    // and every line break as CR LF.
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("separators, quotes and line breaks")
        << QByteArray("Name,Colour,Sex,DOB,Father,Mother,Notes,Eye Colour\r\n"
                      "\"Rex, the first\",red,male,2019-03-02,,,\"Said \"\"hi\"\"\",blue\r\n"
                      "Bella,\"white, black\",female,2019-04-05,,,\"line one\r\nline two\",\"green,\nlight\"\r\n"
                      "\"Max \"\"Junior\"\"\",grey,male,2020-01-01,\"Rex, the first\",Bella,\"a\rb\",\"x\"\"y\"\r\n")
        << "SELECT name, colour, fatherId, motherId, notes, customField1 FROM tree ORDER BY id"
        << QStringList{"Rex, the first|red|||Said hi|blue",
                       "Bella|white, black|||line one\r\nline two|green,\r\nlight",
                       "Max Junior|grey|1|2|a\r\nb|xy"};
    QTest::newRow("parents not linked to an animal")
        << QByteArray("Name,Sex,Father,Mother\r\n"
                      "Duke,male,\"Old \"\"Duke\"\", Sr\",O'Neil's Pride\r\n"
                      "Daisy,female,Duke,unknown\r\n"
                      "Bo,male,Gone Away,Daisy\r\n")
        << "SELECT name, fatherId, motherId, ps, pd FROM tree ORDER BY id"
        // "unknown" says there is no mother: nothing is stored for her.
        << QStringList{"Duke|||Old Duke, Sr|O`Neil`s Pride", "Daisy|1||Duke|", "Bo||2|Gone Away|Daisy"};
    // Names repeat, so only the ids tell the parents apart: a parent id
    // links again by the parent's id, an id that names no animal (or
    // several) stays the stored name, and "1" is no parent again.
    QTest::newRow("repeated names, parents by id")
        << QByteArray("ID,Name,Sex,DOB,Father ID,Mother ID,Father,Mother,Health,Date Bought,Bought From,Purchase Price\r\n"
                      "10,Rex,male,2019-03-02,1,,,,wormed,2019-05-01,Ann's farm,12.50\r\n"
                      "11,Bella,female,2019-04-05,,,,,,,,\r\n"
                      "12,Rex,male,2020-01-01,10,11,,,,,,\r\n"
                      "13,Rex,male,2021-02-02,12,11,,,,,,\r\n"
                      "14,Bella,female,2021-03-03,999,11,,,,,,\r\n"
                      "15,Pip,female,2022-01-01,12,,Rex,Bella,,,,\r\n"
                      "20,Tess,female,2020-05-05,,,,,,,,\r\n"
                      "20,Tia,female,2020-05-05,,,,,,,,\r\n"
                      "21,Ned,male,2022-02-02,20,,,Tess,,,,\r\n")
        << "SELECT name, oldId, fatherId, motherId, ps, pd, health, dateBought, BoughtFrom, purchasePrice FROM tree"
           " ORDER BY id"
        << QStringList{"Rex|10|<null>||||wormed|2019-05-01|Ann`s farm|12.50",
                       "Bella|11||||||||",
                       "Rex|12|1|2|Rex|Bella||||",
                       "Rex|13|3|2|Rex|Bella||||",
                       "Bella|14||2|999|Bella||||",
                       "Pip|15|3|2|Rex|Bella||||",
                       "Tess|20||||||||",
                       "Tia|20||||||||",
                       "Ned|21||7|20|Tess||||"};
    // A parent named with its title keeps that name, linked by name the
    // first time and by id after the export; a stale one is the animal's.
    QTest::newRow("parents named with their titles")
        << QByteArray("ID,Name,Prefix,Sex,Father ID,Father,Mother\r\n"
                      "1,Rex,Ch,male,,,\r\n"
                      "2,Bella,,female,,,\r\n"
                      "3,Pup,,male,,Ch Rex,Bella\r\n"
                      "4,Kit,,female,1,Ch Rex,\r\n"
                      "5,Tod,,male,1,Old Rex,\r\n")
        << "SELECT name, fatherId, motherId, ps, pd FROM tree ORDER BY id"
        << QStringList{"Rex||||", "Bella||||", "Pup|1|2|Ch Rex|Bella", "Kit|1||Ch Rex|", "Tod|1||Rex|"};
    QTest::newRow("custom headings in mixed case, one unnamed")
        << QByteArray("Name,Sex,Eye Colour,\"Weight, KG\",customfield4,Ring No.,Notes\r\n"
                      "Pip,m,Blue,\"1,5\",z,R`7,n\r\n"
                      "Pop,f,,,,,\r\n")
        << QString(kCustomNames)
        << QStringList{"Eye Colour|Weight, KG|Ring No.|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>"};
}

void CsvRoundTripTest::secondDatabaseEqualsTheFirst()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);
    const QString folder = home_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/herd.csv");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();

    const QString first = convert(Converter::CsvToRsd, file.fileName());
    QVERIFY(!first.isEmpty());
    QCOMPARE(test::dumpRows(first, check), expected);
    const QString exported = convert(Converter::RsdToCsv, first);
    QVERIFY(!exported.isEmpty());
    const QString second = convert(Converter::CsvToRsd, exported);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);

    QCOMPARE(test::dumpRows(second, kTree), test::dumpRows(first, kTree));
    QCOMPARE(test::dumpRows(second, kCustomNames), test::dumpRows(first, kCustomNames));
}

QTEST_GUILESS_MAIN(CsvRoundTripTest)
#include "tst_csv_round_trip.moc"
