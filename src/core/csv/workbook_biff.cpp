#include "csv/workbook_biff.h"

#include "csv/workbook_cells.h"
#include "csv/workbook_source.h"

#include <QString>

#include <array>
#include <cstring>

namespace pedimora {

namespace {

[[noreturn]] void damaged(const char* why)
{
    throw WorkbookError{WorkbookFailure::Damaged, why};
}

std::uint32_t word(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8;
}

std::uint32_t doubleWord(const unsigned char* at)
{
    return word(at) | word(at + 2) << 16;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFreeSector = 0xFFFFFFFF;

// The compound file's Workbook stream, found and read as FreeXL (1.0.6)
// finds and reads it, but refused where FreeXL would read beyond what the
// file holds or follow a chain that does not end: every sector in the file,
// every chain exactly as long as its stream's size.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file)
        : file_(reinterpret_cast<const unsigned char*>(file.constData())), size_(file.size())
    {
        if (size_ < 512) damaged("shorter than a compound file's header");
        const std::uint32_t shift = word(file_ + 30);
        if (shift != 9 && shift != 12) damaged("no compound file sector size");
        sectorSize_ = qint64(1) << shift;
        sectors_ = std::max<qint64>(0, size_ / sectorSize_ - 1);
        readFat();
    }

    // The stream's bytes, and whether FreeXL reads it as a small stream.
    std::pair<QByteArray, bool> workbookStream() const
    {
        // FreeXL looks only in the first directory sector, takes the first
        // entry named Workbook (or Book, of Excel 95) and the Root Entry
        // before it, whose stream holds the small streams. It converts each
        // entry's name with the length the entry declares, up to 65535
        // bytes, out of its 64-byte field in a buffer on its stack.
        const unsigned char* directory = sector(doubleWord(file_ + 48));
        for (qint64 entry = 0; entry < sectorSize_ / 128; ++entry)
            if (word(directory + entry * 128 + 64) > 64) damaged("directory entry name longer than its field");
        std::uint32_t rootStart = 0, rootSize = 0;
        for (qint64 entry = 0; entry < sectorSize_ / 128; ++entry) {
            const unsigned char* e = directory + entry * 128;
            const QString name = entryName(e);
            if (name == QLatin1String("Root Entry")) {
                rootStart = doubleWord(e + 116);
                rootSize = doubleWord(e + 120);
            }
            if (name != QLatin1String("Workbook") && name != QLatin1String("Book")) continue;
            const std::uint32_t start = doubleWord(e + 116), size = doubleWord(e + 120);
            const bool small = doubleWord(file_ + 64) > 0 ? size <= doubleWord(file_ + 56) : size == 0;
            if (!small) return {streamAt(start, size), false};
            // FreeXL reads a small Workbook stream from the start of the
            // small streams, whatever its own first sector.
            if (size > rootSize) damaged("the workbook stream is longer than the stream that holds it");
            return {streamAt(rootStart, rootSize).left(qsizetype(size)), true};
        }
        damaged("no workbook stream");
    }

private:
    const unsigned char* sector(std::uint32_t n) const
    {
        if (qint64(n) >= sectors_) damaged("a sector beyond the end of the file");
        return file_ + (qint64(n) + 1) * sectorSize_;
    }

    static QString entryName(const unsigned char* entry)
    {
        const std::uint32_t units = word(entry + 64) / 2;
        QString name;
        for (std::uint32_t u = 0; u < units && word(entry + 2 * u) != 0; ++u)
            name += QChar(char16_t(word(entry + 2 * u)));
        return name;
    }

    // The FAT as FreeXL gathers it: the sectors the header lists, then
    // those the DIFAT sectors list, a DIFAT chain that revisits a sector
    // being refused rather than followed for ever.
    void readFat()
    {
        const auto append = [&](std::uint32_t fatSector) {
            const unsigned char* entries = sector(fatSector);
            for (qint64 i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(doubleWord(entries + 4 * i));
        };
        for (int i = 0; i < 109; ++i)
            if (const std::uint32_t s = doubleWord(file_ + 76 + 4 * i); s != kFreeSector) append(s);
        const std::uint32_t difatSectors = doubleWord(file_ + 72);
        if (difatSectors == 0) return;
        const qint64 perSector = sectorSize_ / 4;
        std::uint32_t next = doubleWord(file_ + 68), blocks = 0;
        bool ended = false;
        while (!ended) {
            if (qint64(blocks) >= sectors_) damaged("a DIFAT chain longer than the file");
            const unsigned char* entries = sector(next);
            ++blocks;
            for (qint64 i = 0; i < perSector; ++i) {
                const std::uint32_t s = doubleWord(entries + 4 * i);
                if (s == kEndOfChain) {
                    ended = true;
                    break;
                }
                if (i == perSector - 1) next = s;
                else if (s != kFreeSector) append(s);
            }
            if (blocks == difatSectors) break;
        }
        if (blocks != difatSectors) damaged("a DIFAT chain shorter than the header says");
    }

    QByteArray streamAt(std::uint32_t start, std::uint32_t size) const
    {
        const qint64 count = (qint64(size) + sectorSize_ - 1) / sectorSize_;
        if (count == 0 || count > sectors_) damaged("a stream of no sector or more sectors than the file has");
        QByteArray stream;
        stream.reserve(qsizetype(count * sectorSize_));
        std::uint32_t s = start;
        for (qint64 i = 0; i < count; ++i) {
            if (s >= fat_.size()) damaged("a stream's sector chain leaves the FAT");
            stream.append(reinterpret_cast<const char*>(sector(s)), qsizetype(sectorSize_));
            s = fat_[s];
        }
        if (s != kEndOfChain) damaged("a stream's sector chain does not end with the stream");
        stream.truncate(qsizetype(size));
        return stream;
    }

    const unsigned char* file_;
    qint64 size_, sectorSize_ = 512, sectors_ = 0;
    std::vector<std::uint32_t> fat_;
};

// A sheet of more cells than this (16 MB to FreeXL) is held to its cells.
constexpr double kManyCells = 1 << 20;

enum Record : std::uint32_t {
    kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C,
    kBoundSheet = 0x0085, kMultipleRk = 0x00BD, kMultipleBlank = 0x00BE, kRichText = 0x00D6, kCellFormat = 0x00E0,
    kSharedStrings = 0x00FC, kLabelShared = 0x00FD, kDimension = 0x0200, kBlank = 0x0201, kNumber = 0x0203,
    kLabel = 0x0204, kBoolError = 0x0205, kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E,
    kFormat = 0x041E, kSharedFormula = 0x04BC, kBof = 0x0809,
};

// The records of a Workbook stream walked as FreeXL walks them, keeping what
// FreeXL would allocate for each sheet's cells: FreeXL takes a fresh block
// for every DIMENSION record and, after the stream, one more for each sheet
// without one (into the sheet of the last substream, whatever sheet lacks
// it), dropping a block it already holds each time. A workbook whose
// records would have it drop one is refused: Excel writes one DIMENSION
// record in each worksheet. On the way it keeps the formulas' cached
// results, which FreeXL skips.
class RecordWalk {
public:
    RecordWalk(const QByteArray& stream, bool small)
        : stream_(reinterpret_cast<const unsigned char*>(stream.constData())), size_(stream.size()), small_(small)
    {
    }

    std::vector<FormulaResults> walk()
    {
        qint64 at = 0;
        while (at + 4 <= size_) {
            const std::uint32_t type = word(stream_ + at), length = word(stream_ + at + 2);
            // FreeXL ends a large stream at an empty record of type 0 or at
            // one longer than its buffer, and fails on a long one in a small stream.
            if (!small_ && ((type == 0 && length == 0) || length > record_.size())) break;
            if (small_ && length >= 8192) damaged("a record longer than a record may be");
            if (at + 4 + length > size_) damaged("a record runs past the end of the workbook stream");
            const unsigned char* body = stream_ + at + 4;
            std::memcpy(record_.data(), body, length);
            take(type, at, body, length, at + 4 + length);
            at += 4 + length;
        }
        for (size_t s = 0; s < sheets_.size(); ++s) {
            const Sheet& sheet = sheets_[s];
            if (!sheet.dimension && int(s) != active_) damaged("a sheet without dimensions before the last one");
            // FreeXL allocates every cell declared: a large sheet must
            // have a cell in its last row and one in its last column.
            if (sheet.rows * sheet.columns > kManyCells &&
                (sheet.rows > sheet.rowsReached || sheet.columns > sheet.columnsReached))
                damaged("sheet dimensions beyond its cells");
        }
        results_.resize(sheets_.size());
        return std::move(results_);
    }

private:
    struct Sheet {
        std::uint32_t offset;
        bool dimension = false, cells = false;
        // The rows and columns declared, and those its cell records reach.
        double rows = 0, columns = 0, rowsReached = 0, columnsReached = 0;
    };

    void take(std::uint32_t type, qint64 at, const unsigned char* body, std::uint32_t length, qint64 next)
    {
        if (type == kContinue) {
            if (previous_ == kSharedStrings) sharedStrings(length);
            return;
        }
        previous_ = type;
        if (type != kSharedFormula && type != kArray && type != kTable && type != kString) stringFor_ = {-1, 0, 0};
        if (bof_ != 1) {
            if (type != kBof) damaged("a substream that does not begin with BOF");
            if (bof_ == -1) {
                const std::uint32_t version = word(record_.data());
                if (version != 0x0500 && version != 0x0600) damaged("a BIFF version other than 5 or 8");
                biff8_ = version == 0x0600;
            } else {
                active_ = -1;
                for (size_t s = 0; s < sheets_.size() && active_ < 0; ++s)
                    if (sheets_[s].offset == std::uint32_t(at)) active_ = int(s);
            }
            bof_ = 1;
            return;
        }
        switch (type) {
        case kEof: bof_ = 0; break;
        case kFilePass: throw WorkbookError{WorkbookFailure::PasswordProtected, {}};
        case kBoundSheet:
            if (record_[6] == 0) damaged("a sheet without a name");
            sheets_.push_back(Sheet{doubleWord(record_.data())});
            break;
        case kDimension: dimension(); break;
        case kSharedStrings: sharedStrings(length); break;
        case kFormat:
            if (biff8_) {
                refuseTextBeyond(2, 4, length);
                numberFormat(body);
            }
            break;
        case kCellFormat:
            if (length >= 4) cellFormats_.push_back(word(body + 2));
            break;
        case kDateMode: in1904_ = length >= 2 && word(body) == 1; break;
        case kLabel:
            if (biff8_) refuseTextBeyond(6, 8, length);
            else if (8 + word(record_.data() + 6) > length) damaged("a text longer than its record");
            reach(length, 2);
            break;
        case kFormula:
            formula(body, length);
            reach(length, 2);
            break;
        case kNumber:
        case kRk:
        case kLabelShared:
        case kBoolError:
        case kBlank:
        case kRichText: reach(length, 2); break;
        case kMultipleRk:
        case kMultipleBlank: reach(length, qint64(length) - 2); break;
        case kString: stringResult(body, length, next); break;
        default: break;
        }
    }

    void dimension()
    {
        if (active_ < 0) return;
        const double rows = biff8_ ? doubleWord(record_.data() + 4) : word(record_.data() + 2);
        const double columns = biff8_ ? word(record_.data() + 10) : word(record_.data() + 6);
        // FreeXL refuses more than 256 MB of cells itself.
        if (16.0 * rows * columns > 256.0 * 1024 * 1024) damaged("sheet dimensions beyond what can be read");
        Sheet& sheet = sheets_[size_t(active_)];
        if (sheet.cells) damaged("a sheet whose dimensions are given twice");
        sheet.cells = rows * columns > 0;
        sheet.rows = rows;
        sheet.columns = columns;
        sheet.dimension = true;
    }

    // The cell records' reach in the sheet: their row, and the column at
    // lastColumn (the last of several cells).
    void reach(std::uint32_t length, qint64 lastColumn)
    {
        if (active_ < 0 || length < 4 || lastColumn < 2 || lastColumn + 2 > length) return;
        Sheet& sheet = sheets_[size_t(active_)];
        sheet.rowsReached = std::max(sheet.rowsReached, word(record_.data()) + 1.0);
        sheet.columnsReached = std::max(sheet.columnsReached, word(record_.data() + lastColumn) + 1.0);
    }

    // FreeXL copies a text of the character count at count, with its
    // flags at flags, from its record buffer without looking at the
    // record's length.
    void refuseTextBeyond(qint64 count, qint64 flags, std::uint32_t length) const
    {
        const std::uint32_t options = record_[size_t(flags)];
        const qint64 header = 1 + (options & 8 ? 2 : 0) + (options & 4 ? 4 : 0);
        const qint64 bytes = qint64(word(record_.data() + count)) * (options & 1 ? 2 : 1);
        if (flags + header + bytes > length) damaged("a text longer than its record");
    }

    // What a number format shows, by its number (the code's characters
    // beyond Latin-1 show nothing of the value).
    void numberFormat(const unsigned char* body)
    {
        const bool wide = body[4] & 1;
        const qint64 characters = word(body + 2), at = 5 + (body[4] & 8 ? 2 : 0) + (body[4] & 4 ? 4 : 0);
        std::string code;
        for (qint64 c = 0; c < characters; ++c) {
            const std::uint32_t unit = wide ? word(body + at + 2 * c) : body[at + c];
            code += unit < 0x100 ? char(unit) : '?';
        }
        numberFormats_[word(body)] = numberShownBy(code);
    }

    // A formula's number as the cells of its format read: a date, a time
    // of day or a number.
    std::string numberText(double value, std::uint32_t cellFormat) const
    {
        const std::uint32_t format = cellFormat < cellFormats_.size() ? cellFormats_[cellFormat] : 0;
        const auto custom = numberFormats_.find(format);
        const NumberShown shown = custom != numberFormats_.end() ? custom->second : numberShownByBuiltIn(format);
        if (shown == NumberShown::Date) {
            std::string date = in1904_ ? serialDateText(value, 1904, 1, 1) : serialDateText(value, 1899, 12, 30);
            if (!date.empty()) return date;
        } else if (shown == NumberShown::Time) {
            return timeText(value);
        }
        return pedimora::numberText(value);
    }

    // The shared strings as FreeXL takes them from the SST record and its
    // CONTINUE records, following where it would read: a string's header,
    // the characters and what it skips after them must lie in the record
    // it reads them from, and a string's characters go on in one record at
    // most after their own, or FreeXL reads past its record buffer.
    void sharedStrings(std::uint32_t length)
    {
        Strings& s = strings_;
        const qint64 size = length;
        qint64 at = 0;
        if (!s.started) {
            s.count = doubleWord(record_.data() + 4);
            if (s.count > 1024 * 1024) damaged("more shared strings than can be read");
            s.started = true;
            at = 8;
        } else if (s.pendingLength > 0) {
            const bool wide = record_[0] & 1;
            const qint64 rest = qint64(s.pendingLength - s.pendingDone) * (wide ? 2 : 1);
            if (1 + rest > size) damaged("a shared string longer than its records");
            at = 1 + rest + s.skip;
            s.skip = at >= size ? at - size : 0;
            s.nextSkip = 0;
            s.pendingLength = s.pendingDone = 0;
            ++s.index;
        }
        for (; s.index < s.count; ++s.index) {
            if (at >= size) return;
            at += s.nextSkip;
            if (at + 3 > size) damaged("a shared string's header beyond its record");
            const std::uint32_t characters = word(record_.data() + at), options = record_[size_t(at + 2)];
            const qint64 header = 1 + (options & 8 ? 2 : 0) + (options & 4 ? 4 : 0);
            if (at + 2 + header > size) damaged("a shared string's header beyond its record");
            s.skip = (options & 8 ? qint64(word(record_.data() + at + 3)) * 4 : 0) +
                     (options & 4 ? doubleWord(record_.data() + at + 3 + (options & 8 ? 2 : 0)) : 0);
            s.skip = std::uint32_t(s.skip);  // FreeXL's 32-bit sum
            s.nextSkip = 0;
            at += 2 + header;
            const bool wide = options & 1;
            const qint64 bytes = qint64(characters) * (wide ? 2 : 1);
            if (bytes > size - at) {
                s.pendingLength = characters;
                s.pendingDone = std::uint32_t(wide ? (size - at) / 2 : size - at);
                return;
            }
            if (characters == 0) damaged("an empty shared string");
            at += bytes + s.skip;
            s.nextSkip = at >= size ? at - size : 0;
            s.skip = 0;
        }
    }

    FormulaResults& resultsOfActive()
    {
        if (results_.size() <= size_t(active_)) results_.resize(size_t(active_) + 1);
        return results_[size_t(active_)];
    }

    // The result cached after the formula: a number, or a marker (0xFFFF in
    // its last two bytes) of text in the STRING record that follows, of a
    // boolean, an error or an empty text.
    void formula(const unsigned char* body, std::uint32_t length)
    {
        if (active_ < 0 || !biff8_ || length < 14) return;
        const std::uint32_t row = word(body), column = word(body + 2);
        const unsigned char* result = body + 6;
        if (word(result + 6) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, result, sizeof value);
            resultsOfActive()[{row, std::uint16_t(column)}] = numberText(value, word(body + 4));
            return;
        }
        switch (result[0]) {
        case 0: stringFor_ = {active_, row, std::uint16_t(column)}; break;
        case 1: resultsOfActive()[{row, std::uint16_t(column)}] = result[2] ? "TRUE" : "FALSE"; break;
        default: break;  // an error or an empty text: no value
        }
    }

    // The text of the formula before: a character count, then characters of
    // one byte or two (a flag byte says which), continued in CONTINUE
    // records that each begin with that flag again.
    void stringResult(const unsigned char* body, std::uint32_t length, qint64 next)
    {
        const StringFor target = stringFor_;
        stringFor_ = {-1, 0, 0};
        if (target.sheet < 0 || target.sheet != active_ || length < 3) return;
        std::uint32_t remaining = word(body);
        std::u16string text;
        const unsigned char* piece = body + 2;
        qint64 pieceLength = qint64(length) - 2;
        while (remaining > 0) {
            const bool wide = piece[0] & 1;
            const qint64 count = std::min<qint64>(remaining, (pieceLength - 1) / (wide ? 2 : 1));
            for (qint64 c = 0; c < count; ++c) text += char16_t(wide ? word(piece + 1 + 2 * c) : piece[1 + c]);
            remaining -= std::uint32_t(count);
            if (remaining == 0) break;
            // The rest in the CONTINUE record right after, if there is one.
            if (next + 4 > size_ || word(stream_ + next) != kContinue) return;
            pieceLength = word(stream_ + next + 2);
            piece = stream_ + next + 4;
            if (pieceLength < 1 || next + 4 + pieceLength > size_) return;
            next += 4 + pieceLength;
        }
        resultsOfActive()[{target.row, target.column}] = QString::fromStdU16String(text).toStdString();
    }

    // FreeXL's place in the shared strings between records.
    struct Strings {
        bool started = false;
        std::uint32_t count = 0, index = 0, pendingLength = 0, pendingDone = 0;
        qint64 skip = 0, nextSkip = 0;
    };

    struct StringFor {
        int sheet;
        std::uint32_t row;
        std::uint16_t column;
    };

    const unsigned char* stream_;
    qint64 size_;
    bool small_;
    // As FreeXL's record buffer: a short record leaves the bytes of a
    // longer one before it, which FreeXL then reads as its fields.
    std::array<unsigned char, 8224> record_{};
    int bof_ = -1, active_ = -1;
    bool biff8_ = false;
    StringFor stringFor_{-1, 0, 0};
    std::uint32_t previous_ = 0;
    std::vector<std::uint32_t> cellFormats_;
    std::map<std::uint32_t, NumberShown> numberFormats_;
    bool in1904_ = false;
    Strings strings_;
    std::vector<Sheet> sheets_;
    std::vector<FormulaResults> results_;
};

}  // namespace

std::vector<FormulaResults> readXlsRecords(const QByteArray& file)
{
    const auto [stream, small] = CompoundFile(file).workbookStream();
    return RecordWalk(stream, small).walk();
}

}  // namespace pedimora
