/*
 * Goes through the reading and review steps of an import from a CSV file or workbook without
 * creating a database, and reports what the import would make of the source. checkCsvFile reads
 * the source into a grid, recognises the headings, counts the sexes and reviews dates and parents;
 * a stage that cannot go on leaves a refusal or a cancel in the report, which is returned as far
 * as it got. QuietInteraction stands between these steps and the front end, so that no question
 * interrupts them. formatCsvCheck turns the finished report into text.
 */
#include "convert/csv_check.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/source_reading.h"
#include "convert/csv_to_rsd.h"
#include "run/interaction.h"
#include "run/waiting.h"
#include "csv/workbook_reader.h"
#include "domain/check_words.h"
#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "domain/pedigree.h"
#include "domain/progress_words.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pedimora {

namespace {

// The reading pass and the steps run as in an import, with every question
// answered so that they go on to the end, and no message shown: a refusal
// comes back as the pass's failure. Progress and Cancel are the watching
// front end's.
class QuietInteraction : public Interaction {
public:
    // Keeps only a reference, so the watching interaction must outlive this object.
    explicit QuietInteraction(Interaction& watching) : watching_(watching) {}
    void message(const Notice&) override {}
    Answer ask(Question key, const QString&, const QString&) override
    {
        // No to "Invalid file" goes on listing every error.
        return key != Question::InvalidFile ? Answer::Yes : Answer::No;
    }
    void beep() override {}
    void progressShow() override { watching_.progressShow(); }
    void progressSetText(const QString& text) override { watching_.progressSetText(text); }
    void progressSetBarVisible(bool visible) override { watching_.progressSetBarVisible(visible); }
    void progressSetMaximum(int maximum) override { watching_.progressSetMaximum(maximum); }
    void progressSetValue(int value) override { watching_.progressSetValue(value); }
    void progressRepaint() override { watching_.progressRepaint(); }
    void progressClose() override { watching_.progressClose(); }
    int progressIntervalMs() const override { return watching_.progressIntervalMs(); }
    // A cancel sticks: once either point has returned true, both go on returning true without
    // asking the front end again, so a later step cannot carry on after a cancel seen by an
    // earlier one.
    bool yieldPoint() override { return cancelled_ = cancelled_ || watching_.yieldPoint(); }
    bool waitPoint() override { return cancelled_ = cancelled_ || watching_.waitPoint(); }
    bool cancelled() const { return cancelled_; }

private:
    Interaction& watching_;
    bool cancelled_ = false;
};

}  // namespace

QString csvCheckConclusion(const CsvCheckReport& report)
{
    // The cancel is passed separately because clean() is false for a cancelled check as well as
    // for one with findings, and could not tell the two apart.
    return checkConclusion(report.cancelled, report.clean());
}

// A column has an empty field when nothing is imported from it. That includes the earlier of two
// columns for the same field, since the later one wins in columnsOf.
QStringList CsvCheckReport::columnsNotImported() const
{
    QStringList headings;
    for (const Column& c : columns)
        if (c.field.isEmpty()) headings << c.heading;
    return headings;
}

// Decides by what is listed here only. Records left out as misfits, unknown sexes, unnamed animals
// and unmatched parents appear in the text of the report but do not change this answer.
bool CsvCheckReport::clean() const
{
    return !cancelled && refusal.isEmpty() && errorRows.isEmpty() && findings.unreadableDates.isEmpty() &&
           findings.unreadableDatesBought.isEmpty() && findings.pedigree.loops.isEmpty() &&
           columnsNotImported().isEmpty();
}

namespace {

// Reads the workbook's sheet into grid, beside this thread while the
// progress moves; false when it cannot be imported (the refusal set) or
// the person cancelled.
bool readWorkbookForCheck(const QString& path, ImportTarget target, const CsvChoices& choices, CsvGrid& grid,
                          CsvCheckReport& report, QuietInteraction& ui)
{
    // Set before reading, so that formatCsvCheck names a sheet instead of a separator even when
    // the workbook is refused.
    report.workbook = true;
    ConversionFailure failure;
    // Reading and listing the sheets share one wait, so the person sees a single progress text and
    // one Cancel covers both.
    report.cancelled = !waitFor(ui, Wait(readingWorkbookText()), [&] {
        failure = readWorkbookSheet(path, choices, target == ImportTarget::Cav, grid, &report.sheet);
        report.sheets = listWorkbookSheets(path).sheetsWithData;
    });
    ui.progressClose();
    // The cancel is judged before the failure: a cancelled read returns without a refusal,
    // whatever failure holds.
    if (report.cancelled) return false;
    // When reading gave no sheet name, the one the person chose is reported, so a refusal can
    // still be matched to a sheet.
    if (report.sheet.isEmpty()) report.sheet = choices.sheet;
    if (failure.isSet()) report.refusal = failureNotice(failure, AppSettings()).text;
    return !failure.isSet();
}

// Reads the source into grid as the import would; false (with the report's
// refusal set, or cancelled) when it cannot be imported at all.
bool readForCheck(const QString& path, ImportTarget target, const CsvChoices& choices, CsvGrid& grid,
                  CsvCheckReport& report, QuietInteraction& ui)
{
    // Tested ahead of opening because a missing file is reported differently: formatCsvCheck then
    // prints the refusal alone, without separator or headings.
    if (!QFileInfo::exists(path)) {
        report.missing = true;
        report.refusal = checkMissingFileText(path);
        return false;
    }
    if (readsAsWorkbook(path, choices)) return readWorkbookForCheck(path, target, choices, grid, report, ui);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.refusal = checkUnreadableText(path, file.errorString());
        return false;
    }
    ReadingOptions options;
    // Tied to the target, so the same file can be read differently for a CAV and for an RSD
    // import; the check must set it for its texts to match the import's.
    options.apostrophesToDollar = target == ImportTarget::Cav;
    options.separator = choices.separator;
    options.encoding = choices.encoding;
    const ReadingPass pass = runReadingPass(file, grid, ui, options);
    file.close();
    ui.progressClose();
    // Noted before the refusals below, so the report can name the encoding of a file that is then
    // refused.
    report.encoding = pass.encoding;
    if (!pass.readError.isEmpty()) {
        report.refusal = checkUnreadableText(path, pass.readError);
        return false;
    }
    if (pass.blank) {
        report.refusal = checkEmptyText(path);
        return false;
    }
    report.separator = pass.separator;
    // A cancel is also an outcome other than Continue, so it has to be caught before the test
    // below, which would report it as a refusal.
    if (pass.outcome == ReadingOutcome::Cancelled) {
        report.cancelled = true;
        return false;
    }
    if (pass.outcome != ReadingOutcome::Continue) {
        report.refusal = failureNotice(pass.failure, AppSettings()).text;
        return false;
    }
    // Errors in single rows reach the report only when the pass may continue; clean() then looks
    // at errorRows, so they still count against the file.
    report.errorRows = pass.errorRows;
    report.findings.misfits = pass.misfits;
    return true;
}

// Each heading and what it fills; a later column of the same field wins.
QList<CsvCheckReport::Column> columnsOf(const CsvGrid& grid, const ColumnMap& map)
{
    QList<CsvCheckReport::Column> columns;
    for (int c = 0; c < int(grid.fieldCount(0)); ++c) {
        const QString heading = grid.cellText(0, c);
        // The list ends at the first empty heading: for the headings Name, Sex, an empty one and
        // Tag, only Name and Sex are listed.
        if (heading.isEmpty()) break;
        QStringList fields;
        // The map holds one column per field, but one column may fill several fields, whose names
        // are then joined with commas. A column that fills none gets an empty text, which
        // columnsNotImported looks for.
        for (int f = 0; f < kImportFieldCount; ++f)
            if (map.column(ImportField(f)) == c) fields << importFieldName(ImportField(f));
        columns.append({heading, fields.join(QStringLiteral(", "))});
    }
    return columns;
}

// False when the person cancelled meanwhile.
bool countSexes(const CsvGrid& grid, const ColumnMap& map, CsvCheckReport& report, Interaction& ui)
{
    for (qsizetype r = 1; r < grid.lineCount(); ++r) {
        // Cancel is looked for at every 1024th line, which keeps the cost of asking small in a
        // long file.
        if (r % 1024 == 0 && ui.yieldPoint()) return false;
        const QString word = grid.cellText(r, map.column(ImportField::Sex));
        const QString sex = convertSex(word);
        // An empty cell is counted nowhere, so the three numbers can add up to less than the
        // animals. Of 10 animals with 4 male, 3 female, 1 unknown word and 2 empty cells, the
        // report gives 4, 3 and 1.
        if (sex == QLatin1String("male")) ++report.males;
        else if (sex == QLatin1String("female")) ++report.females;
        else if (!word.isEmpty())
            report.unknownSexes.note(
                checkUnknownSexExample(animalLabel(grid.fileRow(r), grid.cellText(r, map.column(ImportField::Name))), word));
    }
    return true;
}

}  // namespace

CsvCheckReport checkCsvFile(const QString& path, ImportTarget target, const QLocale& locale, const CsvChoices& choices)
{
    // Nobody watches: no progress, never cancelled (messages and questions
    // stay with the quiet interaction in front of it).
    class Nobody : public UnwatchedInteraction {
    public:
        void message(const Notice&) override {}
        Answer ask(Question, const QString&, const QString&) override { return Answer::No; }
    } nobody;
    return checkCsvFile(path, target, locale, choices, nobody);
}

CsvCheckReport checkCsvFile(const QString& path, ImportTarget target, const QLocale& locale, const CsvChoices& choices,
                            Interaction& watching)
{
    CsvCheckReport report;
    CsvGrid grid;
    QuietInteraction ui(watching);
    // The refusal or the cancel is already in the report at this point, so nothing needs adding.
    if (!readForCheck(path, target, choices, grid, report, ui)) return report;

    const HeadingRecognition headings = recogniseHeadings(grid, target, ui, {}, choices);
    // Filled before the test for a name column, so a refused report still holds the headings that
    // were found.
    report.columns = columnsOf(grid, headings.map);
    report.namedById = headings.namedById;
    // An import needs a name column; without one the check ends here with the failure that
    // recognising the headings gave.
    if (!headings.map.has(ImportField::Name)) {
        report.refusal = failureNotice(headings.failure, AppSettings()).text;
        return report;
    }
    // The heading line is no animal: 101 lines are 100 animals.
    report.animals = grid.lineCount() - 1;
    report.sexColumn = headings.map.has(ImportField::Sex);
    // Without a sex column there is no cell to read, so the counts stay untouched and
    // formatCsvCheck says that the column is absent.
    if (report.sexColumn && !countSexes(grid, headings.map, report, ui)) {
        report.cancelled = true;
        return report;
    }
    // The CAV import links parents by id only and keeps parent names as names.
    const QList<Finding> misfits = report.findings.misfits;
    ImportReview review = reviewCsvImport(grid, headings.map, locale, choices, ui, target == ImportTarget::Rsd);
    ui.progressClose();
    report.findings = std::move(review.findings);
    // Misfits are found by the reading pass, not the review. Taking over the review's findings
    // replaces the whole structure, so the saved list is put back afterwards.
    report.findings.misfits = misfits;
    report.firstRecords = std::move(review.firstRecords);
    // A cancelled review still leaves what it found in the report; the flag marks those findings
    // as partial and makes clean() false.
    report.cancelled = review.cancelled;
    return report;
}

namespace {

// How the parents were found, and what the pedigree shows amiss.
// The examples under a count, indented.
void appendExamples(QStringList& lines, const QStringList& examples)
{
    for (const QString& line : examples) lines << checkExampleLine(line);
}

// A count of findings and its first examples.
void appendCounted(QStringList& lines, CheckCount what, const QList<Finding>& found)
{
    lines << checkCountLine(what, found.size());
    appendExamples(lines, findingExamples(found));
}

QStringList parentLines(const ImportFindings& f)
{
    QStringList lines;
    auto counted = [&](CheckCount what, const QList<Finding>& e) { appendCounted(lines, what, e); };
    // What only some files have is said when they have it.
    auto countedIfAny = [&](CheckCount what, const QList<Finding>& e) {
        if (!e.isEmpty()) counted(what, e);
    };
    // Shown as soon as ids played a part, even if none led to a parent: with 0 linked and 2
    // dangling ids the line says 0, and the dangling ones follow.
    if (f.linkedById > 0 || f.danglingIds.size() + f.sharedIds.size() + f.ownParent.size() > 0)
        lines << checkCountLine(CheckCount::ParentsLinkedById, f.linkedById);
    countedIfAny(CheckCount::DanglingIds, f.danglingIds);
    countedIfAny(CheckCount::SharedIds, f.sharedIds);
    countedIfAny(CheckCount::OwnParent, f.ownParent);
    // idOneLinked alone is enough for this line, which then carries a count of 0.
    if (f.idOneAsNoParent > 0 || f.idOneLinked) lines << checkIdOneLine(f.idOneAsNoParent);
    if (f.unknownParents > 0) lines << checkCountLine(CheckCount::UnknownParents, f.unknownParents);
    // This count and the two after it are given even at zero, unlike the other lines here, so each
    // report says how matching by name went.
    lines << checkCountLine(CheckCount::LinkedExactly, f.linkedExactly);
    counted(CheckCount::BySubstring, f.bySubstring);
    counted(CheckCount::Unmatched, f.unmatched);
    countedIfAny(CheckCount::FatherFemale, f.pedigree.fatherFemale);
    countedIfAny(CheckCount::MotherMale, f.pedigree.motherMale);
    countedIfAny(CheckCount::SameParents, f.pedigree.sameParents);
    countedIfAny(CheckCount::ParentYounger, f.pedigree.parentYounger);
    countedIfAny(CheckCount::Loops, f.pedigree.loops);
    return lines;
}

}  // namespace

// Builds the text from top to bottom in the order the check ran. Each way out ends the text with a
// line break, so callers can print it as it is.
QString formatCsvCheck(const CsvCheckReport& report)
{
    QStringList lines;
    auto counted = [&](CheckCount what, const QList<Finding>& found) { appendCounted(lines, what, found); };
    if (report.missing) return report.refusal + QLatin1Char('\n');
    if (!report.workbook) {
        lines << checkSeparatorLine(separatorName(report.separator));
        // UTF-8 goes without saying.
        if (!report.encoding.isEmpty() && report.encoding != QLatin1String("utf-8"))
            lines << checkEncodingLine(report.encoding);
    } else {
        lines << checkSheetLine(report.sheet);
    }
    if (!report.refusal.isEmpty()) {
        // A refused source ends here, because the counts further down were never made and their
        // zeros would read as results.
        lines << checkRefusalHeading() << report.refusal;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    lines << checkHeadingsHeading();
    for (const CsvCheckReport::Column& c : report.columns) lines << checkHeadingLine(c.heading, c.field);
    if (report.namedById) lines << checkNamedByIdLine();
    lines << checkCountLine(CheckCount::Animals, report.animals);
    // A sheet's rows cannot have another number of fields: only a CSV
    // file's separators can be wrong.
    if (!report.workbook) {
        lines << checkRecordsLeftOutLine(separatorWord(report.separator), report.findings.misfits.size());
        appendExamples(lines, findingExamples(report.findings.misfits));
    }
    for (const DateOrderUsed& used : report.findings.dateOrders)
        lines << checkDateOrderLine(importFieldName(used.field), used.order, used.localeOrder, used.chosen);
    counted(CheckCount::DobUnreadable, report.findings.unreadableDates);
    // A date order is on record for the bought date only if that column was reviewed, so its
    // presence decides whether the count of unreadable ones is shown. The count for dates of birth
    // is always shown.
    const bool bought = std::any_of(report.findings.dateOrders.cbegin(), report.findings.dateOrders.cend(),
                                    [](const DateOrderUsed& used) { return used.field == ImportField::DateBought; });
    if (bought) counted(CheckCount::BoughtUnreadable, report.findings.unreadableDatesBought);
    if (report.sexColumn) {
        // The examples that follow belong to the last of the three numbers, the words that
        // convertSex turned into neither sex.
        lines << checkSexesLine(report.males, report.females, report.unknownSexes.count);
        appendExamples(lines, tallyLines(report.unknownSexes));
    } else {
        lines << checkNoSexColumnLine();
    }
    counted(CheckCount::Unnamed, report.findings.unnamed);
    lines << parentLines(report.findings);
    // Comes last, also for a cancelled check: that one has no refusal, so it passes through the
    // lines above with the numbers gathered up to the cancel.
    lines << csvCheckConclusion(report);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace pedimora
