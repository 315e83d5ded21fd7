/*
 * Finds out whether a CAV database can be written and supplies the SQL and error texts for filling
 * it. The driver is judged twice: by its registration before a file is opened, where doubt counts
 * as no problem, and by a trial UPDATE on the open connection, which gives the real answer. The
 * column list and the INSERT text belong together, because parameters are matched to columns by
 * position alone.
 */
#include "stores/cav_writing.h"

#include <QFileInfo>
#include <QHash>

namespace pedimora {

bool probeCavWrite(odbc::Connection& connection, StoreError* error)
{
    odbc::Statement probe(connection);
    // The condition matches no row, so an accepted statement leaves the data as it was, while a
    // driver that only reads refuses the statement itself.
    if (probe.execDirect(QStringLiteral("UPDATE tree SET name = name WHERE 1 = 0"))) return true;
    const odbc::Error& cause = probe.lastError();
    *error = {cause.code().isEmpty() ? QStringLiteral("-1") : cause.code(), cause.message()};
    return false;
}

QString cavDriverWriteProblem(const AppSettings& settings)
{
    const QString driver = odbc::attributeValue(settings.cavConnectionString, QStringLiteral("DRIVER"));
    if (driver.isEmpty()) return {};
    // This connection is never opened; it serves only to ask for the driver's registered
    // attributes.
    const odbc::Connection registry;
    const QHash<QString, QString> attributes = registry.driverAttributes(driver);
    if (attributes.isEmpty()) {
        return QStringLiteral("No ODBC driver named \"%1\" is registered on this computer, so the converter cannot "
                              "fill a CAV database.\r\nA CAV destination needs a driver that writes Access files "
                              "registered under that name (on Windows, the Microsoft Access driver), or the setting "
                              "cavConnectionString naming such a driver. See Help.")
            .arg(driver);
    }
    QString library;
    // Attribute names are compared without regard to case. Without a Driver entry the library
    // stays empty, the test below doesn't match, and no problem is reported.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        if (it.key().compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0) library = it.value();
    // The mdbtools driver (Linux and macOS) reads Access files and refuses
    // every write; asking for an empty database would only lead there.
    if (QFileInfo(library).fileName().contains(QLatin1String("mdbodbc"), Qt::CaseInsensitive)) {
        return QStringLiteral("The ODBC driver \"%1\" on this computer is the mdbtools driver (%2), which only reads "
                              "Access files, so the converter cannot fill a CAV database here.\r\nA CAV destination "
                              "needs a driver that writes Access files: the Microsoft Access driver on Windows, "
                              "registered under that name or named in the setting cavConnectionString. CAV to CSV and "
                              "CAV to RSD work with this driver. See Help.")
            .arg(driver, library);
    }
    return {};
}

bool isConnectionLost(const odbc::Error& error)
{
    // One matching record is enough, wherever it stands in the list: "08S01" counts as lost,
    // "HY000" doesn't.
    for (const odbc::Diagnostic& d : error.records)
        if (d.sqlState.startsWith(QLatin1String("08"))) return true;
    return false;
}

QString unableToConnectText()
{
    return QStringLiteral("Unable to connect to Pedimora database. Make sure the database isn't opened in your "
                          "Pedimora program.");
}

const QStringList& cavTreeColumns()
{
    // Built once, on the first call: 16 fixed names, then customfield1 to customfield15, 31 in
    // all. Values must be bound in this order.
    static const QStringList columns = [] {
        QStringList c{"name", "colour", "breed", "sex",   "dob",    "oldId", "fatherId", "motherId",
                      "ps",   "pd",     "tag",   "prefix", "suffix", "health", "cage",   "notes"};
        for (int n = 1; n <= 15; ++n) c << QStringLiteral("customfield%1").arg(n);
        return c;
    }();
    return columns;
}

QString cavInsertSql(const QString& table, const QStringList& columns)
{
    // Columns a and b of table t give "INSERT INTO t (a,b) VALUES (?,?)". Names go in unquoted, so
    // they must be valid SQL as they stand.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

QString oneLine(const odbc::Error& error)
{
    QString text = error.message();
    // The pair goes first, so that "a\r\nb" becomes "a b"; replacing the line feed alone first
    // would leave the carriage return behind.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.isEmpty() ? QStringLiteral("the driver gave no reason") : text;
}

}  // namespace pedimora
