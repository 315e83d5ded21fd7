#pragma once
// The row grid of the CSV importers: every record of the file split at its
// separators, each field without double quotes and trimmed; records whose
// fields are all empty are not kept. The cells are UTF-8, side by side in
// one buffer, and a field costs four bytes of bookkeeping: a herd of a
// million animals takes little more memory than its file.

#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <string>
#include <vector>

namespace pedimora {

class CsvGrid {
public:
    void clear();
    // Room for this much text, fields and lines, to spare regrowing; room
    // that is never filled is never touched, and costs no memory.
    void reserve(qsizetype bytes, qsizetype fields, qsizetype lines);
    // Splits one line (UTF-8) that holds no quoted field at every separator
    // (extractfields) and appends it as the next line of the grid; returns
    // its number of fields.
    qsizetype addLine(QByteArrayView line, char separator = ',');
    // A line field by field (a record with quoted fields): each field is
    // appended in turn, then the line is ended.
    void appendField(QByteArrayView field);
    // The same for a field trimmed already.
    void appendTrimmedField(QByteArrayView field);
    void endLine();
    // Takes back the line just added when all its fields are empty; true
    // when it did.
    bool dropLastLineIfEmpty();
    // Appends the lines of other after this grid's, their file rows counted
    // on from rowsBefore.
    void append(const CsvGrid& other, qsizetype rowsBefore);
    void dropLastLine();
    // The row of the file where a line of the grid begins (from 1); records
    // over several rows and skipped rows make it differ from line + 1.
    void setLastFileRow(qsizetype row) { lines_[lines_.size() - 2].fileRow = row; }
    qsizetype fileRow(qsizetype line) const
    {
        return line >= 0 && line < lineCount() ? lines_[size_t(line)].fileRow : line + 1;
    }

    qsizetype lineCount() const { return qsizetype(lines_.size()) - 1; }
    // Bytes in all cells together.
    qsizetype byteCount() const { return qsizetype(text_.size()); }
    qsizetype fieldCount(qsizetype line) const
    {
        if (line < 0 || line >= lineCount()) return 0;
        return lines_[size_t(line) + 1].firstField - lines_[size_t(line)].firstField;
    }
    // The cell's UTF-8 bytes, or an empty view for a line or field that the
    // file did not fill.
    QByteArrayView cellUtf8(qsizetype line, qsizetype field) const
    {
        if (field < 0 || field >= fieldCount(line)) return {};
        const Line& l = lines_[size_t(line)];
        const qsizetype k = l.firstField + field;
        const quint32 start = field == 0 ? 0 : fieldEnds_[size_t(k) - 1];
        return QByteArrayView(text_.data() + l.text + start, qsizetype(fieldEnds_[size_t(k)] - start));
    }
    QUtf8StringView cell(qsizetype line, qsizetype field) const { return QUtf8StringView(cellUtf8(line, field)); }
    QString cellText(qsizetype line, qsizetype field) const;

private:
    struct Line {
        qsizetype text = 0;        // where its first cell begins in text_
        qsizetype firstField = 0;  // index of its first field in fieldEnds_
        qsizetype fileRow = 0;
    };
    void appendTrimmed(const char* begin, const char* end, bool dropQuotes);
    void endField();
    std::string text_;
    // The end of each field, counted from its line's start in text_; a
    // field starts where the one before it in the line ends. A line of the
    // grid is refused beyond 4 GB (no file gets near it).
    std::vector<quint32> fieldEnds_;
    // One per line, and the line being filled after the last.
    std::vector<Line> lines_{Line{}};
};

// UTF-8 text as it stands. QString::fromUtf8 drops a U+FEFF at the start
// as a byte-order mark; inside a file it is a character of the cell, and
// stays.
QString utf8Text(QByteArrayView bytes);

// Leading and trailing white space of UTF-8 text, as QChar::isSpace counts
// it, stripped.
QByteArrayView trimmedUtf8(QByteArrayView text);

}  // namespace pedimora
