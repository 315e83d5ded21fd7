// Heading recognition for both importers' group tables.

#include "csv/csv_grid.h"
#include "csv/headings.h"
#include "domain/messages.h"
#include "recording_interaction.h"

#include <QtTest>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

// Checks how a CSV heading line is turned into a map from import fields to column numbers, for
// both import targets. Most tests go through recognise(), which runs recogniseHeadings() on a
// single line of headings and collects the result, the custom names it stores and the questions
// and messages it raises in one Recognised. The data-driven tests pass import fields and targets
// as table columns, which is why both enums are declared as metatypes here. Tests that depend on
// the values below the headings build their own grid instead.
Q_DECLARE_METATYPE(pedimora::ImportTarget)
Q_DECLARE_METATYPE(pedimora::ImportField)

namespace {

// Everything one run leaves behind. recognise() fills it in place, and the save callback writes to
// it while recognition is still running, so each test starts with a fresh one.
struct Recognised {
    HeadingRecognition result;
    // Kept in the order of the calls, so a comparison with a list checks the order of storing as
    // well as the content.
    QStringList saved;  // "column=value"
    RecordingInteraction ui;
};

// Runs the recognition on a grid that holds nothing but the heading line, so no decision can rest
// on cell values. Pass continueAnswer as false to play a person who declines to go on with
// unmatched columns.
void recognise(Recognised& r, const QString& headingLine, ImportTarget target, bool continueAnswer = true,
               const CsvChoices& choices = {})
{
    CsvGrid grid;
    grid.addLine(headingLine.toUtf8());
    // Set before the call, because the question is asked and answered inside recogniseHeadings().
    r.ui.answers[Question::UnmatchedColumns] = continueAnswer;
    r.result = recogniseHeadings(
        grid, target, r.ui,
        [&r, target](int field, const QString& value) {
            // The two targets store custom names under different setting names: field 1 is
            // CustomName1 for Rsd and fldCustomName1 for Cav.
            const QString setting = target == ImportTarget::Rsd ? QStringLiteral("CustomName") : QStringLiteral("fldCustomName");
            r.saved << setting + QString::number(field) + "=" + value;
        },
        choices);
    // A refusal is said as the dispatch says it.
    if (const Notice said = failureNotice(r.result.failure, AppSettings()); !said.text.isEmpty()) r.ui.message(said);
}

}  // namespace

// Each test method with a partner ending in _data runs once for every row of that table; the
// others run once.
class TestHeadings : public QObject {
    Q_OBJECT

private slots:
    // Each row gives one heading and the field it must fill. The two targets are mixed over the
    // rows, so a row vouches only for the target it names.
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
        // A plain id heading fills the animal's old id, while the sire and dam id headings below
        // fill the parents' id fields.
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
        // A bare number is enough to name a custom field: the heading 15 stands for custom field
        // 15 and needs no words around it.
        QTest::newRow("15 alone") << rsd << "15" << customField(15);
        // As people write them: letter case, spaces, underscores, hyphens
        // and dots make no difference.
        QTest::newRow("father_id") << rsd << "father_id" << ImportField::FatherId;
        QTest::newRow("Father ID") << cav << "Father ID" << ImportField::FatherId;
        QTest::newRow("mother-id") << rsd << "mother-id" << ImportField::MotherId;
        QTest::newRow("SireName") << rsd << "SireName" << ImportField::FatherName;
        QTest::newRow("DamName") << cav << "DamName" << ImportField::MotherName;
        QTest::newRow("FullName") << rsd << "FullName" << ImportField::Name;
        QTest::newRow("Registered Name") << cav << "Registered Name" << ImportField::Name;
        QTest::newRow("gender") << rsd << "gender" << ImportField::Sex;
        QTest::newRow("birth") << rsd << "birth" << ImportField::Dob;
        QTest::newRow("Date_Born") << cav << "Date_Born" << ImportField::Dob;
        QTest::newRow("Whelped") << rsd << "Whelped" << ImportField::Dob;
        QTest::newRow("hatched") << cav << "hatched" << ImportField::Dob;
        QTest::newRow("DOB") << rsd << "DOB" << ImportField::Dob;
        QTest::newRow("Registration Number") << rsd << "Registration Number" << ImportField::Tag;
        QTest::newRow("Registration No.") << cav << "Registration No." << ImportField::Tag;
        QTest::newRow("Reg. No") << rsd << "Reg. No" << ImportField::Tag;
        QTest::newRow("cage_no") << rsd << "cage_no" << ImportField::Cage;
        QTest::newRow("Custom Field 3") << rsd << "Custom Field 3" << customField(3);
        QTest::newRow("user_field_12") << rsd << "user_field_12" << customField(12);
    }
    // Puts the heading of the row second, after a name column, and expects its field to be mapped
    // to column 1.
    void groups()
    {
        QFETCH(ImportTarget, target);
        QFETCH(QString, heading);
        QFETCH(ImportField, field);
        Recognised r;
        // The leading name column is needed: without a column for the name, recognition does not
        // proceed. It also fixes the tested heading at column 1, counted from 0.
        recognise(r, "name," + heading, target);
        QVERIFY(r.result.proceed);
        // Column 1, also for a second name column: the rightmost wins.
        QCOMPARE(r.result.map.column(field), 1);
        // A heading the lists know stores no custom name. This holds for the custom field rows
        // too: "User Field7" points at field 7 without renaming it.
        QVERIFY(r.saved.isEmpty());
        QVERIFY(r.ui.questions.isEmpty());
    }

    // Compared as they are, no two fields may share a heading: the first
    // group would silently take the other's columns. And every field's
    // name, as the check and --map speak of it, finds that field.
    void noHeadingNamesTwoFields_data()
    {
        QTest::addColumn<ImportTarget>("target");
        QTest::newRow("rsd") << ImportTarget::Rsd;
        QTest::newRow("cav") << ImportTarget::Cav;
    }
    // Walks all heading groups of one target and remembers which field each normalised heading
    // belongs to. A heading may repeat within its own field, but not under another.
    void noHeadingNamesTwoFields()
    {
        QFETCH(ImportTarget, target);
        QHash<QString, ImportField> fieldOf;
        for (const HeadingGroup& group : headingGroups(target)) {
            for (const QString& heading : group.headings) {
                const QString key = headingKey(heading);
                // A heading that is reduced to nothing by headingKey() would be equal to every
                // other such heading.
                QVERIFY2(!key.isEmpty(), qPrintable(heading));
                // The default is the group's own field, so a key seen for the first time passes,
                // and only one stored earlier for another field fails.
                const ImportField known = fieldOf.value(key, group.field);
                QVERIFY2(known == group.field, qPrintable(QStringLiteral("\"%1\" names %2 and %3")
                                                              .arg(heading, importFieldName(known),
                                                                   importFieldName(group.field))));
                fieldOf.insert(key, group.field);
            }
        }
        // Goes through every field number from 0 up, so a newly added field is covered as soon as
        // kImportFieldCount includes it. The name is put in upper case to show that letter case
        // does not matter.
        for (int f = 0; f < kImportFieldCount; ++f) {
            // Starts as true so that the check below proves the call clears it for a real field.
            bool notImported = true;
            QVERIFY(importFieldNamed(importFieldName(ImportField(f)).toUpper(), &notImported) == ImportField(f));
            QVERIFY(!notImported);
        }
        // An unknown name and the words for leaving a column out both yield no field; only the
        // flag tells them apart. "girth" must leave it false, "Not Imported" must set it.
        bool notImported = false;
        QVERIFY(!importFieldNamed("girth", &notImported));
        QVERIFY(!notImported);
        QVERIFY(!importFieldNamed("Not Imported", &notImported));
        QVERIFY(notImported);
    }

    // The person's own choices (--map): a chosen heading takes its field
    // whatever the lists say, compared as headings are.
    void chosenFields_data()
    {
        QTest::addColumn<QString>("headings");
        QTest::addColumn<QStringList>("choices");  // "heading=field"
        // A column of -1 means that the field has no column.
        QTest::addColumn<QStringList>("columns");  // "field=column" for the fields that matter
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("an unlisted heading as the name")
            << "Code,Sex" << QStringList{"code=name"} << QStringList{"name=0", "sex=1"} << QStringList();
        QTest::newRow("written otherwise than in the file")
            << "Name,Sire Name" << QStringList{"SIRE_NAME=father id"}
            << QStringList{"father id=1", "father name=-1"} << QStringList();
        // Without the choice, Name in column 1 would be the name column. The choice holds column 0
        // against the listed heading that comes later.
        QTest::newRow("over a listed heading of the same field")
            << "Nickname,Name" << QStringList{"nickname=name"} << QStringList{"name=0"} << QStringList();
        // Both an empty field and "not imported" leave a column out. Weight is in no list, so it
        // would otherwise take custom field 1; the row checks that neither custom field 1 nor 2 is
        // used.
        QTest::newRow("a listed heading left out")
            << "Name,Colour,Weight" << QStringList{"colour=", "Weight=not imported"}
            << QStringList{"colour=-1", "custom field 1=-1", "custom field 2=-1"} << QStringList();
        // A custom field chosen for a later column is not given to an
        // earlier unlisted one.
        QTest::newRow("a custom field kept for its column")
            << "Name,Extra,Weight" << QStringList{"weight=custom field 1"}
            << QStringList{"custom field 1=2", "custom field 2=1"} << QStringList{"CustomName2=Extra", "CustomName1=Weight"};
    }
    // Turns the "heading=field" texts into choices, runs the recognition and looks up each
    // expected field by the name a person would use for it.
    void chosenFields()
    {
        QFETCH(QString, headings);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, saved);
        CsvChoices chosen;
        // Splits at the first equals sign: "code=name" gives code and name, and "colour=" gives
        // colour and an empty field.
        for (const QString& choice : choices) chosen.fieldOfHeading.append({choice.section('=', 0, 0), choice.section('=', 1)});
        Recognised r;
        recognise(r, headings, ImportTarget::Rsd, true, chosen);
        QVERIFY(r.result.proceed);
        QVERIFY(r.ui.questions.isEmpty());
        for (const QString& expected : columns) {
            bool notImported = false;
            const std::optional<ImportField> field = importFieldNamed(expected.section('=', 0, 0), &notImported);
            // Stops on a misspelt field name in the table before the optional is dereferenced on
            // the next line.
            QVERIFY2(field, qPrintable(expected));
            QCOMPARE(r.result.map.column(*field), expected.section('=', 1).toInt());
        }
        // The order matters: in the last row Extra is stored first, as field 2, because its column
        // comes before Weight, although Weight has field 1.
        QCOMPARE(r.saved, saved);
    }

    // Research pedigrees have ids and no names: each animal is named by its
    // id, so that parents given in the sire and dam columns find it.
    void idsWithoutNames_data()
    {
        QTest::addColumn<QString>("headings");
        QTest::addColumn<bool>("namedById");
        QTest::addColumn<int>("nameColumn");
        QTest::newRow("id,sire,dam") << "id,sire,dam" << true << 0;
        // Sex stands first here, so the id is in column 1 and the name must follow it there. This
        // shows that the id column is found by its heading, not by its position.
        QTest::newRow("UID, Father, Mother") << "Sex,UID,Father,Mother" << true << 1;
        // Where a name column exists it wins: the name is column 1, not the id's column 0, and
        // namedById stays false.
        QTest::newRow("a name column names them") << "ID,Name,sire" << false << 1;
    }
    void idsWithoutNames()
    {
        QFETCH(QString, headings);
        QFETCH(bool, namedById);
        QFETCH(int, nameColumn);
        Recognised r;
        recognise(r, headings, ImportTarget::Rsd);
        QVERIFY(r.result.proceed);
        QCOMPARE(r.result.namedById, namedById);
        QCOMPARE(r.result.map.column(ImportField::Name), nameColumn);
        // Using the id as the name does not take the column away from the id field; both point to
        // it, so links by id still work.
        QVERIFY(r.result.map.has(ImportField::OldId));
        QVERIFY(!r.result.noFatherNameColumn);
        QVERIFY(r.ui.messageTexts().isEmpty());
    }

    void cavTableDiffers()
    {
        // Date Bought and Price are custom fields there; customfield1 is no group;
        // a call name is recognised and then ignored.
        Recognised r;
        // Date Bought, Price and customfield1 take custom fields 1 to 3 in column order. Call
        // Name, in column 4, gets neither a field nor a stored custom name.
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
        // These flags report missing columns, so a heading line with sex, father and mother must
        // leave all three false.
        QVERIFY(!r.result.noSexColumn && !r.result.noFatherNameColumn && !r.result.noMotherNameColumn);
        QVERIFY(r.saved.isEmpty());
    }

    void unlistedHeadingsBecomeCustomFields()
    {
        Recognised r;
        // Traced through: Weight, x, Eye Colour and y take fields 1 to 4 from columns 1 to 4. Then
        // customfield1 in column 5 moves field 1 from column 1 to column 5, while the stored name
        // for field 1 remains Weight.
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
        // Column 2 is empty, so the scan ends there. Breed in column 3 is a listed heading and
        // still gets no column, and Unlisted is not stored as a custom field.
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
    // There are 15 custom fields, so of 17 unlisted headings the last two find no room and the
    // person is asked whether to go on without them.
    void seventeenUnlistedHeadingsAsk()
    {
        QFETCH(bool, answer);
        QStringList headings{"name"};
        for (int i = 1; i <= 17; ++i) headings << QStringLiteral("Extra %1").arg(i);
        Recognised r;
        recognise(r, headings.join(','), ImportTarget::Rsd, answer);
        // Expected for both answers: the 15 names are stored even when the person then declines.
        QCOMPARE(r.saved.size(), 15);
        QCOMPARE(r.saved.last(), QStringLiteral("CustomName15=Extra 15"));
        // The answer alone decides whether the import proceeds.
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
        // Animal is not a listed name heading and there is no id column to stand in for it. It
        // becomes custom field 1, and only after that does the recognition fail for want of a
        // name.
        recognise(r, "Animal,Sex", ImportTarget::Rsd);
        QVERIFY(!r.result.proceed);
        QCOMPARE(r.saved, QStringList{"CustomName1=Animal"});
        // The message is built from the failure in the result and sent on by recognise(), so this
        // also checks that the headings found are listed in it.
        QCOMPARE(r.ui.messageTexts(),
                 QStringList{QStringLiteral(
                     "The program cannot determine which column contains the animal name. Open your CSV file and make "
                     "sure your first row contains the column headers. Rename the animal name column -   NAME\r\n"
                     "The headings found: Animal, Sex\r\n"
                     "See Help for more details.")});
        QVERIFY(r.ui.questions.isEmpty());
    }

    // A father or mother column under a name heading that holds the file's
    // ids links by id; one name, or one text that could be a name, keeps
    // it a name column, and so does the person's choice.
    void parentIdsUnderNameHeadings_data()
    {
        QTest::addColumn<ImportTarget>("target");
        QTest::addColumn<QString>("csv");  // lines split at '|'
        QTest::addColumn<QStringList>("choices");  // "heading=field"
        QTest::addColumn<QString>("sire");  // the field the Sire column fills
        const auto rsd = ImportTarget::Rsd;
        // The only sire value, 1, is the id of animal A and nobody's name, so the column is taken
        // as father ids.
        QTest::newRow("ids") << rsd << "ID,Name,Sire|1,A,|2,B,1" << QStringList() << "father id";
        QTest::newRow("ids into CAV") << ImportTarget::Cav << "ID,Name,Sire|1,A,|2,B,1" << QStringList() << "father id";
        // NA and 0 stand for an unknown parent and 77 is nobody's id here, yet the 1 in the second
        // animal's row is enough to make it an id column.
        QTest::newRow("with a parent outside the file and unknowns")
            << rsd << "ID,Name,Sire|1,A,NA|2,B,1|3,C,77|4,D,0" << QStringList() << "father id";
        // The second animal is itself called 1, so the sire 1 could be meant as a name and the
        // column keeps its heading's meaning.
        QTest::newRow("an id that is also an animal's name") << rsd << "ID,Name,Sire|1,A,|2,1,1" << QStringList()
                                                             << "father name";
        QTest::newRow("a text among the ids") << rsd << "ID,Name,Sire|1,A,|2,B,1|3,C,Ch A" << QStringList()
                                              << "father name";
        // 5 looks like an id but belongs to no animal in the file, so nothing shows that the
        // column holds ids.
        QTest::newRow("no value is an id") << rsd << "ID,Name,Sire|1,A,|2,B,5" << QStringList() << "father name";
        QTest::newRow("names only") << rsd << "ID,Name,Sire|1,A,|2,B,A" << QStringList() << "father name";
        QTest::newRow("no id column") << rsd << "Name,Sire|A,|B,1" << QStringList() << "father name";
        // SireId already fills the father id from column 3, so Sire remains the name column
        // although its value matches an id.
        QTest::newRow("a father id column beside it")
            << rsd << "ID,Name,Sire,SireId|1,A,,|2,B,1,1" << QStringList() << "father name";
        QTest::newRow("the person's choice") << rsd << "ID,Name,Sire|1,A,|2,B,1" << QStringList{"sire=father name"}
                                             << "father name";
    }
    // Builds the grid itself, because the decision needs the animals' rows and recognise()
    // supplies only a heading line.
    void parentIdsUnderNameHeadings()
    {
        QFETCH(ImportTarget, target);
        QFETCH(QString, csv);
        QFETCH(QStringList, choices);
        QFETCH(QString, sire);
        CsvGrid grid;
        for (const QString& line : csv.split('|')) grid.addLine(line.toUtf8());
        CsvChoices chosen;
        for (const QString& choice : choices) chosen.fieldOfHeading.append({choice.section('=', 0, 0), choice.section('=', 1)});
        RecordingInteraction ui;
        // No save callback is given; each heading in these rows is a listed one, so there is no
        // custom name to store.
        const HeadingRecognition result = recogniseHeadings(grid, target, ui, {}, chosen);
        QVERIFY(result.proceed);
        // Sire follows ID and Name in most rows and Name alone in one: with ID first this is 1 + 1
        // = 2, otherwise 0 + 1 = 1.
        const int sireColumn = int(grid.cellText(0, 0) == "ID") + 1;
        bool notImported = false;
        // Dereferenced without a check, so the sire entry of each row must be a field name that
        // importFieldNamed() knows.
        const ImportField field = *importFieldNamed(sire, &notImported);
        QCOMPARE(result.map.column(field), sireColumn);
        const ImportField other = field == ImportField::FatherId ? ImportField::FatherName : ImportField::FatherId;
        // Compared with the Sire column and not with -1, because the other field may rightly have
        // a column of its own, as SireId has in column 3.
        QVERIFY(result.map.column(other) != sireColumn);
    }

    void nonAsciiHeadingsCompareWithoutCase()
    {
        Recognised r;
        recognise(r, "Name,ÉTÉ", ImportTarget::Rsd);
        // Stored as the file wrote it, so an export gives the same heading back.
        QCOMPARE(r.saved, QStringList{QStringLiteral("CustomName1=ÉTÉ")});
    }
};

// Runs without a GUI application: questions and messages go to the recording object, so no window
// is needed.
QTEST_GUILESS_MAIN(TestHeadings)
#include "tst_headings.moc"
