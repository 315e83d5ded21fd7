#include "csv/record_splitter.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace pedimora {

// Where the line that begins at from ends: its first CR or LF, or npos.
size_t lineEnd(std::string_view text, size_t from)
{
    const char* const begin = text.data() + from;
    const size_t left = text.size() - from;
    const char* lf = left ? static_cast<const char*>(std::memchr(begin, '\n', left)) : nullptr;
    const size_t upTo = lf ? size_t(lf - begin) : left;
    const char* cr = upTo ? static_cast<const char*>(std::memchr(begin, '\r', upTo)) : nullptr;
    if (cr) return from + size_t(cr - begin);
    return lf ? from + upTo : std::string_view::npos;
}

// Where the next line begins after a line end at end (CR LF is one).
size_t afterLineEnd(std::string_view text, size_t end)
{
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

void turnApostrophesToDollar(std::string& text)
{
    std::replace(text.begin(), text.end(), '\'', '$');
}

namespace {

// The separator of the whole file from its heading line, the first line
// that is not blank; nothing while text (the start of the file) does not
// yet hold that line whole and the file goes on.
std::optional<char> separatorOf(std::string_view text, bool wholeFile)
{
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find_first_of("\r\n", from);
        if (end == std::string_view::npos && !wholeFile) return std::nullopt;
        const std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        if (!trimmedUtf8(QByteArrayView(line.data(), qsizetype(line.size()))).isEmpty()) {
            if (line.find(',') != std::string_view::npos) return ',';
            if (line.find(';') != std::string_view::npos) return ';';
            if (line.find('\t') != std::string_view::npos) return '\t';
            return ',';
        }
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    if (!wholeFile) return std::nullopt;
    return ',';
}

// One record whose first line holds a double quote, read field by field: a
// field whose first non-blank character is a quote runs to its closing
// quote, separators and line breaks included; "" inside is a quote. Quotes
// themselves are dropped, as everywhere, and a line break inside a value
// becomes CR LF. Unclosed when text ends before the record does: unless
// text holds the rest of the file (wholeFile), the caller reads more of it;
// at the end of the file it reads the first line as a line without quoted
// fields.
enum class Quoted { Read, Unclosed };
Quoted readQuotedRecord(std::string_view text, size_t from, char separator, bool wholeFile, QuotedRecord* record)
{
    record->count = 0;
    record->lineBreaks = 0;
    const size_t size = text.size();
    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    auto isBlank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    auto nextField = [record]() -> std::string& {
        if (record->count == record->fields.size()) record->fields.emplace_back();
        std::string& field = record->fields[record->count++];
        field.clear();
        return field;
    };
    size_t i = from;
    while (true) {
        std::string& field = nextField();
        size_t first = i;
        while (first < size && isBlank(text[first])) ++first;
        if (first < size && text[first] == '"') {
            i = first + 1;
            while (true) {
                if (i >= size) return Quoted::Unclosed;
                const char c = text[i];
                if (c == '"') {
                    if (i + 1 >= size && !wholeFile) return Quoted::Unclosed;  // "" may go on past the end
                    if (i + 1 < size && text[i + 1] == '"') {
                        i += 2;  // a quote in the value, dropped with the others
                        continue;
                    }
                    ++i;
                    break;
                }
                if (isBreak(c)) {
                    if (c == '\r' && i + 1 >= size && !wholeFile) return Quoted::Unclosed;  // CR LF may be cut
                    field += "\r\n";
                    if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
                    ++i;
                    ++record->lineBreaks;
                    continue;
                }
                field += c;
                ++i;
            }
        }
        // Unquoted text, or what follows a closing quote, up to the separator.
        while (i < size && text[i] != separator && !isBreak(text[i])) {
            if (text[i] != '"') field += text[i];
            ++i;
        }
        if (i < size && text[i] == separator) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= size) {
        if (!wholeFile) return Quoted::Unclosed;  // the record's line may go on
        record->end = size;
        return Quoted::Read;
    }
    if (text[i] == '\r') {
        if (i + 1 >= size && !wholeFile) return Quoted::Unclosed;
        if (i + 1 < size && text[i + 1] == '\n') ++i;
    }
    record->end = i + 1;
    return Quoted::Read;
}

// Whether the line that ends at end (npos: not in text yet) may go on past
// the end of text: a CR at its very end may be the first half of CR LF.
bool lineMayGoOn(std::string_view text, size_t end)
{
    return end == std::string_view::npos || (text[end] == '\r' && end + 1 == text.size());
}

}  // namespace

bool SplitRecord::blank() const
{
    return trimmedUtf8(QByteArrayView(firstLine.data(), qsizetype(firstLine.size()))).isEmpty();
}

QString SplitRecord::text() const
{
    if (!quotedFields) return utf8Text(QByteArrayView(line.data(), qsizetype(line.size())));
    QStringList fieldTexts;
    for (size_t f = 0; f < quotedCount; ++f) {
        const std::string& field = (*quotedFields)[f];
        fieldTexts << utf8Text(QByteArrayView(field.data(), qsizetype(field.size())));
    }
    return fieldTexts.join(QLatin1Char(separator));
}

std::optional<char> RecordSplitter::readSeparator()
{
    std::optional<char> decided;
    while (!(decided = separatorOf(buffered(), source_.atEnd())))
        if (!readMore(qint64(buffer_.size())) && !source_.error().isEmpty()) return std::nullopt;
    return decided;
}

bool RecordSplitter::readMore(qint64 wanted)
{
    if (from_ > 0) {
        buffer_.erase(0, from_);
        from_ = 0;
    }
    const bool more = source_.appendBlock(buffer_, wanted);
    bufferStart_ = source_.position() - qint64(buffer_.size());
    return more;
}

SplitEnd RecordSplitter::split(char separator, CsvGrid& grid, RecordSink& sink)
{
    SplitRecord record;
    record.separator = separator;
    for (;;) {
        switch (nextRecord(separator, grid, &record)) {
        case Read::Record:
            if (!sink.take(record)) return SplitEnd::Stopped;
            break;
        case Read::More:
            // A line the buffer does not hold to its end is read on (at
            // least as much again, so that a long line costs one read of it).
            if (!readMore(from_ < buffer_.size() ? qint64(buffer_.size()) : 0) && !source_.error().isEmpty())
                return SplitEnd::ReadFailed;
            break;
        case Read::QuoteFound: return SplitEnd::QuoteFound;
        case Read::End: return SplitEnd::EndOfFile;
        }
    }
}

RecordSplitter::Read RecordSplitter::nextRecord(char separator, CsvGrid& grid, SplitRecord* record)
{
    if (from_ >= buffer_.size()) return source_.atEnd() ? Read::End : Read::More;
    const std::string_view text(buffer_);
    size_t end = lineEnd(text, from_);
    if (lineMayGoOn(text, end) && !source_.atEnd()) return Read::More;
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(from_, end - from_);
    // Most lines hold no quote: they are split as they stand, without a copy.
    bool hasQuotedFields = false;
    if (raw.find('"') != std::string_view::npos) {
        if (options_.stopAtQuote) return Read::QuoteFound;
        const Quoted state = readQuotedRecord(text, from_, separator, source_.atEnd(), &quoted_);
        if (state == Quoted::Unclosed && !source_.atEnd()) return Read::More;
        hasQuotedFields = state == Quoted::Read;
    }
    record->firstLine = raw;
    record->fileRow = ++row_;
    if (hasQuotedFields) {
        row_ += quoted_.lineBreaks;
        for (size_t f = 0; f < quoted_.count; ++f) {
            std::string& field = quoted_.fields[f];
            if (options_.apostrophesToDollar) turnApostrophesToDollar(field);
            grid.appendField(QByteArrayView(field.data(), qsizetype(field.size())));
        }
        grid.endLine();
        record->fields = qsizetype(quoted_.count);
        record->line = {};
        record->quotedFields = &quoted_.fields;
        record->quotedCount = quoted_.count;
        from_ = quoted_.end;
    } else {
        record->line = raw;
        if (options_.apostrophesToDollar && raw.find('\'') != std::string_view::npos) {
            cleaned_.assign(raw);
            turnApostrophesToDollar(cleaned_);
            record->line = cleaned_;
        }
        record->fields = grid.addLine(QByteArrayView(record->line.data(), qsizetype(record->line.size())), separator);
        record->quotedFields = nullptr;
        from_ = end < text.size() ? afterLineEnd(text, end) : end;
    }
    record->lastRow = row_;
    record->nextOffset = bufferStart_ + qint64(from_);
    return Read::Record;
}

}  // namespace pedimora
