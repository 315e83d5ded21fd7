#pragma once
// The text of a CSV file as UTF-8, whatever its encoding, read a block at a
// time.

#include "csv/record_splitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <string>

namespace pedimora {

// The bytes a CSV file is read in at a time.
inline constexpr qint64 kCsvBlockBytes = qint64(1) << 20;

// A UTF-8 byte-order mark is dropped, UTF-16 (and UTF-32) with a byte-order
// mark is decoded, and a file that is not valid UTF-8 throughout is read as
// Windows-1252 (a first pass over the device tells); UTF-16 and UTF-32 are
// read in one piece. The whole file is never held. The person may name the
// encoding instead (csvEncodingNames): the bytes are then read as that,
// whatever they look like.
class CsvText : public ByteSource {
public:
    // The device is read from its start; it must be seekable. encoding:
    // one of csvEncodingNames, or empty to tell it from the bytes.
    explicit CsvText(QIODevice& device, qint64 blockBytes = kCsvBlockBytes, const QString& encoding = QString());
    ~CsvText() override;
    CsvText(const CsvText&) = delete;
    CsvText& operator=(const CsvText&) = delete;
    bool appendBlock(std::string& buffer, qint64 wanted) override;
    bool atEnd() const override { return atEnd_; }
    QString error() const override { return error_; }
    // The bytes of the file read so far.
    qint64 position() const override;
    qint64 size() const { return size_; }
    // The bytes in the buffer are the file's own, from its position on.
    bool isUtf8AsRead() const { return !decoder_ && !wholeFile_ && !replacingInvalid_; }
    // The encoding the text is read in: "utf-8", "windows-1252", "utf-16le", ...
    QString encoding() const { return encoding_; }

private:
    qint64 readSize(qint64 wanted) const;
    // One read through the file: whether it is UTF-8 throughout.
    bool readsAsUtf8();
    void readAs(const QString& encoding, const QByteArray& head);
    // UTF-8 with each byte that is not a replacement character.
    void appendReplacingInvalid(std::string& buffer, const QByteArray& bytes);
    QIODevice& device_;
    qint64 blockBytes_;
    std::unique_ptr<QStringDecoder> decoder_;  // null: the bytes are UTF-8
    // The person chose UTF-8 for bytes that are not all UTF-8.
    bool replacingInvalid_ = false;
    QByteArray carry_;  // a sequence cut at the end of a block
    bool wholeFile_ = false;
    qint64 size_ = 0;
    bool atEnd_ = false;
    QString error_;
    QByteArray block_;
    QString encoding_ = QStringLiteral("utf-8");
};

// The encodings a person may name for a CSV file.
QStringList csvEncodingNames();

// Whether bytes are UTF-8 as QStringDecoder reads it without an error
// (a sequence cut off at the end is an error).
bool isValidUtf8(QByteArrayView bytes);

// The whole text of CSV bytes, read as above (in encoding, when named).
QString decodeCsvBytes(const QByteArray& bytes, qint64 blockBytes = kCsvBlockBytes, const QString& encoding = QString());

}  // namespace pedimora
