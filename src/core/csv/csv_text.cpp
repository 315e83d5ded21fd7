#include "csv/csv_text.h"

#include "csv/csv_grid.h"

#include <QBuffer>

#include <cstring>

namespace pedimora {

namespace {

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

QStringList csvEncodingNames()
{
    return {QStringLiteral("utf-8"), QStringLiteral("windows-1252"), QStringLiteral("utf-16le"),
            QStringLiteral("utf-16be")};
}

CsvText::CsvText(QIODevice& device, qint64 blockBytes, const QString& encoding)
    : device_(device), blockBytes_(blockBytes > 0 ? blockBytes : kCsvBlockBytes)
{
    device_.seek(0);
    size_ = device_.size();
    const QByteArray head = device_.peek(4);
    if (!encoding.isEmpty()) {
        readAs(encoding, head);
        return;
    }
    const auto bomEncoding = QStringConverter::encodingForData(head);
    if (bomEncoding && *bomEncoding != QStringConverter::Utf8) {
        decoder_ = std::make_unique<QStringDecoder>(*bomEncoding);  // drops the byte-order mark
        encoding_ = QString::fromLatin1(QStringConverter::nameForEncoding(*bomEncoding)).toLower();
        // Qt's decoder reads a surrogate pair cut between two blocks apart
        // from one read whole: such a file (rare, and twice the size of its
        // text anyway) is decoded in one piece.
        wholeFile_ = true;
        return;
    }
    const bool utf8 = readsAsUtf8();
    // A UTF-8 byte-order mark is dropped, in either case.
    device_.seek(startsWithUtf8Bom(head) ? 3 : 0);
    if (utf8) return;
    encoding_ = QStringLiteral("windows-1252");
    decoder_ = std::make_unique<QStringDecoder>("windows-1252");
    if (!decoder_->isValid()) decoder_ = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
}

bool CsvText::readsAsUtf8()
{
    QByteArray carry;
    while (true) {
        QByteArray block = device_.read(readSize(blockBytes_));
        if (block.isEmpty()) return carry.isEmpty();  // else a sequence cut off at the end
        if (!carry.isEmpty()) block.prepend(carry);
        bool invalid = false;
        const qsizetype valid = validUtf8Prefix(reinterpret_cast<const uchar*>(block.constData()), block.size(), &invalid);
        if (invalid) return false;
        carry = block.mid(valid);
    }
}

void CsvText::readAs(const QString& encoding, const QByteArray& head)
{
    encoding_ = encoding.toLower();
    if (encoding_ == QLatin1String("utf-8")) {
        // The file's own bytes where they are UTF-8; else each byte that is
        // not becomes a replacement character, never a broken cell. (Qt's
        // decoder would take the character after such a byte with it.)
        replacingInvalid_ = !readsAsUtf8();
        device_.seek(startsWithUtf8Bom(head) ? 3 : 0);
        return;
    }
    if (encoding_.startsWith(QLatin1String("utf-16"))) {
        // Read whole, as above; a byte-order mark is dropped.
        decoder_ = std::make_unique<QStringDecoder>(encoding_ == QLatin1String("utf-16be") ? QStringConverter::Utf16BE
                                                                                           : QStringConverter::Utf16LE);
        wholeFile_ = true;
        return;
    }
    decoder_ = std::make_unique<QStringDecoder>("windows-1252");
    if (!decoder_->isValid()) decoder_ = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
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
    block_ = wholeFile_ ? device_.readAll() : device_.read(readSize(qMax(blockBytes_, wanted)));
    if (block_.isEmpty()) {
        // A file that stops short of its size could not be read on.
        if (device_.pos() < size_) error_ = device_.errorString();
        if (!carry_.isEmpty() && error_.isEmpty()) {
            // A sequence cut off by the end of the file.
            for (qsizetype i = 0; i < carry_.size(); ++i) buffer.append("\xEF\xBF\xBD");
            carry_.clear();
            return true;
        }
        atEnd_ = true;
        return false;
    }
    if (replacingInvalid_) {
        appendReplacingInvalid(buffer, block_);
        return true;
    }
    if (!decoder_) {
        buffer.append(block_.constData(), size_t(block_.size()));
        return true;
    }
    const QByteArray utf8 = QString(decoder_->decode(block_)).toUtf8();
    buffer.append(utf8.constData(), size_t(utf8.size()));
    return true;
}

void CsvText::appendReplacingInvalid(std::string& buffer, const QByteArray& bytes)
{
    const QByteArray data = carry_ + bytes;
    carry_.clear();
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    qsizetype at = 0;
    while (at < data.size()) {
        bool invalid = false;
        const qsizetype valid = validUtf8Prefix(p + at, data.size() - at, &invalid);
        buffer.append(data.constData() + at, size_t(valid));
        at += valid;
        if (!invalid) {
            carry_ = data.mid(at);
            return;
        }
        buffer.append("\xEF\xBF\xBD");
        ++at;
    }
}

QString decodeCsvBytes(const QByteArray& bytes, qint64 blockBytes, const QString& encoding)
{
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    CsvText source(device, blockBytes, encoding);
    std::string text;
    while (source.appendBlock(text, 0)) {
    }
    return utf8Text(QByteArrayView(text.data(), qsizetype(text.size())));
}

}  // namespace pedimora
