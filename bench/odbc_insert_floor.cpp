// The floor of a CAV fill through one ODBC driver: the data lines of a CSV
// file inserted into tree as 31 text values each, with one connection, one
// prepared INSERT and one transaction, and nothing else (no headings, no
// dates, no pedigree steps):
//   odbc_insert_floor CONNECTION-STRING HERD.csv
// Prints the rows written.

#include "stores/cav_database.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace pedimora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: odbc_insert_floor CONNECTION-STRING HERD.csv\n");
        return 2;
    }
    QFile csv(args.at(2));
    if (!csv.open(QIODevice::ReadOnly)) return 1;
    odbc::Connection cav;
    if (!cav.connect(args.at(1), odbc::Connection::Access::ReadWrite)) {
        std::fprintf(stderr, "%s\n", qPrintable(cav.error().detail));
        return 1;
    }
    odbc::Statement insert(cav);
    if (!insert.prepare(cavInsertSql(QStringLiteral("tree"), cavTreeColumns()))) return 1;
    odbc::Transaction transaction(cav);
    csv.readLine();  // the heading line
    long rows = 0;
    while (!csv.atEnd()) {
        const QStringList fields = QString::fromUtf8(csv.readLine()).trimmed().split(QLatin1Char(','));
        for (int c = 0; c < 31; ++c) insert.bind(c + 1, c < fields.size() ? fields.at(c) : QStringLiteral(""));
        if (!insert.execute()) {
            std::fprintf(stderr, "%s\n", qPrintable(insert.error().detail));
            return 1;
        }
        ++rows;
    }
    if (!transaction.commit()) return 1;
    std::printf("%ld\n", rows);
    return 0;
}
