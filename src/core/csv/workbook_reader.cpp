#include "csv/workbook_reader.h"

#include "csv/csv_reader.h"
#include "csv/workbook_source.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace pedimora {

WorkbookKind workbookKindNamed(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("xlsx")) return WorkbookKind::Xlsx;
    if (n == QLatin1String("ods")) return WorkbookKind::Ods;
    if (n == QLatin1String("xls")) return WorkbookKind::Xls;
    return WorkbookKind::None;
}

WorkbookKind workbookKindOf(const QString& path)
{
    return workbookKindNamed(QFileInfo(path).suffix());
}

bool isWorkbook(const QString& path)
{
    return workbookKindOf(path) != WorkbookKind::None;
}

namespace {

// The kind the bytes are, whatever the name says: workbooks are often
// renamed (an .xlsx saved as ".xls"). A compound file holding an
// "EncryptionInfo" stream is an Office Open XML workbook encrypted with a
// password to open.
WorkbookKind kindOfBytes(const QByteArray& bytes, WorkbookKind named)
{
    if (bytes.startsWith("PK\x03\x04")) {
        if (named == WorkbookKind::Xlsx || named == WorkbookKind::Ods) return named;
        // An OpenDocument file begins with its uncompressed "mimetype".
        return bytes.left(100).contains("application/vnd.oasis.opendocument.spreadsheet") ? WorkbookKind::Ods
                                                                                         : WorkbookKind::Xlsx;
    }
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        static const QByteArray encryptionInfo("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
        if (bytes.contains(encryptionInfo)) throw WorkbookError{WorkbookFailure::PasswordProtected, {}};
        return WorkbookKind::Xls;
    }
    throw WorkbookError{WorkbookFailure::Damaged, "not a workbook"};
}

std::unique_ptr<WorkbookSource> openSource(const QString& path, const WorkbookPieces& pieces)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw WorkbookError{WorkbookFailure::CannotOpen, file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkbookError{WorkbookFailure::CannotOpen, file.errorString().toStdString()};
    switch (kindOfBytes(bytes, workbookKindOf(path))) {
    case WorkbookKind::Xlsx: return openXlsx(bytes, pieces);
    case WorkbookKind::Ods: return openOds(bytes, pieces);
    default: return openXls(path, bytes);
    }
}

// The cleaned cells of one sheet into the grid as they stream by, in one
// pass over the file: the sheet asked for, or else the first sheet with
// any text. A row's cells are gathered (their texts side by side in one
// buffer), then the row becomes a line when it has text, as wide as the
// widest line before it; lines are made as wide as the widest at the end.
class SheetFiller {
public:
    SheetFiller(int sheet, CsvGrid& grid) : sheet_(sheet), grid_(grid) {}

    void take(int s, std::int64_t row, std::int64_t column, std::string_view text)
    {
        if (sheet_ >= 0 && s != sheet_) return;
        if (row != row_) endRow();
        const QByteArrayView cell(text.data(), qsizetype(text.size()));
        if (cell.isEmpty() || column < 0) return;
        // The first sheet with text is the one read.
        if (sheet_ < 0) sheet_ = s;
        hasText_ = true;
        row_ = row;
        columns_ = std::max(columns_, column + 1);
        if (column >= kMaxCsvFields) return;  // refused when done, for its width
        if (size_t(column) >= cells_.size()) cells_.resize(size_t(column) + 1);
        // A cell given twice keeps its last text.
        cells_[size_t(column)] = Cell{rowText_.size(), size_t(cell.size())};
        rowText_.append(cell.data(), size_t(cell.size()));
        width_ = std::max(width_, size_t(column) + 1);
    }

    // Ends the last row and evens the lines out; the sheet read (-1 when
    // none had text) and its width.
    void finish()
    {
        endRow();
        if (columns_ <= kMaxCsvFields) padLines(qsizetype(columns_));
    }
    int sheet() const { return hasText_ ? sheet_ : -1; }
    std::int64_t columns() const { return columns_; }

private:
    void endRow()
    {
        if (width_ > 0) {
            // Made as wide now, so that only a sheet whose widest row comes
            // after narrower ones is evened out at the end.
            widest_ = std::max(widest_, width_);
            for (size_t c = 0; c < widest_; ++c) {
                grid_.appendTrimmedField(QByteArrayView(rowText_.data() + cells_[c].at, qsizetype(cells_[c].size)));
                cells_[c] = Cell{};
            }
            rowText_.clear();
            grid_.endLine();
            grid_.setLastFileRow(qsizetype(row_ + 1));
            narrowest_ = std::min(narrowest_, widest_);
        }
        width_ = 0;
    }

    // Every line as wide as the sheet: the rare sheet whose rows end at
    // different columns is copied once with empty cells added.
    void padLines(qsizetype columns)
    {
        if (qsizetype(narrowest_) >= columns) return;
        CsvGrid even;
        even.reserve(grid_.byteCount(), grid_.lineCount() * columns, grid_.lineCount());
        for (qsizetype line = 0; line < grid_.lineCount(); ++line) {
            for (qsizetype f = 0; f < columns; ++f) even.appendField(grid_.cellUtf8(line, f));
            even.endLine();
            even.setLastFileRow(grid_.fileRow(line));
        }
        grid_ = std::move(even);
    }

    int sheet_;
    CsvGrid& grid_;
    // Where each cell of the row is in rowText_; empty ones have no size.
    struct Cell {
        size_t at = 0, size = 0;
    };
    std::vector<Cell> cells_;
    std::string rowText_;
    std::int64_t row_ = -1, columns_ = 0;
    // The row's width, and the widest line's so far.
    size_t width_ = 0, widest_ = 0;
    size_t narrowest_ = std::numeric_limits<size_t>::max();
    bool hasText_ = false;
};

// Room for the grid of a workbook this size, so that it is filled without
// being copied as it grows: a zipped herd unpacks to about 1.3 to 1.8 bytes
// of cell text, and one cell for every 4 to 5 bytes, of the file. Too
// little only means growing as before; a file larger than any herd's (one
// of pictures, say) takes no more room than the largest herd's would, as
// some systems count reserved room as used.
void reserveFor(CsvGrid& grid, qint64 fileSize)
{
    const auto size = qsizetype(std::min<qint64>(fileSize, qint64(64) << 20));
    grid.reserve(2 * size, size / 2, size / 32);
}

int sheetNamed(const QStringList& names, const QString& name)
{
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0) return int(exact);
    // Spreadsheets take sheet names in any letter case.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Runs a reading step, turning the libraries' failures into the reading's.
template<typename Step>
bool guarded(WorkbookReading& reading, Step step)
{
    try {
        step();
        return true;
    } catch (const WorkbookError& e) {
        reading.failure = e.failure;
        reading.detail = QString::fromStdString(e.detail);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        reading.failure = WorkbookFailure::Damaged;
        reading.detail = QString::fromUtf8(e.what());
    }
    return false;
}

}  // namespace

WorkbookReading readWorkbook(const QString& path, CsvGrid& grid, const WorkbookOptions& options)
{
    WorkbookReading reading;
    reading.file = path;
    reading.sheet = options.sheet;
    grid.clear();
    std::unique_ptr<WorkbookSource> source;
    if (!guarded(reading, [&] { source = openSource(path, options.pieces); })) return reading;

    int sheet = -1;
    if (!options.sheet.isEmpty()) {
        if (!guarded(reading, [&] { reading.sheets = source->sheetNames(); })) return reading;
        sheet = sheetNamed(reading.sheets, options.sheet);
        if (sheet < 0) {
            reading.failure = WorkbookFailure::SheetNotFound;
            return reading;
        }
        reading.sheet = reading.sheets[sheet];
    }
    reserveFor(grid, QFileInfo(path).size());
    SheetFiller filler(sheet, grid);
    const CellCleaning cleaning(options.apostrophesToDollar);
    const bool read = guarded(reading, [&] {
        source->visitCells(sheet, cleaning, [&](int s, std::int64_t row, std::int64_t column, std::string_view text) {
            filler.take(s, row, column, text);
        });
        filler.finish();
        reading.piecesJoined = source->piecesJoined();
        reading.sheets = source->sheetNames();
    });
    if (!read) {
        grid.clear();
        // The names as a listing gives them, when they can still be read.
        WorkbookReading listing;
        guarded(listing, [&] { reading.sheets = source->sheetNames(); });
        return reading;
    }
    if (filler.sheet() < 0) {
        reading.failure = sheet < 0 ? WorkbookFailure::NoSheetWithData : WorkbookFailure::SheetEmpty;
        return reading;
    }
    reading.sheet = reading.sheets.value(filler.sheet());
    if (filler.columns() > kMaxCsvFields) {
        grid.clear();
        reading.failure = WorkbookFailure::TooManyColumns;
        reading.detail = QString::number(filler.columns());
        return reading;
    }
    reading.columns = qsizetype(filler.columns());
    return reading;
}

WorkbookReading listWorkbookSheets(const QString& path)
{
    WorkbookReading reading;
    reading.file = path;
    std::unique_ptr<WorkbookSource> source;
    if (!guarded(reading, [&] { source = openSource(path, WorkbookPieces{}); })) return reading;
    if (!guarded(reading, [&] { reading.sheets = source->sheetNames(); })) return reading;
    // A sheet has data when a cell of it has text once cleaned, as the
    // reading takes it.
    std::vector<bool> withText(size_t(reading.sheets.size()), false);
    if (!guarded(reading, [&] {
            source->visitCells(-1, CellCleaning(false), [&](int s, std::int64_t, std::int64_t, std::string_view text) {
                if (s >= 0 && size_t(s) < withText.size() && !withText[size_t(s)] && !text.empty())
                    withText[size_t(s)] = true;
            });
        }))
        return reading;
    for (size_t s = 0; s < withText.size(); ++s)
        if (withText[s]) reading.sheetsWithData << reading.sheets[qsizetype(s)];
    return reading;
}

}  // namespace pedimora
