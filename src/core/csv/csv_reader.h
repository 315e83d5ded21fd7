#pragma once
// The reading pass that both CSV importers begin with: the file is read,
// split into records (quoted fields may hold separators and line breaks),
// each record's fields counted against the heading line and put into the
// row grid. Records with the wrong number of fields bring the
// "Invalid file" question, or are listed in "Converter Errors.txt" on the
// Desktop.

#include "csv/csv_grid.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <memory>
#include <string>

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

// The text of a CSV file as UTF-8, read a block at a time so that the
// whole file is never held: a UTF-8 byte-order mark is dropped, UTF-16 (and
// UTF-32) with a byte-order mark is decoded, and a file that is not valid
// UTF-8 throughout is read as Windows-1252 (a first pass over the device
// tells); UTF-16 and UTF-32 are read in one piece.
class CsvText {
public:
    // The device is read from its start; it must be seekable.
    explicit CsvText(QIODevice& device);
    ~CsvText();
    CsvText(const CsvText&) = delete;
    CsvText& operator=(const CsvText&) = delete;
    // Appends at least some bytes of text to buffer (at least wanted bytes
    // of the file, when the file has them); false at the end of the file
    // or when it cannot be read (error() then says why).
    bool appendBlock(std::string& buffer, qint64 wanted = 0);
    bool atEnd() const { return atEnd_; }
    QString error() const { return error_; }
    // The bytes of the file read so far and in all.
    qint64 position() const;
    qint64 size() const { return size_; }
    // Tests read in tiny blocks, so that records, line ends and characters
    // fall across them; 0 restores the usual size.
    static void setBlockBytesForTesting(qint64 bytes);
    // The bytes in the buffer are the file's own, from its position on.
    bool isUtf8AsRead() const { return !decoder_ && !wholeFile_; }

private:
    qint64 readSize(qint64 wanted) const;
    QIODevice& device_;
    std::unique_ptr<QStringDecoder> decoder_;  // null: the bytes are UTF-8
    bool wholeFile_ = false;
    qint64 size_ = 0;
    bool atEnd_ = false;
    QString error_;
    QByteArray block_;
};

// Whether bytes are UTF-8 as QStringDecoder reads it without an error
// (a sequence cut off at the end is an error).
bool isValidUtf8(QByteArrayView bytes);

// The whole text of CSV bytes, read as above.
QString decodeCsvBytes(const QByteArray& bytes);

// "commas", "semicolons" or "tabs", as messages speak of them.
QString separatorWord(QChar separator);

// The pass over a CSV file: fills grid (emptied first), asks "Invalid
// file" at the first record whose field count differs from the heading
// line's or, in report mode, collects the report text. The separator of
// the whole file is a comma, unless the heading line has none and has
// semicolons (European spreadsheets) or tabs.
struct ReadingPass {
    ReadingOutcome outcome = ReadingOutcome::Continue;
    QChar separator = QLatin1Char(',');
    QString report;  // empty when every record was in order
    QList<qsizetype> errorRows;  // the file rows where the records in error begin
    // The file holds nothing but white space.
    bool blank = true;
    // Why the file could not be read to its end (outcome Ended, unsaid).
    QString readError;
};
ReadingPass splitAndCheck(QIODevice& device, CsvGrid& grid, Interaction& ui, const ReadingOptions& options);
// A large file's second half is split on another thread; tests set the
// size from which a file counts as large (0 restores it).
void setHalvesFromBytesForTesting(qint64 bytes);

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
QString rowLabel(qsizetype fileRow, QAnyStringView name);

// Where the error report goes: "Converter Errors.txt" in the Desktop folder.
QString errorReportPath();

// The importers' progress every twentieth record: "Found  - NAME", then the
// record number, with the bar hidden.
void showRecordProgress(Interaction& ui, QAnyStringView name, qsizetype record);

}  // namespace pedimora
