#pragma once
// The row grid of the CSV importers: every record of the file split at its
// separators, each field without double quotes and trimmed; records whose
// fields are all empty are not kept. Sized to what the
// file holds: the fields of all lines share one text buffer, so a herd of
// 100,000 animals costs little more than the file itself.

#include <QString>
#include <QStringView>

#include <vector>

namespace pedimora {

class CsvGrid {
public:
    void clear();
    // Room for a file of this many characters, to spare regrowing.
    void reserve(qsizetype characters);
    // Splits one line that holds no quoted field at every separator
    // (extractfields) and appends it as the next line of the grid.
    void addLine(QStringView line, QChar separator = QLatin1Char(','));
    // A line field by field (a record with quoted fields): each field is
    // appended in turn, then the line is ended.
    void appendField(QStringView field);
    void endLine();
    // Takes back the line just added when all its fields are empty; true
    // when it did.
    bool dropLastLineIfEmpty();
    void dropLastLine();
    // The row of the file where a line of the grid begins (from 1); records
    // over several rows and skipped rows make it differ from line + 1.
    void setLastFileRow(qsizetype row) { fileRows_.back() = row; }
    qsizetype fileRow(qsizetype line) const
    {
        return line >= 0 && line < lineCount() ? fileRows_[size_t(line)] : line + 1;
    }

    qsizetype lineCount() const { return qsizetype(lineStarts_.size()) - 1; }
    // Characters in all cells together.
    qsizetype characterCount() const { return text_.size(); }
    qsizetype fieldCount(qsizetype line) const;
    // The cell, or an empty view for a line or field that the file did not
    // fill.
    QStringView cell(qsizetype line, qsizetype field) const;
    QString cellText(qsizetype line, qsizetype field) const { return cell(line, field).toString(); }

private:
    QString text_;
    // fieldEnds_[k] is the end of field k in text_; field k starts where
    // field k - 1 ends.
    std::vector<qsizetype> fieldEnds_;
    // lineStarts_[n] is the index in fieldEnds_ of line n's first field.
    std::vector<qsizetype> lineStarts_{0};
    std::vector<qsizetype> fileRows_;
};

}  // namespace pedimora
