#pragma once
// The reading pass that both CSV importers begin with: the file is read,
// every line cleaned, its commas counted against the heading line and split
// into the row grid. Lines with the wrong number of commas bring the
// "Invalid file" question, or are listed in "Converter Errors.txt" on the
// Desktop.

#include "csv/csv_grid.h"
#include "stores/conversion_state.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace pedimora {

class Interaction;

// Fields a line may have; a longer line ends the import before any animal
// is written.
inline constexpr int kMaxCsvFields = 71;

struct ReadingOptions {
    // The CSV to CAV import stores apostrophes as "$"; it turns them so in
    // every cleaned line before the line is counted and split.
    bool apostrophesToDollar = false;
};

enum class ReadingOutcome {
    Continue,   // go on with heading recognition
    Ended,      // the import ends here (the person chose to stop, or the file cannot be read)
    Cancelled,  // the person cancelled at a yield point
};

// The text of a CSV file: a UTF-8 byte-order mark is dropped, UTF-16 (and
// UTF-32) with a byte-order mark is decoded, and bytes that are not valid
// UTF-8 are read as Windows-1252.
QString decodeCsvBytes(const QByteArray& bytes);

qsizetype countCommas(QStringView text);

// The pass over decoded text: fills grid (emptied first), asks "Invalid
// file" at the first bad line or, in report mode, collects the report text.
struct ReadingPass {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    QString report;  // empty when every line was in order
    int errorCount = 0;
};
ReadingPass splitAndCheck(const QString& text, CsvGrid& grid, Interaction& ui, const ReadingOptions& options);

// What the whole reading pass gives: how it ended and the row grid (CSVa,
// the old program's name for the grid of the CSV importers).
struct CsvReading {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    CsvGrid CSVa;
};

// The whole pass over state.sourcePath into a new grid, with the error
// report written to the Desktop and the "Error Report" question.
CsvReading readCsvFile(const ConversionState& state, Interaction& ui, const ReadingOptions& options);

// Where the error report goes: "Converter Errors.txt" in the Desktop folder.
QString errorReportPath();

// The importers' progress every twentieth record: "Found  - NAME", then the
// record number, with the bar hidden.
void showRecordProgress(Interaction& ui, QStringView name, qsizetype record);

}  // namespace pedimora
