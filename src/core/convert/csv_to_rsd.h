#pragma once
// CSV to RSD: a breeder's spreadsheet becomes a new RSD database beside it,
// with its animals, custom field names, parent names and links, inferred
// sexes on request, and the schema-version stamp.

#include "csv/findings.h"
#include "stores/conversion_state.h"

#include <QLocale>
#include <QString>

namespace pedimora {

class ColumnMap;
class CsvGrid;
class Interaction;
namespace sql {
class Database;
}

// Reads request.sourcePath and creates request.destinationPath (asking before
// it replaces an earlier result).
ConversionResult convertCsvToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui);

// What the import would find in a file already read, without writing
// anything: dates that cannot be read, records without a name, how the
// parents link (by name too when linkNames) and the pedigree's problems.
// ui sees only progress.
ImportFindings csvToRsdFindings(const CsvGrid& grid, const ColumnMap& map, const QLocale& locale, DateOrder dateOrder,
                                Interaction& ui, bool linkNames = true);

}  // namespace pedimora
