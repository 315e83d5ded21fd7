#include "convert/csv_check.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/source_reading.h"
#include "convert/csv_to_rsd.h"
#include "run/interaction.h"
#include "domain/messages.h"
#include "domain/pedigree.h"

#include <QFile>

namespace pedimora {

namespace {

// The reading pass and the steps run as in an import, with every question
// answered so that they go on to the end, and nothing shown: a refusal
// comes back as the pass's failure.
class QuietInteraction : public UnwatchedInteraction {
public:
    void message(const Notice&) override {}
    Answer ask(Question key, const QString&, const QString&) override
    {
        // No to "Invalid file" goes on listing every error.
        return key != Question::InvalidFile ? Answer::Yes : Answer::No;
    }
};

}  // namespace

QString csvCheckConclusion(const CsvCheckReport& report)
{
    return report.clean() ? QStringLiteral("A conversion would complete with nothing left out.")
                          : QStringLiteral("A conversion would leave something out or stop; see above.");
}

QString importFieldName(ImportField field)
{
    static const char* const names[] = {
        "name", "colour", "breed", "sex", "date of birth", "old id", "father id", "mother id", "father name",
        "mother name", "tag", "prefix", "suffix", "health", "cage", "call name", "notes", "date bought",
        "bought from", "purchase price",
    };
    const int n = int(field);
    if (n < int(ImportField::Custom1)) return QString::fromLatin1(names[n]);
    return QStringLiteral("custom field %1").arg(n - int(ImportField::Custom1) + 1);
}

QStringList CsvCheckReport::columnsNotImported() const
{
    QStringList headings;
    for (const Column& c : columns)
        if (c.field.isEmpty()) headings << c.heading;
    return headings;
}

bool CsvCheckReport::clean() const
{
    return refusal.isEmpty() && errorRows.isEmpty() && findings.unreadableDates.count == 0 &&
           columnsNotImported().isEmpty();
}

namespace {

// Reads the source into grid as the import would; false (with the report's
// refusal set) when it cannot be imported at all.
bool readForCheck(const QString& path, ImportTarget target, const CsvChoices& choices, CsvGrid& grid,
                  CsvCheckReport& report)
{
    if (readsAsWorkbook(path, choices)) {
        const ConversionFailure failure =
            readWorkbookSheet(path, choices, target == ImportTarget::Cav, grid, &report.sheet);
        report.workbook = true;
        if (report.sheet.isEmpty()) report.sheet = choices.sheet;
        if (failure.isSet()) report.refusal = failureNotice(failure, AppSettings()).text;
        return !failure.isSet();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.refusal = QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString());
        return false;
    }
    QuietInteraction ui;
    ReadingOptions options;
    options.apostrophesToDollar = target == ImportTarget::Cav;
    const ReadingPass pass = runReadingPass(file, grid, ui, options);
    file.close();
    if (!pass.readError.isEmpty()) {
        report.refusal = QStringLiteral("Cannot read the file %1: %2").arg(path, pass.readError);
        return false;
    }
    if (pass.blank) {
        report.refusal = QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(path);
        return false;
    }
    report.separator = pass.separator;
    if (pass.outcome != ReadingOutcome::Continue) {
        report.refusal = failureNotice(pass.failure, AppSettings()).text;
        return false;
    }
    report.errorRows = pass.errorRows;
    return true;
}

}  // namespace

CsvCheckReport checkCsvFile(const QString& path, ImportTarget target, const QLocale& locale, const CsvChoices& choices)
{
    CsvCheckReport report;
    CsvGrid grid;
    if (!readForCheck(path, target, choices, grid, report)) return report;
    QuietInteraction ui;

    const HeadingRecognition headings = recogniseHeadings(grid, target, ui, {});
    // Each heading and what it fills; a later column of the same field wins.
    for (int c = 0; c < int(grid.fieldCount(0)); ++c) {
        const QString heading = grid.cellText(0, c);
        if (heading.isEmpty()) break;
        QString field;
        for (int f = 0; f < kImportFieldCount; ++f)
            if (headings.map.column(ImportField(f)) == c) field = importFieldName(ImportField(f));
        report.columns.append({heading, field});
    }
    if (!headings.map.has(ImportField::Name)) {
        report.refusal = failureNotice(headings.failure, AppSettings()).text;
        return report;
    }
    report.animals = grid.lineCount() - 1;
    report.sexColumn = headings.map.has(ImportField::Sex);
    if (report.sexColumn) {
        for (qsizetype r = 1; r < grid.lineCount(); ++r) {
            const QString word = grid.cellText(r, headings.map.column(ImportField::Sex));
            const QString sex = convertSex(word);
            if (sex == QLatin1String("male")) ++report.males;
            else if (sex == QLatin1String("female")) ++report.females;
            else if (!word.isEmpty()) report.unknownSexes.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid.fileRow(r), grid.cell(r, headings.map.column(ImportField::Name))), word));
        }
    }
    report.findings = csvToRsdFindings(grid, headings.map, locale, ui);
    report.findings.linesInError = report.errorRows.size();
    if (target == ImportTarget::Cav) {
        // The CAV import keeps parent names as names: nothing is linked.
        report.findings.bySubstring = {};
        report.findings.unmatched = {};
        report.findings.linkedExactly = 0;
    }
    return report;
}

QString formatCsvCheck(const CsvCheckReport& report)
{
    QStringList lines;
    auto examples = [&](const Examples& e) {
        for (const QString& line : tallyLines(e)) lines << QStringLiteral("    ") + line;
    };
    if (!report.workbook) lines << QStringLiteral("Separator: %1").arg(separatorName(report.separator));
    else if (report.sheet.isEmpty()) lines << QStringLiteral("Sheet: none read");
    else lines << QStringLiteral("Sheet: %1").arg(report.sheet);
    if (!report.refusal.isEmpty()) {
        lines << QStringLiteral("The file cannot be converted:") << report.refusal;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    lines << QStringLiteral("Headings:");
    for (const CsvCheckReport::Column& c : report.columns)
        lines << QStringLiteral("    %1 -> %2").arg(c.heading, c.field.isEmpty() ? QStringLiteral("not imported") : c.field);
    lines << QStringLiteral("Animals: %1").arg(report.animals);
    lines << QStringLiteral("Lines in error: %1").arg(report.errorRows.size());
    {
        Examples rows;
        for (qsizetype row : report.errorRows) rows.note(QStringLiteral("row %1").arg(row));
        examples(rows);
    }
    lines << QStringLiteral("Dates of birth that cannot be read: %1").arg(report.findings.unreadableDates.count);
    examples(report.findings.unreadableDates);
    if (report.sexColumn) {
        lines << QStringLiteral("Sexes: %1 male, %2 female, %3 not recognised")
                     .arg(report.males)
                     .arg(report.females)
                     .arg(report.unknownSexes.count);
        examples(report.unknownSexes);
    } else {
        lines << QStringLiteral("Sexes: no sex column (the import offers to infer them from parents)");
    }
    lines << QStringLiteral("Records without a name: %1").arg(report.findings.unnamed.count);
    examples(report.findings.unnamed);
    lines << QStringLiteral("Parents linked exactly: %1").arg(report.findings.linkedExactly);
    lines << QStringLiteral("Parents linked by a part of a name: %1").arg(report.findings.bySubstring.count);
    examples(report.findings.bySubstring);
    lines << QStringLiteral("Parents not linked: %1").arg(report.findings.unmatched.count);
    examples(report.findings.unmatched);
    lines << csvCheckConclusion(report);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace pedimora
