#pragma once
// Rows of a SQLite file (an RSD database or a CAV stand-in), and the lines
// of a row grid, as texts, so a test can compare whole rows at once.

#include <QList>
#include <QString>
#include <QStringList>

namespace pedimora {
class CsvGrid;
}

namespace pedimora::test {

// Every row of the query, its values joined by "|", NULL as "<null>".
// One "<error: ...>" entry when the file or the query cannot be read.
QStringList dumpRows(const QString& path, const QString& sql);

// Every line of the grid, a text per cell.
QList<QStringList> linesOf(const CsvGrid& grid);

}  // namespace pedimora::test
