// libFuzzer target: a workbook file's bytes (.xlsx, .ods or .xls, told by
// their first bytes as the reader tells them) read into the row grid, the
// first sheet with data and then each sheet by name, checking what the
// reading promises about the grid, and that a sheet read in pieces on
// several threads reads as whole. Seeded with tests/fixtures/workbooks.

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/workbook_reader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace pedimora;

namespace {

void checkAt(bool condition, int line)
{
    if (condition) return;
    std::fprintf(stderr, "invariant at line %d does not hold\n", line);
    std::abort();
}
#define check(condition) checkAt((condition), __LINE__)

// FreeXL reads from a path: every input is written to one file in a
// folder of this process's own.
QString writeInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pedimora-fuzz-XXXXXX"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* extension = bytes.startsWith("PK") ? (bytes.left(100).contains("opendocument") ? "ods" : "xlsx") : "xls";
    const QString path = folder.filePath(QStringLiteral("input.") + QLatin1String(extension));
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    check(std::fclose(file) == 0);
    return path;
}

void checkGrid(const WorkbookReading& reading, const CsvGrid& grid, bool apostrophesToDollar)
{
    if (!reading.ok()) {
        check(grid.lineCount() == 0);
        return;
    }
    check(reading.sheets.contains(reading.sheet));
    check(reading.columns >= 1 && reading.columns <= kMaxCsvFields);
    check(grid.lineCount() >= 1);
    qsizetype lastRow = 0;
    for (qsizetype line = 0; line < grid.lineCount(); ++line) {
        check(grid.fieldCount(line) == reading.columns);
        check(grid.fileRow(line) >= 1);
        lastRow = grid.fileRow(line);
        bool anyText = false;
        for (qsizetype f = 0; f < reading.columns; ++f) {
            const QString cell = grid.cellText(line, f);
            anyText = anyText || !cell.isEmpty();
            check(!cell.contains(QLatin1Char('"')));
            check(cell == cell.trimmed());
            if (apostrophesToDollar) check(!cell.contains(QLatin1Char('\'')));
            for (qsizetype i = 0; i < cell.size(); ++i) {
                if (cell[i] == QLatin1Char('\r')) check(i + 1 < cell.size() && cell[i + 1] == QLatin1Char('\n'));
                if (cell[i] == QLatin1Char('\n')) check(i > 0 && cell[i - 1] == QLatin1Char('\r'));
            }
        }
        check(anyText);
    }
    check(lastRow >= grid.lineCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = writeInput(data, size);
    const bool apostrophesToDollar = size % 2 == 1;
    CsvGrid grid;
    const WorkbookReading first = readWorkbook(path, grid, WorkbookOptions{QString(), apostrophesToDollar, {}});
    checkGrid(first, grid, apostrophesToDollar);

    // In three pieces however small, a sheet reads exactly as whole.
    CsvGrid inPieces;
    WorkbookOptions pieces{QString(), apostrophesToDollar, {}};
    pieces.pieces = WorkbookPieces{3, 0};
    const WorkbookReading read = readWorkbook(path, inPieces, pieces);
    check(read.failure == first.failure && read.detail == first.detail && read.sheet == first.sheet);
    check(read.sheets == first.sheets && read.columns == first.columns);
    check(inPieces.lineCount() == grid.lineCount());
    for (qsizetype line = 0; line < grid.lineCount(); ++line) {
        check(inPieces.fileRow(line) == grid.fileRow(line) && inPieces.fieldCount(line) == grid.fieldCount(line));
        for (qsizetype f = 0; f < grid.fieldCount(line); ++f) check(inPieces.cellUtf8(line, f) == grid.cellUtf8(line, f));
    }

    const WorkbookReading listed = listWorkbookSheets(path);
    check(listed.sheets == first.sheets);
    for (qsizetype s = 0; s < qMin<qsizetype>(first.sheets.size(), 3); ++s) {
        const WorkbookReading named = readWorkbook(path, grid, WorkbookOptions{first.sheets[s], apostrophesToDollar, {}});
        checkGrid(named, grid, apostrophesToDollar);
        // The first sheet with data reads the same when it is named.
        if (first.ok() && named.sheet == first.sheet && first.sheets.count(first.sheet) == 1) check(named.ok() && named.columns == first.columns);
    }
    return 0;
}
