#pragma once
// Workbooks as a source of the CSV importers: one sheet of an .xlsx, .ods
// or .xls file read into the same row grid as a CSV file, so that headings,
// mapping and linking do not know where the cells came from. The cells
// keep their types: a date cell becomes year-month-day text (read the same
// in every locale), a number the shortest text that gives it back, a text
// cell its text (leading zeros stay), a formula its cached result; text is
// cleaned as CSV fields are.

#include "csv/csv_grid.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace pedimora {

enum class WorkbookKind {
    None,  // not a workbook
    Xlsx,  // Excel 2007 and later (Office Open XML)
    Ods,   // OpenDocument spreadsheet
    Xls,   // Excel 97-2003 (BIFF8)
};

// The kind a path's extension stands for (letter case ignored).
WorkbookKind workbookKindOf(const QString& path);
bool isWorkbook(const QString& path);
// The kind a short name stands for ("xlsx", "ods", "xls"), as the command
// line's --from names it; None for any other.
WorkbookKind workbookKindNamed(const QString& name);

enum class WorkbookFailure {
    None,
    CannotOpen,          // the file is missing or cannot be read (detail: the system's reason)
    PasswordProtected,   // encrypted with a password to open
    Damaged,             // not a workbook of its kind, or cut off or corrupt (detail: the library's reason)
    NoSheetWithData,     // every sheet is empty
    SheetNotFound,       // the sheet named in the options does not exist
    SheetEmpty,          // the sheet named in the options has no data
    TooManyColumns,      // the sheet's data is wider than a record may be (detail: the number of columns)
};

// How a large sheet of an .xlsx or .ods file is parsed on several threads
// at once; the grid is the same whatever these are.
struct WorkbookPieces {
    // The pieces a sheet's part is cut into: 0, one for each processor up
    // to eight; 1, the part in one piece.
    int count = 0;
    // No piece smaller than this many bytes of the unpacked part.
    std::size_t smallest = std::size_t(4) << 20;
};

struct WorkbookOptions {
    // The sheet to read; empty: the first sheet that has data.
    QString sheet;
    // As ReadingOptions: the CSV to CAV import stores apostrophes as "$".
    bool apostrophesToDollar = false;
    WorkbookPieces pieces;
};

// What reading a workbook gave: the sheet read (or named), the names of
// all its sheets in order (for a choice; empty when the file could not be
// opened), and on failure its kind with the library's or system's own
// text in detail (not for the person as it stands).
struct WorkbookReading {
    WorkbookFailure failure = WorkbookFailure::None;
    QString file;
    QString sheet;
    QStringList sheets;
    // Of those, the sheets that have any cell with text (listWorkbookSheets).
    QStringList sheetsWithData;
    QString detail;
    // The number of columns of every line of the grid.
    qsizetype columns = 0;
    // The pieces of the sheet's part parsed on other threads and joined up
    // (WorkbookPieces); none when it was parsed whole.
    int piecesJoined = 0;
    bool ok() const { return failure == WorkbookFailure::None; }
};

// Fills grid (emptied first) with the records of one sheet: one line per
// row that has any cell with text after cleaning (rows with none are
// skipped, like empty CSV records), every line as wide as the sheet's
// widest, each line's file row the sheet's row number (from 1). Merged
// cells are read in their first cell; the cells they cover read empty.
WorkbookReading readWorkbook(const QString& path, CsvGrid& grid, const WorkbookOptions& options = {});

// The names of the sheets, and of those that have data, for the window's
// choice, without keeping any cells (failure set as above when the file
// cannot be read).
WorkbookReading listWorkbookSheets(const QString& path);

}  // namespace pedimora
