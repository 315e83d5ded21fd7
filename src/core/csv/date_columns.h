#pragma once
// The date columns of a CSV file, each read in the order its values show.

#include "csv/findings.h"
#include "csv/headings.h"
#include "domain/date_column.h"

#include <QLocale>

namespace pedimora {

class CsvGrid;

// The field's column of the grid (every line below the headings), its
// order read from its cells unless the choices fix it for the column's
// heading (or for every column); the order used is noted in findings when
// the file has the column.
DateColumn readDateColumn(const CsvGrid& grid, const ColumnMap& map, ImportField field, const QLocale& locale,
                          const CsvChoices& choices, ImportFindings& findings);

}  // namespace pedimora
