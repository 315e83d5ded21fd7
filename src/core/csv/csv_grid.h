#pragma once
// The row grid of the CSV importers: every line of the file split at its
// commas, each field without double quotes and trimmed. Sized to what the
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
    // Splits one cleaned line at every comma (extractfields) and appends it
    // as the next line of the grid.
    void addLine(QStringView line);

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
};

}  // namespace pedimora
