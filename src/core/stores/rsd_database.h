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

#include <memory>

namespace pedimora {

// The statements that create the tables of a new RSD database, in order.
const QStringList& rsdSchemaStatements();
inline constexpr const char* kRsdSchemaVersion = "20402";

// One run's RSD database: the file (rsdPath), the settings that open it
// (its key and cipher) and the connection to it (rsdDb). The run owns it:
// the connection closes when it goes, before the run's new file is renamed
// or deleted. Record sets keep the connection itself alive.
struct RsdConnection {
    RsdConnection() = default;
    RsdConnection(QString path, AppSettings appSettings) : rsdPath(std::move(path)), settings(std::move(appSettings)) {}
    ~RsdConnection();
    RsdConnection(const RsdConnection&) = delete;
    RsdConnection& operator=(const RsdConnection&) = delete;

    QString rsdPath;
    AppSettings settings;
    std::shared_ptr<sql::Database> rsdDb;
};

// Opens rsd.rsdPath read-only into rsd.rsdDb: with rsdEncryptionKey (with
// each cipher scheme, unless rsdCipher names one), then without a key.
// False with *error (the likely reason, naming the setting involved) when
// neither reads. An empty rsdPath does nothing and returns false, *error unset.
bool connectData(RsdConnection& rsd, StoreError* error);
// "Cannot open database.", the file's name and the reason, one per line.
QString cannotOpenText(const QString& path, const QString& reason);
// Opens the database at rsd.rsdPath for writing into rsd.rsdDb (a new,
// unencrypted file made by the importers). False with *error when it cannot;
// an empty rsdPath gives false, *error unset.
bool connectDataForWriting(RsdConnection& rsd, StoreError* error);
// Whether rsd.rsdDb is an open connection.
bool rsdIsOpen(const RsdConnection& rsd);
void closeData(RsdConnection& rsd);

// The rows of one SELECT, keeping their own connection alive.
class RecordSet {
public:
    explicit RecordSet(sql::Statement statement);
    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    QString error() const { return statement_.error(); }
    void moveNext();
    // Field of the current row by name (letter case ignored); a null
    // QString for NULL, a missing column or no current row.
    QString value(const QString& field) const;
    QString value(int column) const;
    // The same field's UTF-8 bytes, valid until moveNext; empty for NULL.
    QByteArrayView utf8(int column) const;
    int fieldIndex(const QString& field) const { return statement_.columnIndex(field); }
    int fieldCount() const { return statement_.columnCount(); }
    QString fieldName(int column) const { return statement_.columnName(column); }

private:
    sql::Statement statement_;
    bool atEnd_ = true;
    bool failed_ = false;
};

// Runs one SELECT on the run's connection (opening it when it is not open
// on rsdPath). Null with *error when the database cannot be opened; null
// with *error unset when the selection itself fails.
std::shared_ptr<RecordSet> GetRecordset(RsdConnection& rsd, const QString& sql, StoreError* error);

// A record for saveToFile: column names with values (a null QString is NULL).
using RsdRecord = QList<QPair<QString, QString>>;
// Inserts one row into table on the run's connection (opening it for
// writing when it is not open). False with *error when the database cannot
// be opened (rsd.rsdDb then not open) or the row is refused.
bool saveToFile(RsdConnection& rsd, const RsdRecord& record, const QString& table, StoreError* error);

// Runs the nineteen CREATE statements on db; failures are ignored.
void makeRSDfields(sql::Database& db);

// Makes a new RSD database at path (an empty file, or none) with its tables,
// in one transaction. Null with *error when it cannot.
std::shared_ptr<sql::Database> createRsdDatabase(const QString& path, StoreError* error);
// Starts the new RSD database of a run: made under a temporary name beside
// destination, held in *output, and opened as rsd (rsdPath the temporary
// file). Null with *error when it cannot be made.
std::shared_ptr<sql::Database> startNewRsd(const QString& destination, RsdConnection& rsd,
                                           std::shared_ptr<OutputFile>* output, StoreError* error);
// Closes the new database and renames it onto the destination; rsd.rsdPath
// is then the destination. The caller holds no other reference to the
// connection.
bool finishNewRsd(RsdConnection& rsd, OutputFile& output, StoreError* error);

// Writes "20402" into settings.Version (first row, or a new row).
// Returns false when it could not be written: with *error when the database
// cannot be opened or the new row is refused, *error unset otherwise.
bool UpdateVersion(RsdConnection& rsd, StoreError* error);

// Number of rows of a table, or -1.
qint64 countRows(sql::Database& db, const QString& table);

}  // namespace pedimora
