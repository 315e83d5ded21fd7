#pragma once
// The reading pass that both CSV importers and the check begin with: the
// file is read and split into records (csv/record_splitter.h), each
// record's fields counted against the heading line's and put into the row
// grid. Records with the wrong number of fields bring the "Invalid file"
// question, or are listed in "Converter Errors.txt" beside the file and left
// out of the grid: the grid holds only records with the heading line's
// number of fields.

#include "csv/csv_grid.h"
#include "csv/csv_text.h"
#include "stores/conversion_state.h"

#include <QAnyStringView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace pedimora {

class Interaction;

// Fields a line may have; a longer line ends the import before any animal
// is written.
inline constexpr int kMaxCsvFields = 71;

// Files from this size on are read in two halves side by side.
inline constexpr qint64 kCsvHalvesFromBytes = qint64(4) << 20;

struct ReadingOptions {
    // The CSV to CAV import stores apostrophes as "$"; it turns them so in
    // every record before the record is counted and split.
    bool apostrophesToDollar = false;
    // The bytes read at a time.
    qint64 blockBytes = kCsvBlockBytes;
    // The size from which a file's second half is split on another thread.
    qint64 halvesFromBytes = kCsvHalvesFromBytes;
    // The separator and the encoding the person chose (CsvChoices); '\0'
    // and empty: as the file shows.
    char separator = '\0';
    QString encoding = {};
};

enum class ReadingOutcome {
    Continue,    // go on with heading recognition
    Ended,       // the import ends here (the person chose to stop, or the file cannot be read)
    Cancelled,   // the person cancelled at a yield point
    Unanswered,  // a question could not be put to anyone
};

// "comma", "semicolon", "tab" or "pipe".
QString separatorName(QChar separator);
// "commas", "semicolons", "tabs" or "pipes", as messages speak of them.
QString separatorWord(QChar separator);
// The separators a person may choose, by name, in the order offered.
QStringList separatorNames();
// The separator of that name; '\0' for a name no separator has.
char separatorNamed(const QString& name);

// The pass over a CSV file: fills grid (emptied first), asks "Invalid
// file" at the first record whose field count differs from the heading
// line's or, in report mode, collects the report text.
struct ReadingPass {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    QChar separator = QLatin1Char(',');
    QString encoding;  // as CsvText::encoding names it
    QString report;  // empty when every record was in order
    QList<qsizetype> errorRows;  // the file rows where the records in error begin
    QList<Finding> misfits;      // each record in error, left out of the grid (its row and text)
    // The file holds nothing but white space.
    bool blank = true;
    // Why the file could not be read to its end (outcome Ended, unsaid).
    QString readError;
    // Why the pass ended the import (outcome Ended), to be said; the
    // person's own No to a question needs no words.
    ConversionFailure failure;
};
ReadingPass runReadingPass(QIODevice& device, CsvGrid& grid, Interaction& ui, const ReadingOptions& options);

// What the whole reading pass gives: how it ended and the row grid (grid,
// the old program's name for the grid of the CSV importers).
struct CsvReading {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    CsvGrid grid;
    QChar separator = QLatin1Char(',');
    // The records in error, left out when the person chose to go on (their
    // row, text, the separators' word and the error report).
    QList<Finding> misfits;
    // Why the reading ended the import (outcome Ended), to be said.
    ConversionFailure failure;
};

// The whole pass over the file at sourcePath into a new grid, with the
// error report written beside the file and the "Error Report" question.
CsvReading readCsvFile(const QString& sourcePath, Interaction& ui, const ReadingOptions& options);


// Where the error report of the file at sourcePath goes: "Converter
// Errors.txt" in the file's own folder, where the person finds it.
QString errorReportPath(const QString& sourcePath);

}  // namespace pedimora
