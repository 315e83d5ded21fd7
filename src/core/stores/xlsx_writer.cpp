/*
 * Writes one worksheet through libxlsxwriter in its constant-memory mode, where a row cannot be
 * changed once a later one has been started. The calls run in a fixed order: headings, then the
 * cells of each record followed by endRecord(), then close(). The current row is shared by them
 * all and also dates any failure. Library results pass through one check that keeps the first
 * failure, after which further writes do nothing. Until close() has run, destroying the object
 * discards the workbook.
 */
#include "stores/xlsx_writer.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace pedimora {

// The sheet and formats belong to the book and are freed with it, so only book is ever released. A
// null book means that it was never made or has been closed.
struct XlsxSheetWriter::Workbook {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* heading = nullptr;
    lxw_format* text = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
};

// A failure here is left in error() and the object stays usable. The sheet may then be null, which
// is why the other methods test error_ before they use it.
XlsxSheetWriter::XlsxSheetWriter(const QString& path, const QString& sheetName) : workbook_(std::make_unique<Workbook>())
{
    // Rows go straight to a temporary file instead of being kept until the
    // end: a large herd takes little memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    workbook_->book = workbook_new_opt(file.constData(), &options);
    if (!workbook_->book) {
        fail(XlsxWriteFailure::CannotWrite, -1, QStringLiteral("cannot make the workbook"));
        return;
    }
    const QByteArray name = sheetName.toUtf8();
    // Checked separately because adding a sheet with a bad name would only return null, while this
    // gives the reason, such as a name that is too long.
    const lxw_error nameError = workbook_validate_sheet_name(workbook_->book, name.constData());
    if (nameError != LXW_NO_ERROR) {
        fail(XlsxWriteFailure::CannotWrite, -1, QString::fromUtf8(lxw_strerror(nameError)));
        return;
    }
    workbook_->sheet = workbook_add_worksheet(workbook_->book, name.constData());
    workbook_->heading = workbook_add_format(workbook_->book);
    workbook_->text = workbook_add_format(workbook_->book);
    workbook_->date = workbook_add_format(workbook_->book);
    workbook_->dateTime = workbook_add_format(workbook_->book);
    if (!workbook_->sheet || !workbook_->heading || !workbook_->text || !workbook_->date || !workbook_->dateTime) {
        fail(XlsxWriteFailure::CannotWrite, -1, QStringLiteral("cannot make the sheet"));
        return;
    }
    format_set_bold(workbook_->heading);
    format_set_num_format(workbook_->heading, "@");
    // Text cells formatted as text, so that a number typed into one later
    // stays text too.
    format_set_num_format(workbook_->text, "@");
    format_set_num_format(workbook_->date, "yyyy-mm-dd");
    format_set_num_format(workbook_->dateTime, "yyyy-mm-dd hh:mm:ss");
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    // An unclosed workbook is abandoned (a cancelled run): nothing is written.
    if (workbook_->book) lxw_workbook_free(workbook_->book);
}

// Keeps the first failure, since later ones may only follow from it. The record is the current
// row: a bad cell in the third record is reported as record 3. It returns false so that checked()
// can pass the result straight on.
bool XlsxSheetWriter::fail(XlsxWriteFailure failure, int column, const QString& detail)
{
    if (!error_.isSet()) error_ = XlsxWriteError{failure, row_, column, detail};
    return false;
}

bool XlsxSheetWriter::checked(int code, int column)
{
    switch (code) {
    case LXW_NO_ERROR: return true;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return fail(XlsxWriteFailure::TextTooLong, column, {});
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        // The library has one code for a row or a column out of range, so the row decides. Row
        // indexes end at 1,048,575: at 1,048,576 the rows have run out, and below that it must be
        // the column.
        return fail(row_ >= LXW_ROW_MAX ? XlsxWriteFailure::TooManyRows : XlsxWriteFailure::TooManyColumns, column, {});
    default: return fail(XlsxWriteFailure::CannotWrite, column, QString::fromUtf8(lxw_strerror(lxw_error(code))));
    }
}

void XlsxSheetWriter::writeHeadings(const QStringList& headings)
{
    if (error_.isSet() || closed_) return;
    // Exactly 16,384 headings fit. With more, the reported column is 16384, the index of the first
    // one without a place.
    if (headings.size() > LXW_COL_MAX) {
        fail(XlsxWriteFailure::TooManyColumns, int(LXW_COL_MAX), {});
        return;
    }
    columns_ = int(headings.size());
    // Column widths go before the rows in a sheet written row by row: wide
    // enough for the heading and its filter button, or for a date.
    for (int c = 0; c < columns_; ++c) {
        // A heading of 4 characters gives 8 and is raised to 12; one of 20 gives 24.
        const double width = std::max<double>(12, double(headings[c].size()) + 4);
        if (!checked(worksheet_set_column(workbook_->sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr), c)) return;
    }
    for (int c = 0; c < columns_; ++c) {
        const QByteArray heading = headings[c].toUtf8();
        if (!checked(worksheet_write_string(workbook_->sheet, 0, lxw_col_t(c), heading.constData(), workbook_->heading), c))
            return;
    }
    worksheet_freeze_panes(workbook_->sheet, 1, 0);
    row_ = 1;
}

void XlsxSheetWriter::writeText(int column, const QString& text)
{
    if (error_.isSet() || closed_ || text.isEmpty()) return;
    // The headings take row 0, so 1,048,575 records fit. Empty texts have returned before this
    // test and are no failure.
    if (row_ > LXW_ROW_MAX - 1) {
        fail(XlsxWriteFailure::TooManyRows, column, {});
        return;
    }
    QString cell = text;
    // Replaced before writing, so each line break counts as one character towards the cell's
    // length limit.
    cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray utf8 = cell.toUtf8();
    checked(worksheet_write_string(workbook_->sheet, lxw_row_t(row_), lxw_col_t(column), utf8.constData(), workbook_->text),
            column);
}

void XlsxSheetWriter::writeDate(int column, const QDate& date)
{
    // An invalid date leaves the cell empty and is not an error.
    if (error_.isSet() || closed_ || !date.isValid()) return;
    lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
    checked(worksheet_write_datetime(workbook_->sheet, lxw_row_t(row_), lxw_col_t(column), &when, workbook_->date), column);
}

void XlsxSheetWriter::writeDateTime(int column, const QDateTime& dateTime)
{
    if (error_.isSet() || closed_ || !dateTime.isValid()) return;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // The date and time are taken as the QDateTime shows them, without conversion to another time
    // zone. Milliseconds are dropped: 10:15:30.750 becomes 10:15:30.
    lxw_datetime when{date.year(), date.month(), date.day(), time.hour(), time.minute(), double(time.second())};
    checked(worksheet_write_datetime(workbook_->sheet, lxw_row_t(row_), lxw_col_t(column), &when, workbook_->dateTime),
            column);
}

// Moves down even when the record had no cells, which leaves an empty row in the sheet.
void XlsxSheetWriter::endRecord()
{
    if (error_.isSet() || closed_) return;
    ++row_;
}

bool XlsxSheetWriter::close()
{
    // A repeated call does no work and gives the first call's outcome again.
    if (closed_) return !error_.isSet();
    closed_ = true;
    if (!workbook_->book) return false;
    if (!error_.isSet() && columns_ > 0) {
        // The filter spans the headings and every record written.
        const lxw_row_t lastRow = lxw_row_t(std::max<qint64>(row_ - 1, 0));
        checked(worksheet_autofilter(workbook_->sheet, 0, 0, lastRow, lxw_col_t(columns_ - 1)), -1);
    }
    // This also runs after an earlier failure, because closing is what frees the workbook here. It
    // is freed even when closing fails, so the pointer is cleared to keep the destructor from
    // freeing it twice.
    const lxw_error closing = workbook_close(workbook_->book);
    workbook_->book = nullptr;
    if (closing != LXW_NO_ERROR) fail(XlsxWriteFailure::CannotWrite, -1, QString::fromUtf8(lxw_strerror(closing)));
    return !error_.isSet();
}

}  // namespace pedimora
