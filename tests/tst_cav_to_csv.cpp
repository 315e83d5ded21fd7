// CAV to CSV: the animals of a CAV database, parents as ids.

#include "cav_test_support.h"
#include "dispatch/dispatch.h"
#include "file_bytes.h"
#include "recording_interaction.h"
#include "table_dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

namespace {

const QString kHeading = QStringLiteral(
    "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHERID,MOTHERID,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,ID,FATHER,MOTHER");

QString csvPath(const QString& source) { return getNewName(source, QStringLiteral("( tree ).csv")); }

}  // namespace

class TestCavToCsv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    void smallHerdThroughAccessDriver();
    void progress_data();
    void progress();
    void dollarRulePerField();
    void parentsLinkBackByIdAfterImport();
    void failures_data();
    void failures();
    void missingColumnsGiveEmptyFields();
    void cancelKeepsEarlierExport();
    void cancelWhileWriting_data();
    void cancelWhileWriting();
    void cancelWhileWaiting_data();
    void cancelWhileWaiting();
    void impossibleDateIsReported();

private:
    ConversionResult run(ConversionRequest& request, RecordingInteraction& ui)
    {
        return runConverter(Converter::CavToCsv, request, ui);
    }
    // A request for a stand-in herd.cav in dir holding tree; no source path
    // when it could not be made.
    ConversionRequest herd(const QTemporaryDir& dir, const QList<CavRow>& tree)
    {
        ConversionRequest request;
        request.settings = OdbcSandbox::standInSettings();
        const QString path = dir.filePath(QStringLiteral("herd.cav"));
        if (makeStandInCav(path) && insertRows(path, QStringLiteral("tree"), tree)) request.sourcePath = path;
        return request;
    }
    OdbcSandbox sandbox_;
};

void TestCavToCsv::smallHerdThroughAccessDriver()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.sourcePath = copyAccessFixture(QStringLiteral("small-herd.cav"), dir.path());
    const QByteArray before = fileDigest(request.sourcePath);
    // An earlier export is replaced after a question.
    QFile stale(csvPath(request.sourcePath));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old export\r\n");
    stale.close();

    RecordingInteraction ui;
    ui.answers.insert(Question::Overwrite, true);
    const ConversionResult result = run(request, ui);
    QVERIFY(result.isSuccess());
    QCOMPARE(ui.questions.size(), 1);
    QCOMPARE(ui.questions[0].key, Question::Overwrite);
    QCOMPARE(ui.messageTexts(), QStringList{"Export completed"});
    QVERIFY(!ui.progressOpen);
    QCOMPARE(request.destinationPath, csvPath(request.sourcePath));
    // Every value as small-herd.json lists it: fields with commas and line
    // breaks quoted, backticks and "$"-apostrophes back to apostrophes, "$25"
    // kept, dates at midnight cut to the date, parents as the first animal
    // of that name (a name with a comma included), then each animal's id and
    // its parents' names as stored (a mother who is no animal included).
    QCOMPARE(fileBytes(request.destinationPath), fileBytes(QStringLiteral(PEDIMORA_FIXTURES "/access/small-herd-tree.expected.csv")));
    QCOMPARE(fileDigest(request.sourcePath), before);
}

void TestCavToCsv::progress_data()
{
    QTest::addColumn<int>("animals");
    QTest::addColumn<QStringList>("texts");
    const QString t = QStringLiteral("Reading the animals: %1 of %2");
    // Then the lines are written, once every name is known.
    const QString w = QStringLiteral("Writing animals: %1 of %2");
    QTest::newRow("empty herd") << 0 << QStringList();
    QTest::newRow("3 animals") << 3 << QStringList{t.arg(0).arg(3), w.arg(0).arg(3)};
    QTest::newRow("12 animals") << 12
                                << QStringList{t.arg(0).arg(12), t.arg(5).arg(12), t.arg(10).arg(12),
                                               w.arg(0).arg(12), w.arg(5).arg(12), w.arg(10).arg(12)};
}

void TestCavToCsv::progress()
{
    QFETCH(int, animals);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    QList<CavRow> rows;
    for (int i = 0; i < animals; ++i) rows.append({{"name", QStringLiteral("Animal %1").arg(i)}, {"sex", "male"}});
    ConversionRequest request = herd(dir, rows);
    QVERIFY(!request.sourcePath.isEmpty());

    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    QCOMPARE(ui.progressTexts, texts);
    // One yield point per animal read and one per line written.
    QCOMPARE(ui.yields, 2 * animals);
    const QList<QByteArray> lines = fileBytes(request.destinationPath).split('\n');
    QCOMPARE(lines.size(), animals + 2);  // heading, animals, and the empty tail
    QCOMPARE(lines.first(), (kHeading + QStringLiteral("\r")).toUtf8());
}

void TestCavToCsv::dollarRulePerField()
{
    QTemporaryDir dir;
    ConversionRequest request = herd(dir, {{{"name", "Sam$s Joy"}, {"notes", "Paid $25, gave O`Malley a $5 tip"}, {"ps", "sam$S JOY"}}});
    QVERIFY(!request.sourcePath.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    // The name's "$" is an apostrophe; the notes' money stays money (and
    // their comma, quoted); the father's name finds the animal whatever its
    // letter case.
    QCOMPARE(fileBytes(request.destinationPath),
             (kHeading + QStringLiteral("\r\nSam's Joy,,,,,\"Paid $25, gave O'Malley a $5 tip\",1,,,,,,,1,sam'S JOY,\r\n"))
                 .toUtf8());
}

void TestCavToCsv::parentsLinkBackByIdAfterImport()
{
    QTemporaryDir dir;
    // FATHERID and MOTHERID refer to the ID column; Ghost is no animal of
    // the herd and is kept by name only.
    ConversionRequest request = herd(dir, {{{"id", "5"}, {"name", "Rex, Sr"}, {"sex", "male"}},
                                           {{"id", "9"}, {"name", "Bella"}, {"sex", "female"}, {"notes", "a\r\nb"}},
                                           {{"id", "12"}, {"name", "Max"}, {"ps", "Rex, Sr"}, {"pd", "Bella"}},
                                           {{"id", "20"}, {"name", "Orphan"}, {"ps", "Ghost \"G\""}, {"pd", "Bella"}}});
    QVERIFY(!request.sourcePath.isEmpty());
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    QCOMPARE(fileBytes(request.destinationPath),
             (kHeading + QStringLiteral("\r\n"
                                        "\"Rex, Sr\",,,male,,,,,,,,,,5,,\r\n"
                                        "Bella,,,female,,\"a\r\nb\",,,,,,,,9,,\r\n"
                                        "Max,,,,,,5,9,,,,,,12,\"Rex, Sr\",Bella\r\n"
                                        "Orphan,,,,,,,9,,,,,,20,\"Ghost \"\"G\"\"\",Bella\r\n"))
                 .toUtf8());

    // The file imported: ids kept as the old ids, parents linked to the
    // animals those ids name, the unknown father kept by name (the import
    // stores no double quote characters).
    ConversionRequest back;
    back.sourcePath = request.destinationPath;
    back.destinationPath = dir.filePath(QStringLiteral("back.cax"));
    back.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    RecordingInteraction importUi;
    const ConversionResult imported = runConverter(Converter::CsvToRsd, back, importUi);
    QVERIFY2(imported.isSuccess(), qPrintable(importUi.messageTexts().join('\n')));
    QCOMPARE(dumpRows(back.destinationPath,
                      QStringLiteral("SELECT t.oldId, t.name, t.notes, f.oldId, m.oldId, t.ps, t.pd FROM tree t "
                                     "LEFT JOIN tree f ON f.id = t.fatherId LEFT JOIN tree m ON m.id = t.motherId "
                                     "ORDER BY t.id")),
             (QStringList{"5|Rex, Sr||<null>|<null>||", "9|Bella|a\r\nb|<null>|<null>||",
                          "12|Max||5|9|Rex, Sr|Bella", "20|Orphan||<null>|9|Ghost G|Bella"}));
}

void TestCavToCsv::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mustSay");
    QTest::newRow("missing file") << "missing" << "does not exist";
    QTest::newRow("not an Access database") << "text" << "Cannot open the CAV database";
    QTest::newRow("no tree table") << "no tree" << "it has no table \"tree\"";
}

void TestCavToCsv::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, mustSay);
    QTemporaryDir dir;
    ConversionRequest request;
    request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
    if (kind == QLatin1String("text")) {
        QFile f(request.sourcePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("NAME,SEX\r\nDuke,male\r\n");
    } else if (kind == QLatin1String("no tree")) {
        request.settings = OdbcSandbox::standInSettings();
        QVERIFY(makeStandInCav(request.sourcePath, nullptr, {"tree"}));
    }
    RecordingInteraction ui;
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages.first().contains(mustSay), qPrintable(ui.messages.first()));
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Export completed")));
    QVERIFY(!QFile::exists(csvPath(request.sourcePath)));
    QVERIFY(!ui.progressOpen);
}

void TestCavToCsv::missingColumnsGiveEmptyFields()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(request.sourcePath, nullptr, {"tree"}));
    // An older layout: no colour, breed, notes, cage, tag, prefix, suffix,
    // call name or mother; the name comes after the father's name.
    QVERIFY(execStandIn(request.sourcePath, QStringLiteral("CREATE TABLE tree (ps VARCHAR(255), id INTEGER PRIMARY KEY, "
                                                         "sex VARCHAR(50), name VARCHAR(255), dob DATETIME)")));
    QVERIFY(insertRows(request.sourcePath, QStringLiteral("tree"),
                       {{{"id", "7"}, {"name", "Rex"}, {"sex", "male"}}, {{"id", "9"}, {"name", "Bella"}, {"ps", "Rex"}}}));
    RecordingInteraction ui;
    QVERIFY(run(request, ui).isSuccess());
    QCOMPARE(fileBytes(request.destinationPath),
             (kHeading + QStringLiteral("\r\nRex,,,male,,,,,,,,,,7,,\r\nBella,,,,,,7,,,,,,,9,Rex,\r\n")).toUtf8());
}

void TestCavToCsv::cancelKeepsEarlierExport()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.sourcePath = copyAccessFixture(QStringLiteral("small-herd.cav"), dir.path());
    QFile earlier(csvPath(request.sourcePath));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier, complete export\r\n");
    earlier.close();

    RecordingInteraction ui;
    ui.cancelAtYield = 4;
    ui.answers.insert(Question::Overwrite, true);
    ui.answers.insert(Question::DeleteIncomplete, true);
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QCOMPARE(ui.yields, 4);
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Export completed")));
    // Nothing was written before the cancel, so nothing of this run is left
    // to delete, and the earlier file stays.
    QCOMPARE(fileBytes(csvPath(request.sourcePath)), QByteArray("an earlier, complete export\r\n"));
    QVERIFY(!ui.progressOpen);
}

void TestCavToCsv::cancelWhileWriting_data()
{
    QTest::addColumn<bool>("deleteIncomplete");
    QTest::newRow("Yes deletes the incomplete file") << true;
    QTest::newRow("No keeps what was written") << false;
}

// The lines are written after the last animal is read; a cancel then still
// stops at once and leaves the choice of the incomplete file.
void TestCavToCsv::cancelWhileWriting()
{
    QFETCH(bool, deleteIncomplete);
    QTemporaryDir dir;
    QList<CavRow> rows;
    for (int i = 0; i < 12; ++i) rows.append({{"name", QStringLiteral("Animal %1").arg(i)}});
    ConversionRequest request = herd(dir, rows);
    QVERIFY(!request.sourcePath.isEmpty());

    RecordingInteraction ui;
    ui.cancelAtYield = 12 + 3;  // every animal read, then the third line written
    ui.answers.insert(Question::DeleteIncomplete, deleteIncomplete);
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QCOMPARE(ui.yields, 15);
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Export completed")));
    QCOMPARE(QFile::exists(request.destinationPath), !deleteIncomplete);
    if (!deleteIncomplete)
        QCOMPARE(fileBytes(request.destinationPath),
                 (kHeading + QStringLiteral("\r\nAnimal 0,,,,,,,,,,,,,1,,\r\nAnimal 1,,,,,,,,,,,,,2,,"
                                            "\r\nAnimal 2,,,,,,,,,,,,,3,,\r\n")).toUtf8());
    QVERIFY(!ui.progressOpen);
}

void TestCavToCsv::cancelWhileWaiting_data()
{
    QTest::addColumn<QString>("waitingOn");
    QTest::newRow("reading the animals") << "Reading animals from the CAV database";
    QTest::newRow("closing the table") << "Finishing the reading of animals";
    QTest::newRow("before the file is saved") << "Saving the file";
}

// A Cancel during one of the long single calls, or before the file takes
// its name, leaves no new file behind.
void TestCavToCsv::cancelWhileWaiting()
{
    QFETCH(QString, waitingOn);
    QTemporaryDir dir;
    ConversionRequest request = herd(dir, {{{"name", "Rex"}}, {{"name", "Bella"}}});
    QVERIFY(!request.sourcePath.isEmpty());

    RecordingInteraction ui;
    ui.cancelWhileWaitingOn = waitingOn;
    ui.answers.insert(Question::DeleteIncomplete, true);
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Cancelled);
    QVERIFY(ui.waitTexts.contains(waitingOn));
    QVERIFY(!ui.messageTexts().contains(QStringLiteral("Export completed")));
    QVERIFY(!ui.progressOpen);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("herd.cav")});
}

void TestCavToCsv::impossibleDateIsReported()
{
    QTemporaryDir dir;
    ConversionRequest request = herd(dir, {{{"name", "Old Timer"}, {"dob", "1900-01-00 00:00:00"}}, {{"name", "Young"}, {"dob", "2001-02-03 00:00:00"}}});
    QVERIFY(!request.sourcePath.isEmpty());
    RecordingInteraction ui;
    const ConversionResult result = run(request, ui);
    QCOMPARE(result.status, ConversionResult::Status::Completed);
    QCOMPARE(ui.messageTexts().size(), 2);
    QCOMPARE(ui.messageTexts().first(), QStringLiteral("Export completed"));
    QVERIFY2(ui.messageTexts().last().contains(QLatin1String("tree record 1, dob: the driver gave \"1900-01-00 00:00:00\"")),
             qPrintable(ui.messageTexts().last()));
    QCOMPARE(fileBytes(request.destinationPath),
             (kHeading + QStringLiteral("\r\nOld Timer,,,,,,,,,,,,,1,,\r\nYoung,,,,2001-02-03,,,,,,,,,2,,\r\n")).toUtf8());
    // The value is a finding of the run: the results window, --report and
    // the command line list it as they list every other finding.
    QCOMPARE(result.findings.size(), 1);
    QCOMPARE(result.findings.first().kind, FindingKind::ValueNotAsStored);
    const QString line = QStringLiteral("tree record 1, dob: the driver gave \"1900-01-00 00:00:00\"");
    QVERIFY2(ui.messageTexts().last().startsWith(QStringLiteral("1 values could not be exported as stored:\r\n") + line),
             qPrintable(ui.messageTexts().last()));
    const RunReport report = runReport(Converter::CavToCsv, request, result);
    QVERIFY(report.notes.isEmpty());
    QVERIFY2(runReportText(report).contains(QStringLiteral("1 values could not be exported as stored:\r\n") + line),
             qPrintable(runReportText(report)));
    QVERIFY(QString::fromUtf8(runReportCsv(report))
                .contains(QStringLiteral("Value not as stored,,\"tree record 1, dob: the driver gave \"\"1900-01-00 00:00:00\"\"")));
}

QTEST_GUILESS_MAIN(TestCavToCsv)
#include "tst_cav_to_csv.moc"
