// .xls (Excel 97-2003) through FreeXL, which reads the whole file at
// open and gives each cell typed: dates already as year-month-day text.
// FreeXL (1.0.6) skips FORMULA records (and the STRING record after a
// formula with a text result) and gives no access to the records, so the
// formulas' cached results come from our own reading of the records
// (workbook_biff.h), which also refuses what FreeXL cannot take safely.

#include "csv/workbook_biff.h"
#include "csv/workbook_cells.h"
#include "csv/workbook_source.h"

#include <freexl.h>

#include <QFile>

#include <cstdint>
#include <limits>
#include <string>

namespace pedimora {

namespace {

std::string freexlError(int code)
{
    return "FreeXL error " + std::to_string(code);
}

class XlsSource : public WorkbookSource {
public:
    XlsSource(const QString& path, const QByteArray& bytes)
    {
        formulas_ = readXlsRecords(bytes);
        const int opened = freexl_open(QFile::encodeName(path).constData(), &handle_.get);
        if (opened != FREEXL_OK) {
            if (opened == FREEXL_FILE_NOT_FOUND) throw WorkbookError{WorkbookFailure::CannotOpen, freexlError(opened)};
            throw WorkbookError{WorkbookFailure::Damaged, freexlError(opened)};
        }
        // FreeXL (1.0.6) fails on a record it cannot take without saying
        // so: no error and no handle (an encrypted workbook, whose records
        // are behind a FILEPASS record, was refused above).
        if (!handle_.get) throw WorkbookError{WorkbookFailure::Damaged, "FreeXL cannot read its records"};
        unsigned int password = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
            throw WorkbookError{WorkbookFailure::PasswordProtected, {}};
        unsigned int count = 0;
        check(freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count));
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            check(freexl_get_worksheet_name(handle_, i, &name));
            names_ << QString::fromUtf8(name ? name : "");
        }
    }
    QStringList sheetNames() const override { return names_; }

    void visitCells(int sheet, const CellCleaning& cleaning, const CellVisitor& visit) const override
    {
        std::string scratch;
        const CellVisitor cleaned = cleanedVisitor(cleaning, visit, scratch);
        const int count = int(names_.size());
        for (int s = sheet < 0 ? 0 : sheet; s < (sheet < 0 ? count : sheet + 1); ++s) visitSheet(s, cleaned);
    }

private:
    static void check(int code)
    {
        if (code != FREEXL_OK) throw WorkbookError{WorkbookFailure::Damaged, freexlError(code)};
    }

    // FreeXL's cells, with the formula results where FreeXL has none (in
    // its dimensions or beyond them), in row and column order.
    void visitSheet(int s, const CellVisitor& visit) const
    {
        check(freexl_select_active_worksheet(handle_, (unsigned short)s));
        unsigned int rows = 0;
        unsigned short columns = 0;
        check(freexl_worksheet_dimensions(handle_, &rows, &columns));
        // Rows of no columns hold no cells, however many are declared.
        if (columns == 0) rows = 0;
        static const FormulaResults none;
        const FormulaResults& formulas = size_t(s) < formulas_.size() ? formulas_[size_t(s)] : none;
        auto formula = formulas.begin();
        const auto formulasBefore = [&](std::uint32_t row, std::uint32_t column) {
            for (; formula != formulas.end() && formula->first < std::make_pair(row, std::uint16_t(column)); ++formula)
                if (!formula->second.empty()) visit(s, formula->first.first, formula->first.second, formula->second);
        };
        std::string text;
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short column = 0; column < columns; ++column) {
                formulasBefore(row, column);
                const bool atFormula = formula != formulas.end() && formula->first == std::make_pair(row, column);
                if (!cellText(row, column, text) && atFormula) text = formula->second;
                if (atFormula) ++formula;
                if (!text.empty()) visit(s, row, column, text);
            }
        }
        // Those beyond FreeXL's dimensions (a sheet's rows end at 65,535).
        formulasBefore(std::numeric_limits<std::uint32_t>::max(), 0);
    }

    // The text of the cell FreeXL holds; false when it holds no value.
    bool cellText(unsigned int row, unsigned short column, std::string& text) const
    {
        FreeXL_CellValue value;
        check(freexl_get_cell_value(handle_, row, column, &value));
        switch (value.type) {
        case FREEXL_CELL_INT: text = numberText(value.value.int_value); return true;
        case FREEXL_CELL_DOUBLE: text = numberText(value.value.double_value); return true;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME: text = value.value.text_value ? value.value.text_value : ""; return true;
        case FREEXL_CELL_DATETIME: text = dateTimeText(value.value.text_value); return true;
        default: text.clear(); return false;
        }
    }

    // "2006-07-27 14:35:27", and a date at midnight without its time, as
    // the other formats give them.
    static std::string dateTimeText(const char* text)
    {
        std::string dateTime = text ? text : "";
        if (dateTime.size() == 19 && dateTime.compare(10, 9, " 00:00:00") == 0) dateTime.resize(10);
        return dateTime;
    }

    // FreeXL wants its handle closed even after a failed open.
    struct Handle {
        const void* get = nullptr;
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle()
        {
            if (get) freexl_close(get);
        }
        operator const void*() const { return get; }
    };
    Handle handle_;
    QStringList names_;
    std::vector<FormulaResults> formulas_;
};

}  // namespace

std::unique_ptr<WorkbookSource> openXls(const QString& path, const QByteArray& bytes)
{
    return std::make_unique<XlsSource>(path, bytes);
}

}  // namespace pedimora
