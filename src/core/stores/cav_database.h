#pragma once
// CAV databases (the old program's Access files) through ODBC: the
// connection string of the settings, opening a file for reading or for
// filling, whether the driver will write at all, and the look-ups the
// converters need.
//
// The Linux Access driver (mdbtools) runs SELECT only, fails `?` parameters
// at execute, compares text case-sensitively and has no ORDER BY, so tables
// are read whole with "SELECT * FROM <table>" and every look-up is done in
// the program.

#include "stores/app_settings.h"
#include "stores/odbc.h"
#include "stores/store_error.h"

#include <QString>
#include <QStringList>

namespace pedimora {

// The connection string for a CAV file: the pattern (the setting
// cavConnectionString) with %PATH% and %PASSWORD% replaced in one pass by the
// native absolute path and the password, each quoted as needed.
QString cavConnectionString(const QString& pattern, const QString& path, const QString& password);
// The driver named by a CAV connection made with these settings.
QString cavDriverName(const AppSettings& settings, const QString& path);

// One run's CAV database: the settings that reach it and the connection to
// it, which closes when the object goes. An operation that fails returns
// false (or -1) and leaves why in error().
class CavDatabase {
public:
    explicit CavDatabase(AppSettings settings) : settings_(std::move(settings)) {}

    // Opens the CAV database at path for reading, after checking that the
    // file exists (some drivers would make an empty one in its place) and
    // that the setting names the file (%PATH%). A driver that is not
    // registered, or is but cannot be loaded, gives Code::DriverMissing or
    // Code::DriverNotLoadable (nativeCode and detail the driver's).
    bool openForReading(const QString& path);
    // The same, asking the driver for a connection that writes.
    bool openForWriting(const QString& path);
    // The same for filling it: then also that it has a tree table
    // (see hasTable) and that the driver accepts a write (a write that
    // changes nothing; Code::WriteRefused). The
    // connection is closed again on failure: nothing has been written.
    bool openForFilling(const QString& path);
    void close() { connection_.close(); }
    bool isOpen() const { return connection_.isOpen(); }

    // Before any file: whether the driver the setting names (DRIVER=) is
    // registered (Code::DriverMissing) and is not one that only reads
    // (Code::DriverReadOnly, path its library). True too when that cannot
    // be told without a file (a DSN instead of a DRIVER).
    bool driverCanWrite();

    // True when the database has the table; false with Code::NoTable when
    // it has none, Code::TableUnreadable (the driver's code and text) when
    // its columns cannot be read.
    bool hasTable(const QString& table);
    // Stores the name of custom field 1 to 15 in cavyUser.fldCustomNameN of
    // the row with id 1, or of a new row when the first row is not id 1;
    // false for another field or when the database refused it (error()).
    bool saveCustomName(int customField, const QString& name);
    // The number of rows of a table plus one (what the progress texts show
    // as the total), or -1 when the table cannot be read.
    qint64 countRowsPlusOne(const QString& table);

    odbc::Connection& connection() { return connection_; }
    const QString& path() const { return path_; }
    const AppSettings& settings() const { return settings_; }
    QString driverName() const { return cavDriverName(settings_, path_); }
    const StoreError& error() const { return error_; }

private:
    bool open(const QString& path, odbc::Connection::Access access);
    bool failed(StoreError error);

    AppSettings settings_;
    QString path_;
    odbc::Connection connection_;
    StoreError error_;
};

// The 31 columns of an animal, in the order of both fillers.
const QStringList& cavTreeColumns();
// "INSERT INTO table (c1,c2,...) VALUES (?,?,...)".
QString cavInsertSql(const QString& table, const QStringList& columns);

}  // namespace pedimora
