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

CsvText::CsvText(QIODevice& device, qint64 blockBytes)
    : device_(device), blockBytes_(blockBytes > 0 ? blockBytes : kCsvBlockBytes)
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
        QByteArray block = device_.read(readSize(blockBytes_));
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

QString decodeCsvBytes(const QByteArray& bytes, qint64 blockBytes)
{
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    CsvText source(device, blockBytes);
    std::string text;
    while (source.appendBlock(text, 0)) {
    }
    return utf8Text(QByteArrayView(text.data(), qsizetype(text.size())));
}

}  // namespace pedimora
