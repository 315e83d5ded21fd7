#include "csv/date_columns.h"

#include "csv/csv_grid.h"

namespace pedimora {

DateColumn readDateColumn(const CsvGrid& grid, const ColumnMap& map, ImportField field, const QLocale& locale,
                          DateOrder choice, ImportFindings& findings)
{
    DateColumn dates(locale, choice);
    if (!map.has(field)) return dates;
    const int column = map.column(field);
    for (qsizetype line = 1; line < grid.lineCount(); ++line) dates.scan(grid.cellUtf8(line, column));
    dates.decide();
    findings.dateOrders.append({field, dates.order(), dates.localeOrder(), dates.chosen()});
    return dates;
}

}  // namespace pedimora
