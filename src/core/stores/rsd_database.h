#pragma once
// The RSD database: the nineteen-table schema of a new file, opening with
// the key and then without, record sets, single-record inserts and the
// schema-version stamp.

#include "stores/conversion_state.h"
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

// Opens state.rsdPath read-only into state.rsdDb: with rsdEncryptionKey
// (with each cipher scheme, unless rsdCipher names one), then without a key.
// False with *error (the likely reason, naming the setting involved) when
// neither reads. An empty rsdPath does nothing and returns false, *error unset.
bool connectData(ConversionState& state, StoreError* error);
// "Cannot open database.", the file's name and the reason, one per line.
QString cannotOpenText(const QString& path, const QString& reason);
// Opens the database at state.rsdPath for writing into state.rsdDb (a new,
// unencrypted file made by the importers). False with *error when it cannot;
// an empty rsdPath gives false, *error unset.
bool connectDataForWriting(ConversionState& state, StoreError* error);
// Whether state.rsdDb is an open connection.
bool rsdIsOpen(const ConversionState& state);
void closeData(ConversionState& state);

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

// Runs one SELECT on the shared connection (opening it when it is not open
// on rsdPath). Null with *error when the database cannot be opened; null
// with *error unset when the selection itself fails.
std::shared_ptr<RecordSet> GetRecordset(ConversionState& state, const QString& sql, StoreError* error);

// A record for saveToFile: column names with values (a null QString is NULL).
using RsdRecord = QList<QPair<QString, QString>>;
// Inserts one row into table on the shared connection (opening it for
// writing when it is not open). False with *error when the database cannot
// be opened (state.rsdDb then not open) or the row is refused.
bool saveToFile(ConversionState& state, const RsdRecord& record, const QString& table, StoreError* error);

// Runs the nineteen CREATE statements on db; failures are ignored.
void makeRSDfields(sql::Database& db);

// Makes a new RSD database at path (an empty file, or none) with its tables,
// in one transaction. Null with *error when it cannot.
std::shared_ptr<sql::Database> createRsdDatabase(const QString& path, StoreError* error);
// Starts the new RSD database of a run: made under a temporary name beside
// state.destinationPath and held in state.output, state.rsdPath and
// state.rsdDb. Null with *error when it cannot be made.
std::shared_ptr<sql::Database> startNewRsd(ConversionState& state, StoreError* error);
// Closes the new database and renames it onto state.destinationPath. The
// caller holds no other reference to the connection.
bool finishNewRsd(ConversionState& state, StoreError* error);

// Writes "20402" into settings.Version (first row, or a new row).
// Returns false when it could not be written: with *error when the database
// cannot be opened or the new row is refused, *error unset otherwise.
bool UpdateVersion(ConversionState& state, StoreError* error);

// Number of rows of a table, or -1.
qint64 countRows(sql::Database& db, const QString& table);

}  // namespace pedimora
