/*
 * Packs the trimmed fields of all lines into one string, with one array for where each field ends
 * and one for where each line's fields begin. addLine appends to all three, and cell finds a field
 * by two index steps without a string per cell.
 */
#include "csvimport/csv_grid.h"

namespace pedimora {

void CsvGrid::clear()
{
    text_.clear();
    text_.squeeze();
    fieldEnds_.clear();
    fieldEnds_.shrink_to_fit();
    // The leading 0 is the first line's start; fieldCount subtracts neighbouring entries and
    // relies on it.
    lineStarts_.assign(1, 0);
}

void CsvGrid::reserve(qsizetype characters)
{
    text_.reserve(characters);
    fieldEnds_.reserve(size_t(characters / 6));
    lineStarts_.reserve(size_t(characters / 80));
}

void CsvGrid::addLine(QStringView line)
{
    qsizetype from = 0;
    // "a,,b" gives three fields, the middle one empty, and an empty line gives one empty field.
    while (true) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), from);
        QStringView field = line.mid(from, comma < 0 ? line.size() - from : comma - from);
        // Quotes are deleted, never interpreted; white space goes at both ends.
        if (field.contains(QLatin1Char('"'))) {
            QString unquoted = field.toString();
            unquoted.remove(QLatin1Char('"'));
            text_ += QStringView(unquoted).trimmed();
        } else {
            text_ += field.trimmed();
        }
        fieldEnds_.push_back(text_.size());
        if (comma < 0) break;
        from = comma + 1;
    }
    lineStarts_.push_back(qsizetype(fieldEnds_.size()));
}

qsizetype CsvGrid::fieldCount(qsizetype line) const
{
    if (line < 0 || line >= lineCount()) return 0;
    return lineStarts_[size_t(line) + 1] - lineStarts_[size_t(line)];
}

QStringView CsvGrid::cell(qsizetype line, qsizetype field) const
{
    if (field < 0 || field >= fieldCount(line)) return {};
    const qsizetype k = lineStarts_[size_t(line)] + field;
    // A field starts where the one before it ended, across line borders too.
    const qsizetype start = k == 0 ? 0 : fieldEnds_[size_t(k) - 1];
    return QStringView(text_).mid(start, fieldEnds_[size_t(k)] - start);
}

}  // namespace pedimora
