/*
 * Flattens query results and grid cells into plain strings, with a failure to open, prepare or
 * step returned as a row of text, so it shows up in the caller's comparison.
 */
#include "table_dump.h"

#include "csv/csv_grid.h"

#include "stores/sqlite_db.h"

#include <memory>

namespace pedimora::test {

QStringList dumpRows(const QString& path, const QString& sql)
{
    auto db = std::make_shared<sql::Database>();
    if (!db->open(path, sql::Database::Mode::ReadOnly)) return {QStringLiteral("<error: %1>").arg(db->error().detail)};
    sql::Statement query(db, sql);
    if (!query.isValid()) return {QStringLiteral("<error: %1>").arg(query.error().detail)};
    QStringList rows;
    sql::Statement::Step step;
    while ((step = query.step()) == sql::Statement::Step::Row) {
        QStringList values;
        // NULL stays distinct from empty text: 5, NULL and an empty text give "5|<null>|".
        for (int c = 0; c < query.columnCount(); ++c)
            values << (query.isNull(c) ? QStringLiteral("<null>") : query.text(c));
        rows << values.join(QLatin1Char('|'));
    }
    // Rows read before a failing step are kept, and the error follows them as the last entry.
    if (step == sql::Statement::Step::Error) rows << QStringLiteral("<error: %1>").arg(query.error().detail);
    return rows;
}

QList<QStringList> linesOf(const CsvGrid& grid)
{
    QList<QStringList> lines;
    for (qsizetype line = 0; line < grid.lineCount(); ++line) {
        QStringList cells;
        // The field count is asked per line, so lines of unequal length keep their own.
        for (qsizetype f = 0; f < grid.fieldCount(line); ++f) cells << grid.cellText(line, f);
        lines << cells;
    }
    return lines;
}

}  // namespace pedimora::test
