#pragma once
// The reading pass that both CSV importers begin with: the file is read,
// split into records (quoted fields may hold separators and line breaks),
// each record's fields counted against the heading line and put into the
// row grid. Records with the wrong number of fields bring the
// "Invalid file" question, or are listed in "Converter Errors.txt" on the
// Desktop.

#include "csv/csv_grid.h"

#include <QByteArray>
#include <QList>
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

// The separator of the whole file: a comma, unless the heading line has
// none and has semicolons (European spreadsheets) or tabs.
QChar separatorOf(QStringView text);
// "commas", "semicolons" or "tabs", as messages speak of them.
QString separatorWord(QChar separator);

// The pass over decoded text: fills grid (emptied first), asks "Invalid
// file" at the first record whose field count differs from the heading
// line's or, in report mode, collects the report text.
struct ReadingPass {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    QChar separator = QLatin1Char(',');
    QString report;  // empty when every record was in order
    QList<qsizetype> errorRows;  // the file rows where the records in error begin
};
ReadingPass splitAndCheck(const QString& text, CsvGrid& grid, Interaction& ui, const ReadingOptions& options);

// What the whole reading pass gives: how it ended and the row grid (CSVa,
// the old program's name for the grid of the CSV importers).
struct CsvReading {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    CsvGrid CSVa;
    QChar separator = QLatin1Char(',');
    // Records in error that the person chose to import anyway.
    qsizetype linesInError = 0;
};

// The whole pass over the file at sourcePath into a new grid, with the
// error report written to the Desktop and the "Error Report" question.
CsvReading readCsvFile(const QString& sourcePath, Interaction& ui, const ReadingOptions& options);

// "row N" or "row N (NAME)" for a record of the file, in the summaries.
QString rowLabel(qsizetype fileRow, QStringView name);

// Where the error report goes: "Converter Errors.txt" in the Desktop folder.
QString errorReportPath();

// The importers' progress every twentieth record: "Found  - NAME", then the
// record number, with the bar hidden.
void showRecordProgress(Interaction& ui, QStringView name, qsizetype record);

}  // namespace pedimora
