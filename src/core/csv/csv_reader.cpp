#include "csv/csv_reader.h"

#include "csv/csv_grid.h"
#include "run/interaction.h"
#include "domain/normalise.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include "run/progress.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace pedimora {

namespace {

constexpr qint64 kBlockBytes = 1 << 20;
qint64 blockBytes = kBlockBytes;
// How often a large file's reading shows how far it is.
constexpr qint64 kReadingProgressMs = 250;

// How far bytes are UTF-8: the end, or where a sequence that runs past the
// end begins (*invalid false), or where the first invalid sequence begins
// (*invalid true). Strict as QStringDecoder: no overlong forms, no
// surrogates, nothing above U+10FFFF.
qsizetype validUtf8Prefix(const uchar* p, qsizetype n, bool* invalid)
{
    *invalid = false;
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        if (length == 0) {
            *invalid = true;
            return i;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= n) return i;  // runs past the end
            const uchar b = p[i + k];
            const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) {
                *invalid = true;
                return i;
            }
        }
        i += length;
    }
    return n;
}

// The first 55 characters, never half a surrogate pair.
QString excerptOf(const QString& line)
{
    qsizetype n = qMin<qsizetype>(55, line.size());
    if (n < line.size() && n > 0 && line.at(n - 1).isHighSurrogate()) --n;
    return QStringLiteral("[ ") + line.left(n) + QStringLiteral("... ]");
}

bool startsWithUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

}  // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    bool invalid = false;
    return validUtf8Prefix(reinterpret_cast<const uchar*>(bytes.data()), bytes.size(), &invalid) == bytes.size();
}

CsvText::CsvText(QIODevice& device) : device_(device)
{
    device_.seek(0);
    size_ = device_.size();
    const QByteArray head = device_.peek(4);
    const auto bomEncoding = QStringConverter::encodingForData(head);
    if (bomEncoding && *bomEncoding != QStringConverter::Utf8) {
        decoder_ = std::make_unique<QStringDecoder>(*bomEncoding);  // drops the byte-order mark
        // Qt's decoder reads a surrogate pair cut between two blocks apart
        // from one read whole: such a file (rare, and twice the size of its
        // text anyway) is decoded in one piece.
        wholeFile_ = true;
        return;
    }
    // One read through the file tells whether it is UTF-8 throughout; the
    // text is then read again from the start.
    QByteArray carry;
    bool utf8 = true;
    while (utf8) {
        QByteArray block = device_.read(readSize(blockBytes));
        if (block.isEmpty()) {
            utf8 = carry.isEmpty();  // a sequence cut off at the end
            break;
        }
        if (!carry.isEmpty()) block.prepend(carry);
        bool invalid = false;
        const qsizetype valid = validUtf8Prefix(reinterpret_cast<const uchar*>(block.constData()), block.size(), &invalid);
        utf8 = !invalid;
        carry = block.mid(valid);
    }
    // A UTF-8 byte-order mark is dropped, in either case.
    device_.seek(startsWithUtf8Bom(head) ? 3 : 0);
    if (utf8) return;
    decoder_ = std::make_unique<QStringDecoder>("windows-1252");
    if (!decoder_->isValid()) decoder_ = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
}

void CsvText::setBlockBytesForTesting(qint64 bytes)
{
    blockBytes = bytes > 0 ? bytes : kBlockBytes;
}

CsvText::~CsvText() = default;

qint64 CsvText::readSize(qint64 wanted) const
{
    // A small file is read in one piece no larger than itself.
    const qint64 left = size_ - device_.pos();
    return left > 0 ? qMin(wanted, left) : wanted;
}

qint64 CsvText::position() const
{
    return device_.pos();
}

bool CsvText::appendBlock(std::string& buffer, qint64 wanted)
{
    if (atEnd_) return false;
    block_ = wholeFile_ ? device_.readAll() : device_.read(readSize(qMax(blockBytes, wanted)));
    if (block_.isEmpty()) {
        // A file that stops short of its size could not be read on.
        if (device_.pos() < size_) error_ = device_.errorString();
        atEnd_ = true;
        return false;
    }
    if (!decoder_) {
        buffer.append(block_.constData(), size_t(block_.size()));
        return true;
    }
    const QByteArray utf8 = QString(decoder_->decode(block_)).toUtf8();
    buffer.append(utf8.constData(), size_t(utf8.size()));
    return true;
}

QString decodeCsvBytes(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    CsvText source(device);
    std::string text;
    while (source.appendBlock(text)) {
    }
    return utf8Text(QByteArrayView(text.data(), qsizetype(text.size())));
}

QString separatorWord(QChar separator)
{
    if (separator == QLatin1Char(';')) return QStringLiteral("semicolons");
    if (separator == QLatin1Char('\t')) return QStringLiteral("tabs");
    return QStringLiteral("commas");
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
struct QuotedRecord {
    std::vector<std::string> fields;
    size_t count = 0;          // fields in use
    size_t end = 0;            // where the next record begins
    qsizetype lineBreaks = 0;  // inside values
};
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

// Whether the line that ends at end (npos: not in text yet) may go on past
// the end of text: a CR at its very end may be the first half of CR LF.
bool lineMayGoOn(std::string_view text, size_t end)
{
    return end == std::string_view::npos || (text[end] == '\r' && end + 1 == text.size());
}

// Where the next line begins after a line end at end (CR LF is one).
size_t afterLineEnd(std::string_view text, size_t end)
{
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

QString readingProgressText(qsizetype rows)
{
    return QStringLiteral("Reading the file: %1 rows").arg(rows);
}

// Files from this size on are read in two halves side by side.
qint64 halvesFromBytes = qint64(4) << 20;

// Reads up to max bytes of the file at offset, without moving the device's
// own position: -1 when it cannot.
using ReadAt = std::function<qint64(char* out, qint64 max, qint64 offset)>;

// A second reader of device's bytes for another thread, or null: on Unix
// the same open file read with pread (the same file, even if its name now
// names another), and an in-memory buffer's bytes.
ReadAt secondReader(QIODevice& device)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        return [bytes = buffer->data()](char* out, qint64 max, qint64 offset) -> qint64 {
            if (offset < 0 || offset > bytes.size()) return -1;
            const qint64 n = qMin(max, bytes.size() - offset);
            std::memcpy(out, bytes.constData() + offset, size_t(n));
            return n;
        };
    }
#ifdef Q_OS_UNIX
    if (auto* file = qobject_cast<QFile*>(&device); file && file->handle() >= 0) {
        return [handle = file->handle()](char* out, qint64 max, qint64 offset) -> qint64 {
            for (;;) {
                const ssize_t n = ::pread(handle, out, size_t(max), off_t(offset));
                if (n >= 0 || errno != EINTR) return qint64(n);
            }
        };
    }
#endif
    return {};
}

// The second half of a large file, split on a thread of its own while the
// calling thread reads the first half. It begins at the first line after
// the middle of the file and gives up, leaving the rest to the calling
// thread, at anything but a plain record: a quote, a line with another
// number of fields than the heading line's, a block it cannot read. The
// calling thread takes its lines only when its own reading ends a record
// exactly where this half begins, so a record that runs across the middle
// is read as one.
class SecondHalf {
public:
    // Null when the file has no line end past its middle, or the second
    // half would begin before notBefore.
    static std::unique_ptr<SecondHalf> start(ReadAt readAt, qint64 size, qint64 notBefore, char separator,
                                              qsizetype headingFields, const ReadingOptions& options,
                                              qsizetype bytesToReserve, qsizetype fieldsToReserve, qsizetype linesToReserve);
    ~SecondHalf()
    {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    qint64 from() const { return from_; }
    qint64 bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    qsizetype linesRead() const { return linesRead_.load(std::memory_order_relaxed); }
    // Waits for the thread to end, answering Cancel meanwhile (*cancelled);
    // true when it read the half to the end of the file.
    bool finish(Interaction& ui, const std::function<void()>& showProgress, bool* cancelled)
    {
        *cancelled = false;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; })) {
            lock.unlock();
            showProgress();
            if (ui.yieldPoint()) {
                *cancelled = true;
                stop_.store(true);
            }
            lock.lock();
        }
        return whole_ && !*cancelled;
    }
    // The half's lines, with its file rows counted from its first.
    CsvGrid& grid() { return grid_; }
    qsizetype rows() const { return rows_; }

private:
    SecondHalf(ReadAt readAt, qint64 size, qint64 from, char separator, qsizetype headingFields,
               const ReadingOptions& options)
        : readAt_(std::move(readAt)), size_(size), from_(from), separator_(separator),
          headingFields_(headingFields), options_(options)
    {
    }
    void run();
    void read()
    {
        // Stops at the first thing the calling thread reads otherwise.
        std::string buffer;
        size_t at = 0;
        qint64 offset = from_;
        bool atEnd = false;
        auto more = [&] {
            if (at > 0) {
                buffer.erase(0, at);
                at = 0;
            }
            const size_t had = buffer.size();
            buffer.resize(had + size_t(blockBytes));
            const qint64 n = readAt_(buffer.data() + had, blockBytes, offset);
            buffer.resize(had + size_t(qMax<qint64>(n, 0)));
            if (n <= 0) {
                atEnd = true;
                return n == 0 && offset == size_;  // short: the file cannot be read on
            }
            offset += n;
            bytesRead_.store(offset - from_, std::memory_order_relaxed);
            return true;
        };
        std::string cleaned;
        qsizetype row = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            if (at >= buffer.size()) {
                if (atEnd) {
                    whole_ = true;
                    return;
                }
                if (!more()) return;
                continue;
            }
            const std::string_view text(buffer);
            size_t end = lineEnd(text, at);
            if (lineMayGoOn(text, end) && !atEnd) {
                if (!more()) return;
                continue;
            }
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, end - at);
            if (line.find('"') != std::string_view::npos) return;
            ++row;
            if (options_.apostrophesToDollar && line.find('\'') != std::string_view::npos) {
                cleaned.assign(line);
                std::replace(cleaned.begin(), cleaned.end(), '\'', '$');
                line = cleaned;
            }
            const qsizetype fields = grid_.addLine(QByteArrayView(line.data(), qsizetype(line.size())), separator_);
            if (fields > kMaxCsvFields) return;
            at = end < text.size() ? afterLineEnd(text, end) : end;
            rows_ = row;
            if (grid_.dropLastLineIfEmpty()) continue;
            if (fields != headingFields_) return;
            grid_.setLastFileRow(row);
            linesRead_.store(grid_.lineCount(), std::memory_order_relaxed);
        }
    }

    ReadAt readAt_;
    qint64 size_;
    qint64 from_;
    char separator_;
    qsizetype headingFields_;
    ReadingOptions options_;
    CsvGrid grid_;
    qsizetype rows_ = 0;
    bool whole_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> bytesRead_{0};
    std::atomic<qsizetype> linesRead_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    std::thread thread_;
};

void SecondHalf::run()
{
    try {
        read();
    } catch (...) {
        whole_ = false;  // out of memory there: the calling thread reads on
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    ended_.notify_all();
}

std::unique_ptr<SecondHalf> SecondHalf::start(ReadAt readAt, qint64 size, qint64 notBefore, char separator,
                                              qsizetype headingFields, const ReadingOptions& options,
                                              qsizetype bytesToReserve, qsizetype fieldsToReserve,
                                              qsizetype linesToReserve)
{
    // The half begins after the first line end at or past the middle; a
    // CR LF there is one line end.
    std::string window(size_t(qMin<qint64>(size - size / 2, qint64(1) << 16)), '\0');
    const qint64 n = readAt(window.data(), qint64(window.size()), size / 2);
    if (n <= 0) return nullptr;
    window.resize(size_t(n));
    const size_t end = lineEnd(window, 0);
    if (end == std::string_view::npos || end + 1 >= window.size()) return nullptr;
    const qint64 from = size / 2 + qint64(afterLineEnd(window, end));
    if (from <= notBefore || from >= size) return nullptr;
    std::unique_ptr<SecondHalf> half(new SecondHalf(std::move(readAt), size, from, separator, headingFields, options));
    half->grid_.reserve(bytesToReserve, fieldsToReserve, linesToReserve);
    try {
        half->thread_ = std::thread([raw = half.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;  // no second thread to be had: one reading
    }
    return half;
}

}  // namespace

void setHalvesFromBytesForTesting(qint64 bytes)
{
    halvesFromBytes = bytes > 0 ? bytes : (qint64(4) << 20);
}

ReadingPass splitAndCheck(QIODevice& device, CsvGrid& grid, Interaction& ui, const ReadingOptions& options)
{
    ReadingPass pass;
    grid.clear();
    CsvText source(device);
    std::string buffer;
    size_t from = 0;  // where the next record begins in buffer
    // Drops what has been read from the buffer and reads more of the file
    // (at least wanted bytes); false at the end of the file.
    auto more = [&](qint64 wanted) {
        if (from > 0) {
            buffer.erase(0, from);
            from = 0;
        }
        return source.appendBlock(buffer, wanted);
    };
    auto failedToRead = [&] {
        if (source.error().isEmpty()) return false;
        pass.readError = source.error();
        pass.outcome = ReadingOutcome::Ended;
        return true;
    };

    std::optional<char> decided;
    while (!(decided = separatorOf(buffer, source.atEnd())))
        if (!more(qint64(buffer.size()))) {
            if (failedToRead()) return pass;
        }
    const char separator = *decided;
    pass.separator = QLatin1Char(separator);
    // Room for the whole file, judged from its first block; room never
    // filled costs nothing.
    const double scale = source.position() > 0 ? double(qMax<qint64>(source.size(), 1)) / double(source.position()) : 1.0;
    const qsizetype bytesToReserve = qsizetype(double(buffer.size()) * scale) + 4096;
    const auto count = [&](char c) { return qsizetype(std::count(buffer.begin(), buffer.end(), c)); };
    const qsizetype linesToReserve = qsizetype(double(count('\n') + count('\r') + 1) * scale * 1.05) + 64;
    const qsizetype fieldsToReserve = qsizetype(double(count(separator)) * scale * 1.05) + linesToReserve;
    grid.reserve(bytesToReserve, fieldsToReserve, linesToReserve);
    // A large UTF-8 file's second half is read on another thread, from
    // when the heading line is known.
    std::unique_ptr<SecondHalf> secondHalf;
    const bool inHalves = source.isUtf8AsRead() && source.size() >= halvesFromBytes &&
                          std::thread::hardware_concurrency() >= 2;
    // Where the record at from begins in the file (the buffer holds the
    // file's own bytes when it is read in halves).
    auto offsetOf = [&](size_t at) { return source.position() - qint64(buffer.size()) + qint64(at); };

    bool reportMode = false;
    qsizetype headingSeparators = 0;
    qsizetype row = 0;  // the file's row where the record begins, from 1
    QuotedRecord quoted;
    std::string cleaned;
    QElapsedTimer sinceShown;
    sinceShown.start();
    Progress progress(ui, 1000);
    auto showProgress = [&](qint64 done) {
        const qsizetype lines = grid.lineCount() + (secondHalf ? secondHalf->linesRead() : 0);
        progress.show(readingProgressText(lines), source.size() > 0 ? qBound<qint64>(qint64(0), done * 1000 / source.size(), qint64(1000)) : 0);
    };
    while (true) {
        if (secondHalf && offsetOf(from) >= secondHalf->from()) {
            // The first half ends where the second begins: its lines follow.
            bool cancelled = false;
            const bool whole = offsetOf(from) == secondHalf->from() &&
                               secondHalf->finish(ui, [&] { showProgress(offsetOf(from) + secondHalf->bytesRead()); }, &cancelled);
            if (cancelled) {
                pass.outcome = ReadingOutcome::Cancelled;
                return pass;
            }
            if (whole) {
                grid.append(secondHalf->grid(), row);
                secondHalf.reset();
                break;
            }
            secondHalf.reset();  // read on here
        }
        if (from >= buffer.size()) {
            if (more(0)) continue;
            if (failedToRead()) return pass;
            break;
        }
        // A line ends at CR LF, LF or a lone CR; a line the buffer does not
        // hold to its end is read on (at least as much again, so that a long
        // line costs one read of it).
        const std::string_view text(buffer);
        size_t end = lineEnd(text, from);
        if (lineMayGoOn(text, end) && !source.atEnd()) {
            if (!more(qint64(buffer.size()))) {
                if (failedToRead()) return pass;
            }
            continue;
        }
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(from, end - from);
        // Most lines hold no quote: they are split as they stand, without a copy.
        Quoted state = Quoted::Unclosed;
        if (raw.find('"') != std::string_view::npos) {
            state = readQuotedRecord(text, from, separator, source.atEnd(), &quoted);
            if (state == Quoted::Unclosed && !source.atEnd()) {
                if (!more(qint64(buffer.size()))) {
                    if (failedToRead()) return pass;
                }
                continue;
            }
        }
        const bool hasQuotedFields = state == Quoted::Read;
        if (pass.blank && !trimmedUtf8(QByteArrayView(raw.data(), qsizetype(raw.size()))).isEmpty()) pass.blank = false;
        const qsizetype recordRow = ++row;
        qsizetype fields = 0;
        std::string_view line = raw;
        if (hasQuotedFields) {
            row += quoted.lineBreaks;
            fields = qsizetype(quoted.count);
            if (fields <= kMaxCsvFields) {
                for (size_t f = 0; f < quoted.count; ++f) {
                    std::string& field = quoted.fields[f];
                    if (options.apostrophesToDollar) std::replace(field.begin(), field.end(), '\'', '$');
                    grid.appendField(QByteArrayView(field.data(), qsizetype(field.size())));
                }
                grid.endLine();
            }
        } else {
            if (options.apostrophesToDollar && raw.find('\'') != std::string_view::npos) {
                cleaned.assign(raw);
                std::replace(cleaned.begin(), cleaned.end(), '\'', '$');
                line = cleaned;
            }
            fields = grid.addLine(QByteArrayView(line.data(), qsizetype(line.size())), separator);
            if (fields > kMaxCsvFields) grid.dropLastLine();
        }
        // The line as the messages quote it, taken before the buffer moves on.
        auto lineText = [&] {
            if (!hasQuotedFields) return utf8Text(QByteArrayView(line.data(), qsizetype(line.size())));
            QStringList fieldTexts;
            for (size_t f = 0; f < quoted.count; ++f)
                fieldTexts << utf8Text(QByteArrayView(quoted.fields[f].data(), qsizetype(quoted.fields[f].size())));
            return fieldTexts.join(QLatin1Char(separator));
        };
        if (fields > kMaxCsvFields) {
            ui.progressClose();
            ui.message(QStringLiteral("Row %1 of the file has %2 fields; the converter reads at most %3 fields "
                                      "in a row.%4Nothing has been imported. Fix the file and try again.")
                           .arg(recordRow)
                           .arg(fields)
                           .arg(kMaxCsvFields)
                           .arg(kEol));
            pass.outcome = ReadingOutcome::Ended;
            return pass;
        }
        // The next record: after the quoted record, or after the line end.
        size_t next = end;
        if (hasQuotedFields) {
            next = quoted.end;
        } else if (end < text.size()) {
            next = afterLineEnd(text, end);
        }
        // Rows with nothing in any field (spreadsheets write them) are skipped
        // wherever they stand.
        if (grid.dropLastLineIfEmpty()) {
            from = next;
            continue;
        }
        grid.setLastFileRow(recordRow);
        const qsizetype separators = fields - 1;
        if (grid.lineCount() == 1) {
            headingSeparators = separators;
            if (inHalves) {
                const qint64 size = source.size();
                if (ReadAt readAt = secondReader(device))
                    secondHalf = SecondHalf::start(std::move(readAt), size, offsetOf(next), separator, fields, options,
                                                   bytesToReserve / 2, fieldsToReserve / 2, linesToReserve / 2);
            }
        }
        if (separators != headingSeparators) {
            const QString word = separators > headingSeparators ? QStringLiteral("more") : QStringLiteral("less");
            const QString excerpt = excerptOf(clean(lineText()));
            const QString description = QStringLiteral("There are %1 %2 in row %3 which is %4 than in the headings row (%5)")
                                            .arg(separators)
                                            .arg(separatorWord(pass.separator))
                                            .arg(recordRow)
                                            .arg(word)
                                            .arg(headingSeparators);
            if (!reportMode) {
                const bool stop = ui.ask(
                    Question::InvalidFile, QStringLiteral("Invalid file"),
                    description + kEol + kEol + excerpt + kEol + kEol +
                        QStringLiteral("This could put information in the wrong fields. Do you want to stop the "
                                       "processes now and fix your csv file?") +
                        kEol + QStringLiteral("(Click NO to make a report of all errors.)"));
                if (stop) {
                    const QString word = separatorWord(pass.separator);
                    const QString one = word.chopped(1);
                    ui.message(QStringLiteral("Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix %1 problems.").arg(one) +
                               kEol + QStringLiteral("More %1 - check for %1 in the middle of names or text.").arg(word) + kEol +
                               QStringLiteral("Less %1 -often line breaks (carriage returns) in the middle of names or text.").arg(word));
                    grid.dropLastLine();  // the bad record is not read
                    pass.outcome = ReadingOutcome::Ended;
                    return pass;
                }
                reportMode = true;
                ui.progressShow();
                ui.progressSetBarVisible(false);
            }
            pass.report += description + kEol + QString(13, QLatin1Char(' ')) + excerpt + kEol;
            pass.errorRows << recordRow;
            ui.progressSetText(QStringLiteral("Found %1 errors.").arg(pass.errorRows.size()));
            ui.progressRepaint();
        }
        from = next;
        // A large file shows how far the reading is, a few times a second;
        // a small one is read before any text is due.
        if (!reportMode && row % 256 == 0 && sinceShown.elapsed() >= kReadingProgressMs) {
            sinceShown.restart();
            showProgress(offsetOf(from) + (secondHalf ? secondHalf->bytesRead() : 0));
        }
        if (ui.yieldPoint()) {
            pass.outcome = ReadingOutcome::Cancelled;
            return pass;
        }
    }
    if (!pass.blank) ui.progressClose();
    return pass;
}

void showRecordProgress(Interaction& ui, QAnyStringView name, qsizetype record)
{
    ui.progressShow();
    ui.progressSetBarVisible(false);
    ui.progressSetText(QStringLiteral("Found  - ") + name.toString() + kEol + QString::number(record) +
                       QStringLiteral(" records"));
    ui.progressRepaint();
}

QString rowLabel(qsizetype fileRow, QAnyStringView name)
{
    return name.isEmpty() ? QStringLiteral("row %1").arg(fileRow)
                          : QStringLiteral("row %1 (%2)").arg(fileRow).arg(name.toString());
}

QString errorReportPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .filePath(QStringLiteral("Converter Errors.txt"));
}

CsvReading readCsvFile(const QString& sourcePath, Interaction& ui, const ReadingOptions& options)
{
    CsvReading reading;
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ui.message(QStringLiteral("Cannot read the file %1:%2%3").arg(sourcePath, kEol, file.errorString()));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    const ReadingPass pass = splitAndCheck(file, reading.CSVa, ui, options);
    file.close();
    if (!pass.readError.isEmpty()) {
        ui.progressClose();
        ui.message(QStringLiteral("Cannot read the file %1:%2%3").arg(sourcePath, kEol, pass.readError));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    if (pass.blank) {
        ui.message(QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(sourcePath));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    reading.outcome = pass.outcome;
    reading.separator = pass.separator;
    if (pass.outcome != ReadingOutcome::Continue || pass.report.isEmpty()) return reading;

    const QString path = errorReportPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Complete under its own name before the question that names it; a
    // link at that name is replaced, never written through.
    OutputFile report(path);
    if (!report.writeWhole((pass.report + kEol).toUtf8())) {
        ui.message(QStringLiteral("The error report could not be written to %1:%2%3")
                       .arg(QDir::toNativeSeparators(path), kEol, report.error().detail));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    const bool exit = ui.ask(Question::ErrorReport, QStringLiteral("Error Report"),
                             QStringLiteral("A list of all errors has been created on your Desktop. Do you want to exit now?"));
    reading.outcome = exit ? ReadingOutcome::Ended : ReadingOutcome::Continue;
    reading.linesInError = pass.errorRows.size();
    return reading;
}

}  // namespace pedimora
