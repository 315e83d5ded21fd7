#include "csv/csv_grid.h"

namespace pedimora {

void CsvGrid::clear()
{
    text_.clear();
    text_.squeeze();
    fieldEnds_.clear();
    fieldEnds_.shrink_to_fit();
    lineStarts_.assign(1, 0);
    fileRows_.clear();
    fileRows_.shrink_to_fit();
}

void CsvGrid::reserve(qsizetype characters)
{
    text_.reserve(characters);
    fieldEnds_.reserve(size_t(characters / 6));
    lineStarts_.reserve(size_t(characters / 80));
    fileRows_.reserve(size_t(characters / 80));
}

void CsvGrid::appendField(QStringView field)
{
    text_ += field.trimmed();
    fieldEnds_.push_back(text_.size());
}

void CsvGrid::endLine()
{
    lineStarts_.push_back(qsizetype(fieldEnds_.size()));
    fileRows_.push_back(lineCount());
}

bool CsvGrid::dropLastLineIfEmpty()
{
    if (lineCount() == 0) return false;
    const qsizetype firstField = lineStarts_[lineStarts_.size() - 2];
    const qsizetype textStart = firstField == 0 ? 0 : fieldEnds_[size_t(firstField) - 1];
    if (text_.size() != textStart) return false;
    dropLastLine();
    return true;
}

void CsvGrid::dropLastLine()
{
    if (lineCount() == 0) return;
    const qsizetype firstField = lineStarts_[lineStarts_.size() - 2];
    text_.truncate(firstField == 0 ? 0 : fieldEnds_[size_t(firstField) - 1]);
    fieldEnds_.resize(size_t(firstField));
    lineStarts_.pop_back();
    fileRows_.pop_back();
}

void CsvGrid::addLine(QStringView line, QChar separator)
{
    // One scan of the line: each separator ends a field.
    const QChar* const begin = line.data();
    const QChar* const end = begin + line.size();
    const QChar* from = begin;
    while (true) {
        const QChar* at = from;
        bool quoted = false;
        for (; at != end && *at != separator; ++at)
            quoted = quoted || *at == QLatin1Char('"');
        const QStringView field(from, at);
        // Quotes are deleted, never interpreted; white space goes at both ends.
        if (quoted) {
            QString unquoted = field.toString();
            unquoted.remove(QLatin1Char('"'));
            text_ += QStringView(unquoted).trimmed();
        } else {
            text_ += field.trimmed();
        }
        fieldEnds_.push_back(text_.size());
        if (at == end) break;
        from = at + 1;
    }
    endLine();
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
    const qsizetype start = k == 0 ? 0 : fieldEnds_[size_t(k) - 1];
    return QStringView(text_).mid(start, fieldEnds_[size_t(k)] - start);
}

}  // namespace pedimora
