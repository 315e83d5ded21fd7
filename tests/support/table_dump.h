#pragma once
// Rows of a SQLite file (an RSD database or a CAV stand-in) as texts, so a
// test can compare whole rows at once.

#include <QString>
#include <QStringList>

namespace pedimora::test {

// Every row of the query, its values joined by "|", NULL as "<null>".
// One "<error: ...>" entry when the file or the query cannot be read.
QStringList dumpRows(const QString& path, const QString& sql);

}  // namespace pedimora::test
