#pragma once
// Our own bounded reading of an .xls file's Workbook stream (BIFF records
// in a compound file), beside FreeXL: it takes the cached results of
// formulas, which FreeXL skips, and refuses the files whose records would
// make FreeXL lose track of what it allocated, before FreeXL opens them.

#include <QByteArray>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pedimora {

// A sheet's formula results as cell text, by row and column.
using FormulaResults = std::map<std::pair<std::uint32_t, std::uint16_t>, std::string>;

// One entry for each sheet in the order FreeXL lists them. Throws
// WorkbookError: Damaged for a stream that cannot be read whole or whose
// records are not laid out as a workbook's, PasswordProtected for an
// encrypted one.
std::vector<FormulaResults> readXlsRecords(const QByteArray& file);

}  // namespace pedimora
