#pragma once
// The RSD database: the nineteen-table schema of a new file, opening with
// the key and then without, record sets, single-record inserts and the
// schema-version stamp.

#include "stores/app_settings.h"
#include "stores/output_file.h"
#include "stores/sqlite_db.h"
#include "stores/store_error.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pedimora {

// The statements that create the tables of a new RSD database, in order.
const QStringList& rsdSchemaStatements();
inline constexpr const char* kRsdSchemaVersion = "20402";

// The rows of one SELECT, keeping their own connection alive.
class RecordSet {
public:
    explicit RecordSet(sql::Statement statement);
    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    const StoreError& error() const { return statement_.error(); }
    void moveNext();
    // Field of the current row by name (letter case ignored); a null
    // QString for NULL, a missing column or no current row.
    QString value(const QString& field) const;
    QString value(int column) const;
    // The same field's UTF-8 bytes, valid until moveNext; empty for NULL.
    QByteArrayView utf8(int column) const;
    // The field is NULL (false for a missing column or no current row).
    bool isNull(int column) const;
    int fieldIndex(const QString& field) const { return statement_.columnIndex(field); }
    int fieldCount() const { return statement_.columnCount(); }
    QString fieldName(int column) const { return statement_.columnName(column); }

private:
    sql::Statement statement_;
    bool atEnd_ = true;
    bool failed_ = false;
};

// A record for insertRow: column names with values (a null QString is NULL).
using RsdRecord = QList<QPair<QString, QString>>;

// One run's RSD database: the settings that open it (its key and cipher),
// its file (rsdPath) and the connection to it (rsdDb), which closes when the
// object goes, before the run's new file is renamed or deleted. Record sets
// keep the connection itself alive. An operation that fails returns false
// (or null) and leaves why in error(); nothing opens the connection again
// behind the caller's back.
class RsdDatabase {
public:
    explicit RsdDatabase(AppSettings settings = AppSettings());
    ~RsdDatabase();
    RsdDatabase(const RsdDatabase&) = delete;
    RsdDatabase& operator=(const RsdDatabase&) = delete;

    // Opens path read-only: plain first when it has SQLite's header, then
    // with rsdEncryptionKey under each cipher scheme (only rsdCipher's when
    // it names one), then without a key. error() gives the likely reason
    // (a missing or unreadable file, a lock, damage, the key or cipher).
    // Nothing is made beside the file: a database with a write-ahead log
    // is read, log included, from a private copy of the two.
    bool openForReading(const QString& path);
    // Opens an existing unencrypted database for writing.
    bool openForWriting(const QString& path);
    // Makes the new database of a run, with its tables, under a temporary
    // name beside destination (*output holds that file) and opens it.
    bool createBeside(const QString& destination, std::shared_ptr<OutputFile>* output);
    // Closes the new database and renames it onto output's destination;
    // rsdPath() is then the destination. The caller holds no other
    // reference to the connection.
    bool finish(OutputFile& output);
    bool isOpen() const { return rsdDb_ && rsdDb_->isOpen(); }
    void close();

    const QString& rsdPath() const { return rsdPath_; }
    const std::shared_ptr<sql::Database>& rsdDb() const { return rsdDb_; }
    const AppSettings& settings() const { return settings_; }
    void setSettings(const AppSettings& settings) { settings_ = settings; }
    const StoreError& error() const { return error_; }

    // Runs one SELECT. Null when the database is not open or the selection
    // fails.
    std::shared_ptr<RecordSet> select(const QString& sql);
    // Inserts one row into table.
    bool insertRow(const QString& table, const RsdRecord& record);
    // Writes the schema version into settings.Version (first row, or a new row).
    bool stampVersion();
    // The heading the person gave custom field "CustomField1".."CustomField15"
    // (settings.CustomNameN of the first settings row, as stored); empty
    // when there is none or it cannot be read.
    QString customHeading(const QString& customField);
    // Stores the name of custom field 1 to 15 in settings.CustomNameN of
    // row 1 when it exists, else of a new row; false for another field or
    // when the database refuses it.
    bool saveCustomName(int customField, const QString& name);

private:
    bool failed(const StoreError& error);

    AppSettings settings_;
    QString rsdPath_;
    std::shared_ptr<sql::Database> rsdDb_;
    // The private copy a source with a write-ahead log is read from.
    std::unique_ptr<QTemporaryDir> sourceCopy_;
    StoreError error_;
};

// Runs the nineteen CREATE statements on db; failures are ignored.
void createRsdTables(sql::Database& db);

// Number of rows of a table, or -1.
qint64 countRows(sql::Database& db, const QString& table);

}  // namespace pedimora
