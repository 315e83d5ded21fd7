#include "csv/workbook_reader.h"

#include "csv/csv_reader.h"
#include "csv/workbook_source.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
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

std::unique_ptr<WorkbookSource> openSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw WorkbookError{WorkbookFailure::CannotOpen, file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkbookError{WorkbookFailure::CannotOpen, file.errorString().toStdString()};
    switch (kindOfBytes(bytes, workbookKindOf(path))) {
    case WorkbookKind::Xlsx: return openXlsx(bytes);
    case WorkbookKind::Ods: return openOds(bytes);
    default: return openXls(path);
    }
}

// A cell's text cleaned as the CSV reading cleans a field: double quotes
// deleted, every line break made CR LF, apostrophes turned into "$" for the
// CAV import, and white space trimmed.
class CellCleaner {
public:
    explicit CellCleaner(bool apostrophesToDollar) : apostrophesToDollar_(apostrophesToDollar) {}
    QByteArrayView clean(std::string_view raw)
    {
        text_.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '"') continue;
            if (c == '\r' || c == '\n') {
                text_ += "\r\n";
                if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            } else if (c == '\'' && apostrophesToDollar_) {
                text_ += '$';
            } else {
                text_ += c;
            }
        }
        return trimmedUtf8(QByteArrayView(text_.data(), qsizetype(text_.size())));
    }

private:
    bool apostrophesToDollar_;
    std::string text_;
};

// What a sheet holds once cleaned: the columns up to its last one with
// text, the rows with text and their bytes.
struct SheetShape {
    std::int64_t columns = 0;
    qsizetype rows = 0;
    qsizetype bytes = 0;
    bool hasData() const { return rows > 0; }
};

std::vector<SheetShape> shapesOf(const WorkbookSource& source, int sheet, int sheetCount, bool apostrophesToDollar)
{
    std::vector<SheetShape> shapes(size_t(std::max(sheetCount, 0)));
    CellCleaner cleaner(apostrophesToDollar);
    int lastSheet = -1;
    std::int64_t lastRow = -1;
    source.visitCells(sheet, [&](int s, std::int64_t row, std::int64_t column, std::string_view text) {
        if (s < 0 || s >= sheetCount) return;
        const QByteArrayView cell = cleaner.clean(text);
        if (cell.isEmpty()) return;
        SheetShape& shape = shapes[size_t(s)];
        shape.columns = std::max(shape.columns, column + 1);
        shape.bytes += cell.size();
        if (s != lastSheet || row != lastRow) ++shape.rows;
        lastSheet = s;
        lastRow = row;
    });
    return shapes;
}

// Fills the grid with the sheet's rows that have text, each as wide as
// the sheet.
void fillGrid(const WorkbookSource& source, int sheet, const SheetShape& shape, bool apostrophesToDollar, CsvGrid& grid)
{
    grid.reserve(shape.bytes, shape.rows * qsizetype(shape.columns), shape.rows);
    CellCleaner cleaner(apostrophesToDollar);
    std::vector<std::string> cells(size_t(shape.columns));
    std::int64_t row = -1;
    bool rowHasText = false;
    auto endRow = [&] {
        if (rowHasText) {
            for (std::string& cell : cells) {
                grid.appendField(QByteArrayView(cell.data(), qsizetype(cell.size())));
                cell.clear();
            }
            grid.endLine();
            grid.setLastFileRow(qsizetype(row + 1));
        }
        rowHasText = false;
    };
    source.visitCells(sheet, [&](int s, std::int64_t r, std::int64_t column, std::string_view text) {
        if (s != sheet) return;
        if (r != row) {
            endRow();
            row = r;
        }
        const QByteArrayView cell = cleaner.clean(text);
        if (cell.isEmpty() || column >= shape.columns) return;
        cells[size_t(column)].assign(cell.data(), size_t(cell.size()));
        rowHasText = true;
    });
    endRow();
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
    if (!guarded(reading, [&] { source = openSource(path); })) return reading;
    reading.sheets = source->sheetNames();

    int sheet = -1;
    if (!options.sheet.isEmpty()) {
        sheet = sheetNamed(reading.sheets, options.sheet);
        if (sheet < 0) {
            reading.failure = WorkbookFailure::SheetNotFound;
            return reading;
        }
        reading.sheet = reading.sheets[sheet];
    }
    std::vector<SheetShape> shapes;
    if (!guarded(reading, [&] { shapes = shapesOf(*source, sheet, int(reading.sheets.size()), options.apostrophesToDollar); }))
        return reading;
    if (sheet < 0) {
        const auto withData = std::find_if(shapes.begin(), shapes.end(), [](const SheetShape& s) { return s.hasData(); });
        if (withData == shapes.end()) {
            reading.failure = WorkbookFailure::NoSheetWithData;
            return reading;
        }
        sheet = int(withData - shapes.begin());
        reading.sheet = reading.sheets[sheet];
    }
    const SheetShape& shape = shapes[size_t(sheet)];
    if (!shape.hasData()) {
        reading.failure = WorkbookFailure::SheetEmpty;
        return reading;
    }
    if (shape.columns > kMaxCsvFields) {
        reading.failure = WorkbookFailure::TooManyColumns;
        reading.detail = QString::number(shape.columns);
        return reading;
    }
    if (!guarded(reading, [&] { fillGrid(*source, sheet, shape, options.apostrophesToDollar, grid); })) {
        grid.clear();
        return reading;
    }
    reading.columns = qsizetype(shape.columns);
    return reading;
}

WorkbookReading listWorkbookSheets(const QString& path)
{
    WorkbookReading reading;
    reading.file = path;
    std::unique_ptr<WorkbookSource> source;
    if (!guarded(reading, [&] { source = openSource(path); })) return reading;
    reading.sheets = source->sheetNames();
    std::vector<SheetShape> shapes;
    if (!guarded(reading, [&] { shapes = shapesOf(*source, -1, int(reading.sheets.size()), false); })) return reading;
    for (size_t s = 0; s < shapes.size(); ++s)
        if (shapes[s].hasData()) reading.sheetsWithData << reading.sheets[qsizetype(s)];
    return reading;
}

}  // namespace pedimora
