// One percentage for a whole run, and progress in the person's words: the
// run's steps and their shares, the words and numbers shown, and every
// conversion run through the dispatch as the window and the command line run
// it.

#include "cav_test_support.h"
#include "recording_interaction.h"

#include "dispatch/dispatch.h"
#include "domain/progress_words.h"
#include "run/run_progress.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// Every percentage the person saw, as the command line prints it.
class PercentRecorder : public RecordingInteraction {
public:
    QList<int> percents;
    void progressSetValue(int value) override
    {
        RecordingInteraction::progressSetValue(value);
        // The product is taken in qint64 because value * 100 could overflow an int. The division
        // drops the fraction, so 999 of 1000 gives 99 and 100 appears only once value reaches the
        // maximum. A maximum of zero or less gives 0 and avoids dividing by it.
        percents << (progressMaximum > 0 ? int(qint64(value) * 100 / progressMaximum) : 0);
    }
};

// One position asked of a plan: enter step (when given), then done of total.
struct Asked {
    // Left empty, the position is asked again within the current step. That differs from naming
    // the same step again, which in a plan with repeated steps moves on to the next of them.
    std::optional<ProgressStep> enter;
    qint64 done;
    qint64 total;
};

}  // namespace

// QTest columns hold their values by metatype, which is what these lines declare for a plan and
// for a list of asked positions.
Q_DECLARE_METATYPE(std::vector<StepShare>)
Q_DECLARE_METATYPE(QList<Asked>)

class RunProgressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void positions_data();
    void positions();
    void words_data();
    void words();
    void wholeRun_data();
    void wholeRun();

private:
    bool writeHerd(const QString& path, int animals);
    QString prepared(const QString& name) const { return sources_.filePath(name); }
    OdbcSandbox sandbox_;
    // Filled once by initTestCase and shared by the rows of wholeRun, which copy from it and leave
    // it as it was.
    QTemporaryDir sources_;
};

using S = ProgressStep;

// True only when the file opened and every byte was taken, so a short write counts as a failure.
bool RunProgressTest::writeHerd(const QString& path, int animals)
{
    // Parents by id and by name; no sex column, so sexes are worked out
    // from the offspring.
    QByteArray csv = "Name,ID,SireId,DamId,Father,Mother\r\n";
    for (int i = 1; i <= animals; ++i) {
        // Rows 1 to 10 have no parents, so the largest step back, 9, cannot fall before row 1. Row
        // 12 names its parents by id, 1007 and 1008; row 13 by name, Animal 6 and Animal 4; row 14
        // has none. Parents therefore come from earlier rows.
        const bool byId = i > 10 && i % 3 == 0;
        const bool byName = i > 10 && i % 3 == 1;
        csv += QStringLiteral("Animal %1,%2,%3,%4,%5,%6\r\n")
                   .arg(i)
                   .arg(1000 + i)
                   .arg(byId ? QString::number(1000 + i - 5) : QString())
                   .arg(byId ? QString::number(1000 + i - 4) : QString())
                   .arg(byName ? QStringLiteral("Animal %1").arg(i - 7) : QString())
                   .arg(byName ? QStringLiteral("Animal %1").arg(i - 9) : QString())
                   .toUtf8();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size();
}

void RunProgressTest::initTestCase()
{
    QVERIFY(sandbox_.isValid());
    QVERIFY(writeHerd(prepared("herd.csv"), 150));
    // The database sources are the same herd converted.
    QVERIFY(makeStandInCav(prepared("herd.cav")));
    for (const auto& [converter, destination] : {std::pair{Converter::CsvToRsd, prepared("herd.cax")},
                                                 std::pair{Converter::CsvToCav, prepared("herd.cav")}}) {
        // A new recorder for each conversion, so the messages printed on a failure belong to that
        // one.
        RecordingInteraction ui;
        // The herd has no sex column, so the question about missing sexes needs an answer.
        ui.answers = {{Question::MissingSex, true}, {Question::Overwrite, true}};
        ConversionRequest request;
        request.settings = OdbcSandbox::standInSettings();
        request.sourcePath = prepared("herd.csv");
        request.destinationPath = destination;
        QVERIFY2(runConverter(converter, request, ui).isSuccess(), qPrintable(ui.messages.join(" / ")));
    }
}

void RunProgressTest::positions_data()
{
    QTest::addColumn<std::vector<StepShare>>("plan");
    QTest::addColumn<QList<Asked>>("asked");
    QTest::addColumn<QList<int>>("positions");  // thousandths of the run

    // Shares of 1, 2 and 1 make 4, so the steps cover 0 to 250, 250 to 750 and 750 to 1000
    // thousandths. The expected positions of the rows using this plan follow from these bounds.
    const std::vector<StepShare> three{{S::ReadingFile, 1}, {S::LinkingFathers, 2}, {S::WritingAnimals, 1}};
    QTest::newRow("each step its share") << three
                                         << QList<Asked>{{S::ReadingFile, 0, 10}, {{}, 10, 10},
                                                         {S::LinkingFathers, 50, 100}, {S::WritingAnimals, 0, 4},
                                                         {{}, 4, 4}}
                                         << QList<int>{0, 250, 500, 750, 1000};
    // Half of reading is 125. Writing then starts at its own bound, 750, though linking was never
    // entered.
    QTest::newRow("a skipped step hands its share on")
        << three << QList<Asked>{{S::ReadingFile, 5, 10}, {S::WritingAnimals, 0, 8}} << QList<int>{125, 750};
    // 60 of 100 is 250 + 300 = 550. Counting again from 10 would give 300, so 550 is held until 80
    // of 100 passes it with 650.
    QTest::newRow("a step that counts again does not go back")
        << three << QList<Asked>{{S::LinkingFathers, 60, 100}, {S::LinkingFathers, 10, 100}, {{}, 80, 100}}
        << QList<int>{550, 550, 650};
    // A total of -1 or 0 gives no fraction to work with, so the run stays at 250, where linking
    // starts.
    QTest::newRow("a step of no length holds where the run is")
        << three << QList<Asked>{{S::ReadingFile, 10, 10}, {S::LinkingFathers, 3, -1}, {S::LinkingFathers, 3, 0}}
        << QList<int>{250, 250, 250};
    // FindingSexes has no share here, so the run holds at 500. Half of writing then gives 750 +
    // 125 = 875.
    QTest::newRow("a step outside the plan holds, a later one goes on")
        << three << QList<Asked>{{S::LinkingFathers, 1, 2}, {S::FindingSexes, 1, 1}, {S::WritingAnimals, 1, 2}}
        << QList<int>{500, 500, 875};
    // Half of reading would be 125, behind the 750 already reached.
    QTest::newRow("a step never goes back to one passed")
        << three << QList<Asked>{{S::WritingAnimals, 0, 1}, {S::ReadingFile, 1, 2}} << QList<int>{750, 750};
    // Each enter of the same step takes the next entry in the plan. The bounds are 250, 500 and
    // 1000, so 0 of 5 in the second gives 250 and 1 of 2 in the third gives 750.
    QTest::newRow("repeated steps are taken in turn")
        << std::vector<StepShare>{{S::WritingRecords, 1}, {S::WritingRecords, 1}, {S::WritingRecords, 2}}
        << QList<Asked>{{S::WritingRecords, 1, 1}, {S::WritingRecords, 0, 5}, {S::WritingRecords, 1, 2}}
        << QList<int>{250, 250, 750};
    // The fraction is capped at the whole step: 30 of 10 ends at 250, not 750.
    QTest::newRow("more done than the total") << three << QList<Asked>{{S::ReadingFile, 30, 10}} << QList<int>{250};
    // Shares that add up to 0 cannot be divided among steps, so the position stays 0.
    QTest::newRow("no weight at all: no plan") << std::vector<StepShare>{{S::ReadingFile, 0}}
                                                << QList<Asked>{{S::ReadingFile, 1, 2}} << QList<int>{0};
}

void RunProgressTest::positions()
{
    QFETCH(std::vector<StepShare>, plan);
    QFETCH(QList<Asked>, asked);
    QFETCH(QList<int>, positions);
    RunProgress run;
    run.begin(plan);
    QList<int> seen;
    for (const Asked& a : asked) {
        // Entering only when a step is given keeps a repeated question from counting as a new
        // start of the step.
        if (a.enter) run.enter(*a.enter);
        seen << run.position(a.done, a.total);
    }
    QCOMPARE(seen, positions);
    // The full scale is expected whatever position the run had reached, even 0 in the row without
    // weight.
    QCOMPARE(run.complete(), RunProgress::kScale);
    // Ending drops the plan as well as the position, so nothing of this run carries over.
    run.end();
    QVERIFY(!run.planned());
    QCOMPARE(run.position(), 0);
}

void RunProgressTest::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fathers") << stepProgressText(S::LinkingFathers, 568728, 990000)
                             << "Linking fathers: 568,728 of 990,000";
    QTest::newRow("millions") << stepProgressText(S::WritingAnimals, 1234567, 2000000)
                              << "Writing animals: 1,234,567 of 2,000,000";
    // A negative total means it is not known, and the "of" part is left out.
    QTest::newRow("no total") << stepProgressText(S::ReadingNames, 1500, -1) << "Reading the names of the animals: 1,500";
    QTest::newRow("records of a table") << stepProgressText(S::WritingRecords, 2, 40, "soldStock")
                                        << "Writing sold stock: 2 of 40";
    QTest::newRow("animals of a table") << stepProgressText(S::LinkingAnimals, 0, 3, "BREEDING")
                                        << "Linking the animals of matings: 0 of 3";
    // The arguments are records read, bytes read and file size. The estimate scales the records by
    // the bytes: 120,000 * 107.25 / 13 = 990,000.
    QTest::newRow("reading, the total estimated")
        << fileReadingText(120000, 13'000'000, 107'250'000) << "Reading the file: 120,000 of about 990,000 records";
    QTest::newRow("reading, a small estimate") << fileReadingText(400, 4000, 10000)
                                               << "Reading the file: 400 of about 1,000 records";
    // 40% of the file is read, but 40 records are too few to base an estimate on.
    QTest::newRow("reading, too few rows to tell") << fileReadingText(40, 4000, 10000) << "Reading the file: 40 records";
    // Here the records are many but only 0.5% of the bytes are read, so again no total is given.
    QTest::newRow("reading, too little of the file to tell")
        << fileReadingText(1000, 50'000, 10'000'000) << "Reading the file: 1,000 records";
    QTest::newRow("reading, the first record") << fileReadingText(1, 60, 5000) << "Reading the file: 1 record";
    // Zero bytes read must not be divided by, and zero takes the plural.
    QTest::newRow("reading, nothing yet") << fileReadingText(0, 0, 5000) << "Reading the file: 0 records";
    // With every byte read the count is exact, so no "about" follows.
    QTest::newRow("reading, at the end") << fileReadingText(1234, 5000, 5000) << "Reading the file: 1,234 records";
    QTest::newRow("searching names") << searchingNamesText("tree", "motherId") << "Searching the names of mothers";
    QTest::newRow("saving links") << savingLinksText("vaccinations", "nameId")
                                  << "Saving the links to the animals of vaccinations";
    QTest::newRow("reading a table") << readingTableText("expenditure") << "Reading expenses from the CAV database";
}

void RunProgressTest::words()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void RunProgressTest::wholeRun_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("source");
    // The list need be neither complete nor in order: wholeRun looks for each text anywhere among
    // those shown.
    QTest::addColumn<QStringList>("steps");  // texts the run must show, by their start

    QTest::newRow("CSV to RSD") << "csv" << "rsd" << "herd.csv"
                                << QStringList{"Reading the file: ", "Checking the animals: ", "Finding the parents: ",
                                               "Linking fathers: ", "Linking mothers: ",
                                               "Finding sexes from offspring: ", "Writing animals: "};
    QTest::newRow("CSV to CAV") << "csv" << "cav" << "herd.csv"
                                << QStringList{"Reading the file: ", "Finding the parents: ",
                                               "Finding sexes from offspring: ", "Writing animals: "};
    QTest::newRow("RSD to CAV") << "rsd" << "cav" << "herd.cax"
                                << QStringList{"Reading the names of the animals: ", "Writing animals: "};
    QTest::newRow("CAV to RSD") << "cav" << "rsd" << "herd.cav"
                                << QStringList{"Writing animals: ", "Reading the names of the animals: ",
                                               "Linking fathers: ", "Linking mothers: "};
    QTest::newRow("CAV to CSV") << "cav" << "csv" << "herd.cav"
                                << QStringList{"Reading the animals: ", "Writing animals: "};
    QTest::newRow("RSD to CSV") << "rsd" << "csv" << "herd.cax"
                                << QStringList{"Reading the names of the animals: ", "Writing animals: "};
    QTest::newRow("RSD to workbook") << "rsd" << "xlsx" << "herd.cax"
                                     << QStringList{"Reading the names of the animals: ", "Writing animals: "};
    QTest::newRow("CAV to workbook") << "cav" << "xlsx" << "herd.cav"
                                     << QStringList{"Reading the animals: ", "Writing animals: "};
}

void RunProgressTest::wholeRun()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, source);
    QFETCH(QStringList, steps);
    QTemporaryDir dir;
    const QString path = dir.filePath(source);
    // Each row converts its own copy in its own folder, so no output of one row is in the way of
    // another.
    QVERIFY(QFile::copy(prepared(source), path));
    const DispatchDecision decision = decideConversion(from, to, path);
    QVERIFY2(decision.message.isEmpty(), qPrintable(decision.message));
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = path;
    request.destinationPath = decision.destinationPath;
    if (decision.needsCavFile) {
        request.destinationPath = dir.filePath("new.cav");
        QVERIFY(makeStandInCav(request.destinationPath));
    }
    PercentRecorder ui;
    ui.answers = {{Question::MissingSex, true}, {Question::Overwrite, true}};
    QVERIFY2(runConverter(decision.converter, request, ui).isSuccess(), qPrintable(ui.messages.join(" / ")));

    // One percentage for the whole run: from its start to 100, never back.
    QVERIFY(!ui.percents.isEmpty());
    // A little above 0 is accepted for the first value seen, but a run that starts well into its
    // percentage fails.
    QVERIFY2(ui.percents.first() <= 2, qPrintable(QString::number(ui.percents.first())));
    QCOMPARE(ui.percents.last(), 100);
    // Equal neighbours are fine, since several positions round down to the same percentage.
    for (qsizetype i = 1; i < ui.percents.size(); ++i)
        QVERIFY2(ui.percents[i] >= ui.percents[i - 1],
                 qPrintable(QStringLiteral("%1% after %2%").arg(ui.percents[i]).arg(ui.percents[i - 1])));

    // The person's words: each step named, no code names, numbers or marks.
    const QStringList texts = ui.progressTexts + ui.waitTexts;
    // The digit after the text is required, so a step named without a count does not pass. The
    // step is escaped to be matched as plain text.
    for (const QString& step : steps)
        QVERIFY2(!texts.filter(QRegularExpression("^" + QRegularExpression::escape(step) + "[0-9]")).isEmpty(),
                 qPrintable(step + " not in: " + texts.join(" / ")));
    // Besides marks such as # this catches camel-case names like motherId and words of four or
    // more capitals like BREEDING. CAV, CSV and RSD have three and pass.
    static const QRegularExpression code(QStringLiteral(R"(#|Record:|\b[Tt]able\b|\btree\b|\b[a-z]+[A-Z]\w*|\b[A-Z]{4,}\b| - )"));
    for (const QString& text : texts) QVERIFY2(!text.contains(code), qPrintable(text));
}

QTEST_GUILESS_MAIN(RunProgressTest)
#include "tst_run_progress.moc"
