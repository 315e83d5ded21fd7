#pragma once
// Splitting a CSV file's text into records of text cells: a line ends at
// CR LF, LF or a lone CR; a field whose first non-blank character is a
// double quote runs to its closing quote, separators and line breaks
// included. The splitter only splits: what a record's number of fields
// means, and what the person is told or asked, is its sink's business.

#include "csv/csv_grid.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pedimora {

// UTF-8 text read a block at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Appends at least some bytes to buffer (at least wanted bytes, when
    // the file has them); false at the end of the file or when it cannot be
    // read (error() then says why).
    virtual bool appendBlock(std::string& buffer, qint64 wanted) = 0;
    virtual bool atEnd() const = 0;
    virtual QString error() const = 0;
    // The bytes of the file read so far.
    virtual qint64 position() const = 0;
};

struct SplitOptions {
    // The CSV to CAV import stores apostrophes as "$": they are turned so
    // in every record before it is split.
    bool apostrophesToDollar = false;
    // Stop at the first line that holds a double quote, before splitting
    // it (a reader of plain records only).
    bool stopAtQuote = false;
};

// A record just split: the grid's last line.
struct SplitRecord {
    qsizetype fileRow = 0;  // the file's row where it begins, from 1
    qsizetype lastRow = 0;  // the row where it ends (line breaks inside values count)
    qsizetype fields = 0;
    // Where the next record begins in the file, when the source's bytes
    // are the file's own.
    qint64 nextOffset = 0;
    // Its first line holds nothing but white space.
    bool blank() const;
    // The record as the file has it (apostrophes turned), as messages quote
    // it: the line, or its quoted fields joined by the separator.
    QString text() const;

    std::string_view firstLine;
    std::string_view line;  // a record without quoted fields
    const std::vector<std::string>* quotedFields = nullptr;
    size_t quotedCount = 0;
    char separator = ',';
};

// What takes the records as they are split.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // False stops the splitting after this record.
    virtual bool take(const SplitRecord& record) = 0;
};

enum class SplitEnd {
    EndOfFile,   // every record was split
    Stopped,     // the sink said so
    QuoteFound,  // stopAtQuote met a quote
    ReadFailed,  // the source's error() says why
};

// A record whose first line holds a double quote, read field by field.
struct QuotedRecord {
    std::vector<std::string> fields;
    size_t count = 0;          // fields in use
    size_t end = 0;            // where the next record begins
    qsizetype lineBreaks = 0;  // inside values
};

class RecordSplitter {
public:
    RecordSplitter(ByteSource& source, const SplitOptions& options) : source_(source), options_(options) {}
    // Reads until the heading line, the first line that is not blank, is
    // there: the file's separator is a comma, unless that line has none and
    // has semicolons (European spreadsheets) or tabs. Nothing when the file
    // could not be read that far.
    std::optional<char> readSeparator();
    // The text read so far and not yet split.
    std::string_view buffered() const { return std::string_view(buffer_).substr(from_); }
    // Splits the records from where the reading stands, each appended to
    // grid as its last line (cells trimmed, without quotes) and handed to
    // sink; rows are counted from the first record it splits.
    SplitEnd split(char separator, CsvGrid& grid, RecordSink& sink);

private:
    enum class Read { Record, More, QuoteFound, End };
    Read nextRecord(char separator, CsvGrid& grid, SplitRecord* record);
    bool readMore(qint64 wanted);

    ByteSource& source_;
    SplitOptions options_;
    std::string buffer_;
    size_t from_ = 0;  // where the next record begins in buffer_
    qint64 bufferStart_ = 0;  // where buffer_ begins in the source's bytes
    qsizetype row_ = 0;
    QuotedRecord quoted_;
    std::string cleaned_;
};

// Where the line that begins at from ends: its first CR or LF, or npos.
size_t lineEnd(std::string_view text, size_t from);
// Where the next line begins after a line end at end (CR LF is one).
size_t afterLineEnd(std::string_view text, size_t end);

// Turns every apostrophe of text into "$".
void turnApostrophesToDollar(std::string& text);

}  // namespace pedimora
