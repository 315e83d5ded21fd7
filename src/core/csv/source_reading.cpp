/*
 * Fills a grid from the request's source, read either as CSV text or as one sheet of a workbook. A
 * test of the chosen kind, the path and the file's first bytes picks the way. Text goes to
 * readCsvFile with the request's own separator and encoding. A workbook is read inside a wait that
 * can be cancelled, and a failure there is translated into a ConversionFailure carried by the
 * returned reading.
 */
#include "csv/source_reading.h"

#include "csv/headings.h"
#include "csv/workbook_reader.h"
#include "domain/progress_words.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "run/waiting.h"

#include <QFile>

namespace pedimora {

bool readsAsWorkbook(const QString& path, const CsvChoices& choices)
{
    // A chosen kind other than "csv" settles the matter without opening the file; a name that
    // gives None means text.
    if (!choices.sourceKind.isEmpty() && choices.sourceKind != QLatin1String("csv"))
        return workbookKindNamed(choices.sourceKind) != WorkbookKind::None;
    if (isWorkbook(path)) return true;
    // No text file begins as a zip archive or a compound document does.
    QFile file(path);
    // A file that cannot be opened counts as text; no failure is reported from here.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray start = file.read(8);
    // The zip mark is four bytes at the start, the compound document's takes all eight, so a file
    // of three bytes matches neither.
    return start.startsWith("PK\x03\x04") || start == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

namespace {

ConversionFailure workbookFailure(const WorkbookReading& reading, qsizetype maxColumns)
{
    using Kind = ConversionFailure::Kind;
    // The values are positional and their order belongs to the kind: SheetNotFound takes the sheet
    // first, then the sheets joined by commas.
    auto failure = [&](Kind kind, const QStringList& values) {
        return ConversionFailure{kind, StoreError(), reading.file, values};
    };
    switch (reading.failure) {
    case WorkbookFailure::None: return {};
    case WorkbookFailure::CannotOpen: return failure(Kind::CsvUnreadable, {reading.detail});
    case WorkbookFailure::PasswordProtected: return failure(Kind::WorkbookProtected, {});
    case WorkbookFailure::Damaged: return failure(Kind::WorkbookDamaged, {QString(), reading.detail});
    case WorkbookFailure::NoSheetWithData: return failure(Kind::WorkbookWithoutData, {});
    case WorkbookFailure::SheetNotFound:
        return failure(Kind::SheetNotFound, {reading.sheet, reading.sheets.join(QStringLiteral(", "))});
    case WorkbookFailure::SheetEmpty: return failure(Kind::SheetEmpty, {reading.sheet});
    case WorkbookFailure::TooManyColumns:
        return failure(Kind::SheetTooWide, {reading.sheet, reading.detail, QString::number(maxColumns)});
    }
    return {};
}

}  // namespace

ConversionFailure readWorkbookSheet(const QString& path, const CsvChoices& choices, bool apostrophesToDollar,
                                    CsvGrid& grid, QString* sheetRead)
{
    const WorkbookReading reading = readWorkbook(path, grid, WorkbookOptions{choices.sheet, apostrophesToDollar, {}});
    // Set before the checks, so the caller has the sheet's name on failure too.
    if (sheetRead) *sheetRead = reading.sheet;
    if (!reading.ok()) {
        // Drops whatever was read before the failure: a set failure comes with an empty grid.
        grid.clear();
        return workbookFailure(reading, kMaxCsvFields);
    }
    if (!headingLineNamesAnimal(grid)) {
        grid.clear();
        return ConversionFailure{ConversionFailure::Kind::SheetWithoutNameHeading, StoreError(), path, {reading.sheet}};
    }
    return {};
}

CsvReading readCsvSource(const ConversionRequest& request, Interaction& ui, const ReadingOptions& options)
{
    if (!readsAsWorkbook(request.sourcePath, request.csv)) {
        // A copy, as options is const; the request's separator and encoding replace the caller's,
        // the other options stay.
        ReadingOptions chosen = options;
        chosen.separator = request.csv.separator;
        chosen.encoding = request.csv.encoding;
        return readCsvFile(request.sourcePath, ui, chosen);
    }
    CsvReading reading;
    // A large workbook takes seconds to read: the window keeps moving and a
    // Cancel ends the run once the reading is over.
    const Progress step(ui, ProgressStep::ReadingFile, -1);
    ui.progressShow();
    ui.progressSetBarVisible(false);
    const bool read = waitFor(ui, Wait(readingWorkbookText()), [&] {
        reading.failure = readWorkbookSheet(request.sourcePath, request.csv, options.apostrophesToDollar, reading.grid);
    });
    if (!read) {
        // Cancelled wins over a failure the reading may have set, which is then neither beeped nor
        // turned into Ended.
        reading.outcome = ReadingOutcome::Cancelled;
        return reading;
    }
    ui.progressClose();
    if (reading.failure.isSet()) {
        ui.beep();
        reading.outcome = ReadingOutcome::Ended;
    }
    return reading;
}

}  // namespace pedimora
