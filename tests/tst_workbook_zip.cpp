// The zip entries of .xlsx and .ods files are read only when whole: an
// entry whose declared size, CRC, method or encryption does not fit its
// bytes is refused as damaged, and a stored (not deflated) entry reads as
// a deflated one does.

#include "csv/csv_grid.h"
#include "csv/workbook_reader.h"
#include "file_bytes.h"
#include "table_dump.h"

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace pedimora;
using pedimora::test::fileBytes;
using pedimora::test::linesOf;
using pedimora::test::writeBytes;

Q_DECLARE_METATYPE(WorkbookFailure)

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(PEDIMORA_FIXTURES "/workbooks/") + name;
}

quint32 fieldAt(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

void setFieldAt(QByteArray& bytes, qsizetype at, int width, quint32 value)
{
    for (int i = 0; i < width; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// A field of an entry's headers, as offsets in the central directory's
// header and in the local one, and its width.
struct Field {
    int central, local, width;
};

// Changes a field of the named entry in its central header, and in its
// local header too where that holds the same value (a writer that puts
// the sizes after the data leaves them 0 there), so that minizip finds the
// two headers agreeing; false when there is no such entry.
template<typename Change>
bool changeEntry(QByteArray& bytes, const QByteArray& name, Field field, Change change)
{
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const auto nameSize = qsizetype(fieldAt(bytes, at + 28, 2));
        if (bytes.mid(at + 46, nameSize) != name) continue;
        const quint32 before = fieldAt(bytes, at + field.central, field.width);
        const auto local = qsizetype(fieldAt(bytes, at + 42, 4));
        setFieldAt(bytes, at + field.central, field.width, change(before));
        if (fieldAt(bytes, local + field.local, field.width) == before)
            setFieldAt(bytes, local + field.local, field.width, change(before));
        return true;
    }
    return false;
}

// The archive's entries written again with minizip, none of them deflated.
bool storedCopy(const QByteArray& bytes, const QString& path)
{
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    orcus::zip_archive archive(&stream);
    archive.load();
    zipFile out = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!out) return false;
    bool written = true;
    for (size_t i = 0; i < archive.get_file_entry_count(); ++i) {
        const std::string name(archive.get_file_entry_name(i));
        std::vector<unsigned char> data;
        archive.read_file_entry(name, data);
        zip_fileinfo info{};
        written = written
                  && zipOpenNewFileInZip64(out, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK
                  && zipWriteInFileInZip(out, data.data(), unsigned(data.size())) == ZIP_OK
                  && zipCloseFileInZip(out) == ZIP_OK;
    }
    return zipClose(out, nullptr) == ZIP_OK && written;
}

}  // namespace

class TestWorkbookZip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void tamperedEntry_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("field");
        QTest::addColumn<qint64>("change");

        const QList<std::pair<QString, QByteArray>> sheets{{"small-herd.xlsx", "xl/worksheets/sheet1.xml"},
                                                            {"small-herd.ods", "content.xml"}};
        for (const auto& [file, entry] : sheets) {
            const QByteArray name = file.toUtf8();  // alive for every row below
            const char* f = name.constData();
            QTest::addRow("%s: CRC", f) << file << entry << int(Crc) << qint64(1);
            QTest::addRow("%s: declares a byte more", f) << file << entry << int(Size) << qint64(1);
            QTest::addRow("%s: declares a byte less", f) << file << entry << int(Size) << qint64(-1);
            QTest::addRow("%s: packed size beyond the file", f) << file << entry << int(PackedSize) << qint64(0);
            QTest::addRow("%s: encrypted", f) << file << entry << int(Flag) << qint64(1);
            QTest::addRow("%s: packed with another method", f) << file << entry << int(Method) << qint64(12);
        }
    }
    void tamperedEntry()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, entry);
        QFETCH(int, field);
        QFETCH(qint64, change);

        QByteArray bytes = fileBytes(fixture(file));
        QVERIFY(!bytes.isEmpty());
        bool changed = false;
        switch (field) {
        case Crc: changed = changeEntry(bytes, entry, {16, 14, 4}, [&](quint32 v) { return v ^ quint32(change); }); break;
        case Size: changed = changeEntry(bytes, entry, {24, 22, 4}, [&](quint32 v) { return quint32(v + change); }); break;
        case PackedSize:
            changed = changeEntry(bytes, entry, {20, 18, 4}, [&](quint32 v) { return v + quint32(bytes.size()); });
            break;
        case Flag: changed = changeEntry(bytes, entry, {8, 6, 2}, [&](quint32 v) { return v | quint32(change); }); break;
        case Method: changed = changeEntry(bytes, entry, {10, 8, 2}, [&](quint32) { return quint32(change); }); break;
        }
        QVERIFY(changed);
        const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(':', '_') + '.'
                                           + QFileInfo(file).suffix());
        QVERIFY(writeBytes(path, bytes));

        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(path, grid);
        QCOMPARE(reading.failure, WorkbookFailure::Damaged);
        QCOMPARE(grid.lineCount(), 0);
    }

    void storedEntries_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"small-herd.xlsx", "small-herd.ods", "typed-cells.xlsx", "typed-cells.ods"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void storedEntries()
    {
        QFETCH(QString, file);
        const QString path = dir_.filePath("stored-" + file);
        QVERIFY(storedCopy(fileBytes(fixture(file)), path));

        CsvGrid deflated, stored;
        const WorkbookReading fromDeflated = readWorkbook(fixture(file), deflated);
        const WorkbookReading fromStored = readWorkbook(path, stored);
        QCOMPARE(fromDeflated.failure, WorkbookFailure::None);
        QCOMPARE(fromStored.failure, WorkbookFailure::None);
        QVERIFY(deflated.lineCount() > 1);
        QCOMPARE(linesOf(stored), linesOf(deflated));
    }

private:
    enum FieldKind { Crc, Size, PackedSize, Flag, Method };
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestWorkbookZip)
#include "tst_workbook_zip.moc"
