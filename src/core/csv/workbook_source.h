#pragma once
// What each workbook format's reader gives the common sheet reading
// (workbook_reader.cpp): the sheet names, and the cells of one or every
// sheet in row order as text, typed values already turned into text and
// every text cleaned (workbook_cells.h).

#include "csv/workbook_cells.h"
#include "csv/workbook_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pedimora {

// A failure inside a format's reader, thrown to the common reading.
struct WorkbookError {
    WorkbookFailure failure;
    std::string detail;
};

// Called for the cells of a sheet in order: rows increasing, and columns
// increasing within a row (both from 0). Cells without a value may be left
// out.
using CellVisitor = std::function<void(int sheet, std::int64_t row, std::int64_t column, std::string_view text)>;

// visit, given every text cleaned; the scratch is the caller's, one for
// each thread, and all three outlive the visitor made.
inline CellVisitor cleanedVisitor(const CellCleaning& cleaning, const CellVisitor& visit, std::string& scratch)
{
    return [&cleaning, &visit, &scratch](int sheet, std::int64_t row, std::int64_t column, std::string_view text) {
        visit(sheet, row, column, cleaning.clean(text, scratch));
    };
}

class WorkbookSource {
public:
    virtual ~WorkbookSource() = default;
    virtual QStringList sheetNames() const = 0;
    // The cells of sheet, or of every sheet when sheet is -1, each text
    // cleaned as told (on whichever thread parsed it).
    virtual void visitCells(int sheet, const CellCleaning& cleaning, const CellVisitor& visit) const = 0;
    // The pieces of a sheet's part the last visitCells parsed on other
    // threads and joined up (none when every part was parsed whole).
    virtual int piecesJoined() const { return 0; }
};

// Each throws WorkbookError when the file cannot be read as its kind.
// bytes are the whole file at path (FreeXL reads from the path, and its
// bytes are checked first for what FreeXL cannot take).
// The zipped kinds parse a large sheet in pieces as told.
std::unique_ptr<WorkbookSource> openXlsx(const QByteArray& bytes, const WorkbookPieces& pieces);
std::unique_ptr<WorkbookSource> openOds(const QByteArray& bytes, const WorkbookPieces& pieces);
std::unique_ptr<WorkbookSource> openXls(const QString& path, const QByteArray& bytes);

}  // namespace pedimora
