/*
 * Opens a CAV database through ODBC, checks that it can be filled, and builds the SQL for its
 * tables. The connection string comes from a pattern in the settings, with the path and password
 * put in. The methods of CavDatabase share one connection and one error: a failure is recorded
 * through failed(), and the opening methods clear the previous one first. The table methods need
 * an open connection, while driverCanWrite() works from the settings alone.
 */
#include "stores/cav_database.h"

#include "stores/field_format.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace pedimora {

QString cavConnectionString(const QString& pattern, const QString& path, const QString& password)
{
    const QString nativePath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QLatin1String pathMark("%PATH%"), passwordMark("%PASSWORD%");
    QString result;
    qsizetype i = 0;
    // One pass, so a path that holds "%PASSWORD%" stays a path.
    while (i < pattern.size()) {
        // The marks match in any case, so %path% works too. Near the end of the pattern mid()
        // returns a shorter text, which cannot match and is copied character by character.
        if (pattern.mid(i, pathMark.size()).compare(pathMark, Qt::CaseInsensitive) == 0) {
            result += odbc::quoteAttributeValue(nativePath);
            i += pathMark.size();
        } else if (pattern.mid(i, passwordMark.size()).compare(passwordMark, Qt::CaseInsensitive) == 0) {
            result += odbc::quoteAttributeValue(password);
            i += passwordMark.size();
        } else {
            result += pattern.at(i++);
        }
    }
    return result;
}

QString cavDriverName(const AppSettings& settings, const QString& path)
{
    // Only the DRIVER attribute is read from the string, so the password is left empty.
    return odbc::attributeValue(cavConnectionString(settings.cavConnectionString, path, QString()),
                                QStringLiteral("DRIVER"));
}

// Always returns false, so a caller can record the error and leave in one statement. An error
// without a path gets that of the database last opened.
bool CavDatabase::failed(StoreError error)
{
    if (error.path.isEmpty()) error.path = path_;
    error_ = std::move(error);
    return false;
}

bool CavDatabase::open(const QString& path, odbc::Connection::Access access)
{
    path_ = path;
    error_ = {};
    const QFileInfo info(path);
    // Some drivers would create an empty database in its place.
    if (!info.exists() || !info.isFile()) return failed({StoreError::Code::FileMissing, QString(), QString(), path});
    // Without it the driver would open whatever database the string names
    // instead of the chosen file.
    if (!settings_.cavConnectionString.contains(QLatin1String("%PATH%"), Qt::CaseInsensitive))
        return failed({StoreError::Code::NoPathInSetting, QString(), QString(), path});
    const QString connectionString = cavConnectionString(settings_.cavConnectionString, path, settings_.cavPassword);
    if (connection_.connect(connectionString, access, settings_.cavPassword)) return true;
    StoreError error = connection_.error();
    // An empty driver name leaves nothing to look up, so it counts as installed and the
    // connection's own error is kept. A named driver without attributes is reported as missing,
    // whatever code the connection gave. IM002 and IM003 are ODBC's states for a data source or
    // driver not found and a driver that could not be loaded.
    const QString driver = driverName();
    const bool installed = driver.isEmpty() || !connection_.driverAttributes(driver).isEmpty();
    if (!installed) error.code = StoreError::Code::DriverMissing;
    else if (error.nativeCode == QLatin1String("IM002") || error.nativeCode == QLatin1String("IM003"))
        error.code = StoreError::Code::DriverNotLoadable;
    return failed(error);
}

bool CavDatabase::openForReading(const QString& path)
{
    return open(path, odbc::Connection::Access::ReadOnly);
}

bool CavDatabase::openForWriting(const QString& path)
{
    return open(path, odbc::Connection::Access::ReadWrite);
}

bool CavDatabase::openForFilling(const QString& path)
{
    if (!openForWriting(path)) return false;
    // Checked before the first record instead of failing at every record.
    odbc::Statement probe(connection_);
    // The condition 1 = 0 matches no row, so the probe changes nothing, yet the driver still has
    // to accept an UPDATE.
    if (hasTable(QStringLiteral("tree")) && probe.execDirect(QStringLiteral("UPDATE tree SET name = name WHERE 1 = 0")))
        return true;
    // hasTable() has already recorded its own error when tree is absent or unreadable. Open
    // cleared error_, so none set here means that the UPDATE itself was refused.
    if (!error_.isSet()) {
        StoreError refused = probe.error();
        refused.code = StoreError::Code::WriteRefused;
        failed(refused);
    }
    connection_.close();
    return false;
}

bool CavDatabase::driverCanWrite()
{
    error_ = {};
    const QString driver = odbc::attributeValue(settings_.cavConnectionString, QStringLiteral("DRIVER"));
    // A pattern without a DRIVER attribute gives nothing to judge by, so the answer is yes and
    // openForFilling() finds out later.
    if (driver.isEmpty()) return true;
    const QHash<QString, QString> attributes = connection_.driverAttributes(driver);
    if (attributes.isEmpty()) return failed({StoreError::Code::DriverMissing, QString(), driver, QString()});
    QString library;
    // A QHash lookup is case-sensitive, so the entries are scanned to find "Driver" in any case.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        if (it.key().compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0) library = it.value();
    // The mdbtools driver (Linux and macOS) reads Access files and refuses
    // every write; asking for an empty database would only lead there.
    if (QFileInfo(library).fileName().contains(QLatin1String("mdbodbc"), Qt::CaseInsensitive))
        return failed({StoreError::Code::DriverReadOnly, QString(), driver, library});
    return true;
}

bool CavDatabase::saveCustomName(int customField, const QString& name)
{
    // The number becomes part of a column name, which cannot be bound as a parameter, so it is
    // limited to 1 to 15 first. A number outside gives false and leaves error_ as it was.
    if (customField < 1 || customField > 15) return false;
    const QString column = QStringLiteral("fldCustomName%1").arg(customField);
    bool rowOne = false;
    {
        odbc::Statement first(connection_);
        // The first row returned decides: id 1 means an UPDATE of that row; an empty table,
        // another id or a failed read means an INSERT. The inner block ends this statement before
        // the write is prepared.
        if (first.execDirect(QStringLiteral("SELECT id FROM cavyUser")) && first.fetch() == odbc::Statement::Fetch::Row)
            rowOne = first.value(0).text.trimmed() == QLatin1String("1");
    }
    odbc::Statement write(connection_);
    if (!write.prepare(rowOne ? QStringLiteral("UPDATE cavyUser SET %1 = ? WHERE id = 1").arg(column)
                              : QStringLiteral("INSERT INTO cavyUser (%1) VALUES (?)").arg(column)))
        return failed(write.error());
    write.bind(1, apostrophesStored(name));
    // failed() returns false, so the whole expression is true only when the write succeeded.
    return write.executeChanging(1) || failed(write.error());
}

bool CavDatabase::hasTable(const QString& table)
{
    bool readable = false;
    // An empty column list has two meanings, told apart by readable: the list could not be read,
    // or it was read and the table is not there.
    if (!connection_.columns(table, &readable).isEmpty()) return true;
    if (!readable) {
        StoreError unreadable = connection_.error();
        unreadable.code = StoreError::Code::TableUnreadable;
        return failed(unreadable);
    }
    return failed({StoreError::Code::NoTable, QString(), table, QString()});
}

// Returns 1 for an empty table and 121 for 120 rows; -1 means failure, with the error recorded.
// The table name goes into the SQL as it stands.
qint64 CavDatabase::countRowsPlusOne(const QString& table)
{
    {
        odbc::Statement count(connection_);
        // A failure here is not recorded, because counting row by row below may still succeed.
        if (count.execDirect(QStringLiteral("SELECT count(*) FROM ") + table)
            && count.fetch() == odbc::Statement::Fetch::Row) {
            bool ok = false;
            const qint64 n = count.value(0).text.toLongLong(&ok);
            if (ok) return n + 1;
        }
    }
    // Drivers without count(*): count the rows themselves.
    odbc::Statement rows(connection_);
    if (!rows.execDirect(QStringLiteral("SELECT * FROM ") + table)) {
        failed(rows.error());
        return -1;
    }
    qint64 n = 0;
    for (;;) {
        const auto f = rows.fetch();
        if (f == odbc::Statement::Fetch::Error) {
            failed(rows.error());
            return -1;
        }
        if (f == odbc::Statement::Fetch::Done) break;
        ++n;
    }
    return n + 1;
}

const QStringList& cavTreeColumns()
{
    // Built once, on the first call: 16 named columns and 15 custom fields, 31 in all. Values
    // bound to an insert made from this list must follow its order.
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
    // One mark per column: tree with name and sex gives INSERT INTO tree (name,sex) VALUES (?,?).
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

}  // namespace pedimora
