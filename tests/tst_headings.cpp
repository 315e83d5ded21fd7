// Heading recognition for both importers' group tables.

#include "csv/csv_grid.h"
#include "csv/headings.h"
#include "domain/messages.h"
#include "recording_interaction.h"

#include <QtTest>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

Q_DECLARE_METATYPE(pedimora::ImportTarget)
Q_DECLARE_METATYPE(pedimora::ImportField)

namespace {

struct Recognised {
    HeadingRecognition result;
    QStringList saved;  // "column=value"
    RecordingInteraction ui;
};

void recognise(Recognised& r, const QString& headingLine, ImportTarget target, bool continueAnswer = true)
{
    CsvGrid grid;
    grid.addLine(headingLine.toUtf8());
    r.ui.answers[Question::UnmatchedColumns] = continueAnswer;
    r.result = recogniseHeadings(grid, target, r.ui,
                                 [&r](const QString& column, const QString& value) { r.saved << column + "=" + value; });
    // A refusal is said as the dispatch says it.
    if (const Notice said = failureNotice(r.result.failure, AppSettings()); !said.text.isEmpty()) r.ui.message(said);
}

}  // namespace

class TestHeadings : public QObject {
    Q_OBJECT

private slots:
    void groups_data()
    {
        QTest::addColumn<ImportTarget>("target");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<ImportField>("field");
        const auto rsd = ImportTarget::Rsd;
        const auto cav = ImportTarget::Cav;
        QTest::newRow("Animal Name") << rsd << "Animal Name" << ImportField::Name;
        QTest::newRow("COLOR") << rsd << "COLOR" << ImportField::Colour;
        QTest::newRow("birth date") << cav << "birth date" << ImportField::Dob;
        QTest::newRow("Date of Birth") << rsd << "Date of Birth" << ImportField::Dob;
        QTest::newRow("D.O.B.") << cav << "D.O.B." << ImportField::Dob;
        QTest::newRow("Birthday") << rsd << "Birthday" << ImportField::Dob;
        QTest::newRow("uid") << rsd << "uid" << ImportField::OldId;
        QTest::newRow("SireID any case") << rsd << "SireID" << ImportField::FatherId;
        QTest::newRow("damid") << cav << "damid" << ImportField::MotherId;
        QTest::newRow("Buck is a father name") << rsd << "Buck" << ImportField::FatherName;
        QTest::newRow("Doe is a mother name") << cav << "Doe" << ImportField::MotherName;
        QTest::newRow("Tag/Reg.") << rsd << "Tag/Reg." << ImportField::Tag;
        QTest::newRow("Show Title") << rsd << "Show Title" << ImportField::Prefix;
        QTest::newRow("Obedience") << rsd << "Obedience" << ImportField::Suffix;
        QTest::newRow("Vetinary") << cav << "Vetinary" << ImportField::Health;
        QTest::newRow("Cage No.") << rsd << "Cage No." << ImportField::Cage;
        QTest::newRow("Pet Name") << rsd << "Pet Name" << ImportField::CallName;
        QTest::newRow("Awards") << rsd << "Awards" << ImportField::Notes;
        QTest::newRow("Date of Purchase") << rsd << "Date of Purchase" << ImportField::DateBought;
        QTest::newRow("Seller") << rsd << "Seller" << ImportField::BoughtFrom;
        QTest::newRow("Bought For") << rsd << "Bought For" << ImportField::PurchasePrice;
        QTest::newRow("User Field7") << rsd << "User Field7" << customField(7);
        QTest::newRow("15 alone") << rsd << "15" << customField(15);
    }
    void groups()
    {
        QFETCH(ImportTarget, target);
        QFETCH(QString, heading);
        QFETCH(ImportField, field);
        Recognised r;
        recognise(r, "name," + heading, target);
        QVERIFY(r.result.proceed);
        // Column 1, also for a second name column: the rightmost wins.
        QCOMPARE(r.result.map.column(field), 1);
        QVERIFY(r.saved.isEmpty());
        QVERIFY(r.ui.questions.isEmpty());
    }

    void cavTableDiffers()
    {
        // Date Bought and Price are custom fields there; customfield1 is no group;
        // a call name is recognised and then ignored.
        Recognised r;
        recognise(r, "Name,Date Bought,Price,customfield1,Call Name", ImportTarget::Cav);
        QVERIFY(r.result.proceed);
        QCOMPARE(r.saved, (QStringList{"fldCustomName1=Date Bought", "fldCustomName2=Price",
                                       "fldCustomName3=customfield1"}));
        QCOMPARE(r.result.map.column(customField(1)), 1);
        QCOMPARE(r.result.map.column(customField(3)), 3);
        QCOMPARE(r.result.map.column(ImportField::CallName), -1);
        QCOMPARE(r.result.map.column(ImportField::DateBought), -1);
    }

    void commonHeadingsUseNoCustomField()
    {
        Recognised r;
        recognise(r, "NAME,Colour,dob,Father,MOTHER,Sex", ImportTarget::Rsd);
        QVERIFY(r.result.proceed);
        QCOMPARE(r.result.map.column(ImportField::Dob), 2);
        QCOMPARE(r.result.map.column(ImportField::MotherName), 4);
        QVERIFY(!r.result.noSexColumn && !r.result.noFatherNameColumn && !r.result.noMotherNameColumn);
        QVERIFY(r.saved.isEmpty());
    }

    void unlistedHeadingsBecomeCustomFields()
    {
        Recognised r;
        recognise(r, "Name,Weight,x,Eye Colour,y,customfield1", ImportTarget::Rsd);
        QVERIFY(r.result.proceed);
        QCOMPARE(r.saved, (QStringList{"CustomName1=Weight", "CustomName2=x", "CustomName3=Eye Colour", "CustomName4=y"}));
        // A later customfield1 heading takes field 1 over; the name stays.
        QCOMPARE(r.result.map.column(customField(1)), 5);
        QCOMPARE(r.result.map.column(customField(3)), 3);
        QVERIFY(r.result.noSexColumn && r.result.noFatherNameColumn && r.result.noMotherNameColumn);
    }

    void scanStopsAtAnEmptyHeading()
    {
        Recognised r;
        recognise(r, "name,colour,,breed,Unlisted", ImportTarget::Rsd);
        QVERIFY(r.result.proceed);
        QCOMPARE(r.result.map.column(ImportField::Breed), -1);
        QVERIFY(r.saved.isEmpty());
    }

    void seventeenUnlistedHeadingsAsk_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes goes on") << true;
        QTest::newRow("No ends") << false;
    }
    void seventeenUnlistedHeadingsAsk()
    {
        QFETCH(bool, answer);
        QStringList headings{"name"};
        for (int i = 1; i <= 17; ++i) headings << QStringLiteral("Extra %1").arg(i);
        Recognised r;
        recognise(r, headings.join(','), ImportTarget::Rsd, answer);
        QCOMPARE(r.saved.size(), 15);
        QCOMPARE(r.saved.last(), QStringLiteral("CustomName15=Extra 15"));
        QCOMPARE(r.result.proceed, answer);
        QCOMPARE(r.ui.questions.size(), 1);
        QCOMPARE(r.ui.questions[0].title, QStringLiteral("Before you begin!"));
        QCOMPARE(r.ui.questions[0].text,
                 QStringLiteral("The column(s)  Extra 16, Extra 17 will not be imported unless you assign an existing "
                                "Pedimora field name (see Help for list) or a custom field heading to the column ie. "
                                "customfield1, customfield2 ...customfield6.\r\nDo you want to continue?"));
    }

    void noNameColumnEndsAfterStoringCustomNames()
    {
        Recognised r;
        recognise(r, "Animal,Sex", ImportTarget::Rsd);
        QVERIFY(!r.result.proceed);
        QCOMPARE(r.saved, QStringList{"CustomName1=Animal"});
        QCOMPARE(r.ui.messageTexts(),
                 QStringList{QStringLiteral(
                     "The program cannot determine which column contains the animal name. Open your CSV file and make "
                     "sure your first row contains the column headers. Rename the animal name column -   NAME\r\n"
                     "See Help for more details.")});
        QVERIFY(r.ui.questions.isEmpty());
    }

    void nonAsciiHeadingsCompareWithoutCase()
    {
        Recognised r;
        recognise(r, "Name,ÉTÉ", ImportTarget::Rsd);
        // Stored as the file wrote it, so an export gives the same heading back.
        QCOMPARE(r.saved, QStringList{QStringLiteral("CustomName1=ÉTÉ")});
    }
};

QTEST_GUILESS_MAIN(TestHeadings)
#include "tst_headings.moc"
