#pragma once
// One sheet written as an .xlsx workbook (libxlsxwriter): a heading row,
// frozen and with a filter over every column, then the records row by row,
// as text cells or date cells. Rows go to the file in order and are not
// kept in memory. The file is written at a path the caller gives, normally
// an OutputFile's temporaryPath() (opened as OutputFile::Kind::Database),
// which the caller commits after close().

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace pedimora {

enum class XlsxWriteFailure {
    None,
    TooManyRows,     // more rows than a sheet holds (1,048,576 with the headings)
    TooManyColumns,  // more than 16,384 columns
    TextTooLong,     // a text longer than a cell holds (32,767 characters)
    CannotWrite,     // the workbook could not be made or written (detail: the library's reason)
};

struct XlsxWriteError {
    XlsxWriteFailure failure = XlsxWriteFailure::None;
    // The record (from 1, the headings being 0) and column (from 0) where
    // it happened, when a cell did.
    qint64 record = -1;
    int column = -1;
    QString detail;
    bool isSet() const { return failure != XlsxWriteFailure::None; }
};

class XlsxSheetWriter {
public:
    XlsxSheetWriter(const QString& path, const QString& sheetName);
    // Without close() the workbook is abandoned and nothing is written, so
    // that a cancelled run leaves no file behind its OutputFile's discard().
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter&) = delete;
    XlsxSheetWriter& operator=(const XlsxSheetWriter&) = delete;

    // The first row: call once, before any record.
    void writeHeadings(const QStringList& headings);
    // Cells of the current record. Text is written as text whatever it
    // looks like (ids and registration numbers keep leading zeros); CR LF
    // becomes the spreadsheets' LF. An empty text leaves the cell empty.
    void writeText(int column, const QString& text);
    void writeDate(int column, const QDate& date);
    void writeDateTime(int column, const QDateTime& dateTime);
    // Ends the current record; the next cells go to the row below.
    void endRecord();

    // Writes the file. After the first failure every later call does
    // nothing, and close() returns false with error() set.
    bool close();
    const XlsxWriteError& error() const { return error_; }

private:
    struct Workbook;
    bool fail(XlsxWriteFailure failure, int column, const QString& detail);
    bool checked(int code, int column);

    std::unique_ptr<Workbook> workbook_;
    qint64 row_ = 0;  // the sheet row the next cells go to (0: the headings)
    int columns_ = 0;
    bool closed_ = false;
    XlsxWriteError error_;
};

}  // namespace pedimora
