/*
 * Builds the date column for one import field: the order chosen for its heading, or else the
 * general choice, goes in first, then the cells are scanned, the order is decided and the result
 * is noted in the findings.
 */
#include "csv/date_columns.h"

#include "csv/csv_grid.h"

namespace pedimora {

namespace {

DateOrder chosenOrder(const CsvChoices& choices, const QString& heading)
{
    const QString key = headingKey(heading);
    // Searched from the end, so the last of several choices for one heading wins.
    for (qsizetype i = choices.dateOrderOfHeading.size() - 1; i >= 0; --i)
        if (headingKey(choices.dateOrderOfHeading.at(i).first) == key) return choices.dateOrderOfHeading.at(i).second;
    return choices.dateOrder;
}

}  // namespace

DateColumn readDateColumn(const CsvGrid& grid, const ColumnMap& map, ImportField field, const QLocale& locale,
                          const CsvChoices& choices, ImportFindings& findings)
{
    const int column = map.column(field);
    DateColumn dates(locale, column >= 0 ? chosenOrder(choices, grid.cellText(0, column)) : choices.dateOrder);
    // Without a column the result goes back unscanned and undecided, and no finding is added.
    if (!map.has(field)) return dates;
    for (qsizetype line = 1; line < grid.lineCount(); ++line) dates.scan(grid.cellUtf8(line, column));
    dates.decide();
    findings.dateOrders.append({field, dates.order(), dates.localeOrder(), dates.chosen(), grid.cellText(0, column)});
    return dates;
}

}  // namespace pedimora
