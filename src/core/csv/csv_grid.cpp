#include "csv/csv_grid.h"

#include <cstring>
#include <limits>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pedimora {

namespace {

// The length of the white-space character that begins at p (before end),
// or 0: ASCII tab to carriage return and space, and the others QChar::isSpace
// counts (U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000).
int spaceAt(const uchar* p, const uchar* end)
{
    const uchar c = p[0];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c < 0xC2) return 0;
    const qsizetype left = end - p;
    if (c == 0xC2) return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    if (left < 3) return 0;
    if (c == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    if (c == 0xE2) {
        if (p[1] == 0x80) return (p[2] <= 0x8A || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) ? 3 : 0;
        return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
    }
    if (c == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    return 0;
}

// The length of the white-space character that ends just before end (after
// begin), or 0.
int spaceBefore(const uchar* begin, const uchar* end)
{
    const uchar last = end[-1];
    if (last < 0x80) return last == ' ' || (last >= '\t' && last <= '\r') ? 1 : 0;
    for (int length = 2; length <= 3; ++length)
        if (end - begin >= length && spaceAt(end - length, end) == length) return length;
    return 0;
}

}  // namespace

QByteArrayView trimmedUtf8(QByteArrayView text)
{
    const uchar* begin = reinterpret_cast<const uchar*>(text.data());
    const uchar* end = begin + text.size();
    while (begin < end)
        if (const int n = spaceAt(begin, end)) begin += n;
        else break;
    while (end > begin)
        if (const int n = spaceBefore(begin, end)) end -= n;
        else break;
    return QByteArrayView(reinterpret_cast<const char*>(begin), end - begin);
}

QString utf8Text(QByteArrayView bytes)
{
    qsizetype marks = 0;
    while (bytes.sliced(marks * 3).startsWith("\xEF\xBB\xBF")) ++marks;
    if (marks == 0) return QString::fromUtf8(bytes);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes.sliced(marks * 3));
}

QString CsvGrid::cellText(qsizetype line, qsizetype field) const
{
    return utf8Text(cellUtf8(line, field));
}

void CsvGrid::clear()
{
    std::string().swap(text_);
    std::vector<quint32>().swap(fieldEnds_);
    std::vector<Line>(1).swap(lines_);
}

namespace {

// Large pages for a large buffer not yet written, where the system gives
// them on request: far fewer page faults while it is filled.
void preferLargePages(const void* data, size_t bytes)
{
#ifdef __linux__
    constexpr size_t kLarge = size_t(2) << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

}  // namespace

void CsvGrid::reserve(qsizetype bytes, qsizetype fields, qsizetype lines)
{
    text_.reserve(size_t(bytes));
    fieldEnds_.reserve(size_t(fields));
    lines_.reserve(size_t(lines) + 1);
    preferLargePages(text_.data(), text_.capacity());
    preferLargePages(fieldEnds_.data(), fieldEnds_.capacity() * sizeof(quint32));
    preferLargePages(lines_.data(), lines_.capacity() * sizeof(Line));
}

void CsvGrid::endField()
{
    const size_t length = text_.size() - size_t(lines_.back().text);
    if (length > std::numeric_limits<quint32>::max()) throw std::bad_alloc();
    fieldEnds_.push_back(quint32(length));
}

void CsvGrid::appendTrimmed(const char* begin, const char* end, bool dropQuotes)
{
    const QByteArrayView field = trimmedUtf8(QByteArrayView(begin, end - begin));
    if (!dropQuotes) {
        if (!field.isEmpty()) text_.append(field.data(), size_t(field.size()));
        return;
    }
    // Quotes are deleted, never interpreted; the field is trimmed again, as
    // a quote may have stood between a space and the end.
    const size_t from = text_.size();
    for (const char c : field)
        if (c != '"') text_.push_back(c);
    const QByteArrayView again = trimmedUtf8(QByteArrayView(text_.data() + from, qsizetype(text_.size() - from)));
    if (again.size() != qsizetype(text_.size() - from)) {
        std::memmove(text_.data() + from, again.data(), size_t(again.size()));
        text_.resize(from + size_t(again.size()));
    }
}

void CsvGrid::appendField(QByteArrayView field)
{
    appendTrimmed(field.data(), field.data() + field.size(), false);
    endField();
}

void CsvGrid::appendTrimmedField(QByteArrayView field)
{
    if (!field.isEmpty()) text_.append(field.data(), size_t(field.size()));
    endField();
}

void CsvGrid::endLine()
{
    Line& line = lines_.back();
    line.fileRow = lineCount() + 1;
    lines_.push_back(Line{qsizetype(text_.size()), qsizetype(fieldEnds_.size()), 0});
}

bool CsvGrid::dropLastLineIfEmpty()
{
    if (lineCount() == 0) return false;
    if (lines_[lines_.size() - 2].text != qsizetype(text_.size())) return false;
    dropLastLine();
    return true;
}

void CsvGrid::append(const CsvGrid& other, qsizetype rowsBefore)
{
    const qsizetype text = qsizetype(text_.size());
    const qsizetype fields = qsizetype(fieldEnds_.size());
    text_.append(other.text_);
    fieldEnds_.insert(fieldEnds_.end(), other.fieldEnds_.begin(), other.fieldEnds_.end());
    lines_.pop_back();  // the line being filled, still empty
    lines_.reserve(lines_.size() + other.lines_.size());
    for (const Line& line : other.lines_)
        lines_.push_back(Line{line.text + text, line.firstField + fields, line.fileRow + rowsBefore});
    lines_.back().fileRow = 0;
}

void CsvGrid::dropLastLine()
{
    if (lineCount() == 0) return;
    lines_.pop_back();
    Line& line = lines_.back();
    text_.resize(size_t(line.text));
    fieldEnds_.resize(size_t(line.firstField));
    line.fileRow = 0;
}

qsizetype CsvGrid::addLine(QByteArrayView line, char separator)
{
    // One scan of the line: each separator ends a field.
    const char* from = line.data();
    const char* const end = from + line.size();
    qsizetype fields = 0;
    bool quoted = false;
    for (const char* at = from;; ++at) {
        if (at == end || *at == separator) {
            if (from < at) {
                const uchar first = uchar(*from), last = uchar(at[-1]);
                // Most fields need no trimming and hold no quote: copied as they are.
                if (!quoted && first > ' ' && first < 0x80 && last > ' ' && last < 0x80) text_.append(from, size_t(at - from));
                else appendTrimmed(from, at, quoted);
            }
            endField();
            ++fields;
            if (at == end) break;
            from = at + 1;
            quoted = false;
        } else if (*at == '"') {
            quoted = true;
        }
    }
    endLine();
    return fields;
}

}  // namespace pedimora
