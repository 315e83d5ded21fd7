#pragma once
// CAV databases (the old program's Access files) through the unixODBC C API:
// a small RAII layer (connection, statement with a forward-only cursor,
// bound parameters, typed column reads, diagnostics), the connection string,
// and the look-ups the converters need.
//
// The Linux Access driver (mdbtools) runs SELECT only, fails `?` parameters
// at execute, compares text case-sensitively and has no ORDER BY, so tables
// are read whole with "SELECT * FROM <table>" and every look-up is done in
// the program.

#include "stores/app_settings.h"
#include "stores/store_error.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pedimora {


namespace odbc {

struct Diagnostic {
    QString sqlState;
    int nativeError = 0;
    QString message;
};

// What the last failed call left behind. Drivers may give no record at all.
struct Error {
    QList<Diagnostic> records;
    bool isEmpty() const { return records.isEmpty(); }
    // The SQLSTATE of the first record that has one, else its native code.
    QString code() const;
    // Every record's message, one per line.
    QString message() const;
};

// One environment and one connection. Not copyable; closes on destruction.
class Connection {
public:
    enum class Access { ReadOnly, ReadWrite };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with a full connection string. ReadOnly asks the driver for
    // SQL_MODE_READ_ONLY before connecting; drivers that ignore it still
    // connect. secret (the password) is blanked out of every diagnostic.
    bool connect(const QString& connectionString, Access access = Access::ReadOnly,
                 const QString& secret = QString());
    void close();
    bool isOpen() const { return connected_; }
    const Error& lastError() const { return error_; }

    // SQL_DBMS_NAME, e.g. "MDBTOOLS", "SQLite", "ACCESS".
    QString dbmsName() const { return dbmsName_; }
    // Byte length at which this driver silently cuts values (0: none known).
    int valueLimit() const { return valueLimit_; }
    void setValueLimit(int bytes) { valueLimit_ = bytes; }

    // Transactions, where the driver has them (SQL_TXN_CAPABLE).
    bool supportsTransactions() const { return transactions_; }
    bool setAutoCommit(bool on);
    // True while a Transaction holds the connection's changes.
    bool inTransaction() const { return inTransaction_; }
    bool commit();
    bool rollback();

    // A table's column names in stored letter case and schema order
    // (SQLColumns); empty when the table does not exist, or when the call
    // fails (*ok false, lastError() says why: a locked file, ...).
    QStringList columns(const QString& table, bool* ok = nullptr);

    // The attributes the driver manager keeps for one driver ("Driver" is
    // its library on unixODBC), keys as registered; empty when no driver has
    // that name (letter case ignored).
    QHash<QString, QString> driverAttributes(const QString& driver) const;

    void* handle() const { return dbc_; }

    // Safe from another thread while a statement of this connection runs
    // (a long execute on a second thread): stops the running execute or
    // fetch through the driver (SQLCancel), and every later one fails at
    // once. Commits, rollbacks and cursor closes still run, so that a
    // cancelled run can undo and clean up. Drivers that cannot stop a call
    // let it run to its end.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

private:
    friend class Statement;
    // The statement inside the driver now, for cancel(); guarded by
    // callMutex_.
    std::mutex callMutex_;
    void* running_ = nullptr;
    std::atomic<bool> cancelled_{false};
    void captureError(short handleType, void* handle);
    // Statements die with their connection: close() frees their handles.
    std::vector<class Statement*> statements_;
    QString redact(const QString& text) const;

    void* env_ = nullptr;
    void* dbc_ = nullptr;
    bool connected_ = false;
    bool transactions_ = false;
    bool inTransaction_ = false;
    int valueLimit_ = 0;
    QString dbmsName_;
    QString connectionString_;
    QString secret_;
    Error error_;
};

// A value read from the current row.
struct Value {
    enum class Issue { None, ImpossibleDate, PossiblyCut };
    // Null for NULL (and for an impossible date, which is not passed on).
    QString text;
    Issue issue = Issue::None;
    // What the driver gave, for the report of an issue.
    QString raw;
};

// A statement on a connection. Result sets are forward-only; run the query
// again to read them again.
class Statement {
public:
    enum class Fetch { Row, Done, Error };

    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    const Error& lastError() const { return error_; }

    // Runs one statement at once.
    bool execDirect(const QString& sql);
    // Prepares a statement to run many times with execute().
    bool prepare(const QString& sql);
    // Parameters count from 1 and stay bound until clearBindings(). A null
    // QString binds NULL.
    void bind(int index, const QString& value);
    void bindInt(int index, qint64 value);
    void clearBindings();
    bool execute();
    // Rows changed by the last INSERT, UPDATE or DELETE; -1 when unknown.
    qint64 rowsAffected();

    Fetch fetch();
    void closeCursor();

    int columnCount() const { return int(columns_.size()); }
    QString columnName(int column) const;
    // Index of a result column by name, letter case ignored; -1 when absent.
    int columnIndex(const QString& name) const;
    // The column's SQL type (SQL_VARCHAR, SQL_BIT, SQL_TYPE_TIMESTAMP, ...).
    int columnType(int column) const;

    // A column of the current row, by its SQL type:
    // - yes/no (SQL_BIT): Access's texts, "-1" for yes and "0" for no,
    //   whatever the driver's own form (1/0, -1/0, True/False);
    // - date/time: "yyyy-MM-dd HH:mm:ss"; an impossible date (mdbtools gives
    //   day 0 for dates before 1900) comes back null with Issue::ImpossibleDate;
    // - anything else: the text, UTF-8; a value of exactly the driver's
    //   cut-off length comes back with Issue::PossiblyCut.
    // Columns are read in increasing order (forward-only drivers need
    // that); a column already read this row comes from a cache.
    Value value(int column);

private:
    friend class Connection;
    struct Column {
        QString name;
        QString lowerName;
        int type = 0;
    };
    struct Parameter {
        bool isNull = true;
        bool isInt = false;
        QByteArray text;
        qint64 integer = 0;
    };

    bool describe();
    void capture();
    // Around a driver call that runs the statement: marks it as the one
    // cancel() stops; false (with a "cancelled" error) once the connection
    // was cancelled.
    bool enterCall();
    void leaveCall();
    // The column's bytes as text, pointing into buffer_ (or pieces_ for a
    // long value); valid until the next read.
    bool readText(int column, QByteArrayView* bytes, bool* isNull);
    Value readDateTime(int column);
    void release();

    Connection* connection_;
    void* stmt_ = nullptr;
    Error error_;
    std::vector<Column> columns_;
    std::vector<Parameter> parameters_;
    std::vector<Value> rowCache_;
    std::vector<bool> rowRead_;
    QByteArray buffer_;
    QByteArray pieces_;
};

// The transaction of a bulk write: autocommit off until commit(); rolled
// back unless committed. Does nothing on drivers without transactions.
// A Transaction opened while another holds the connection is part of the
// outer one: its commit commits nothing and its end rolls nothing back.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    bool commit();
    // Undoes the changes now, as the end of an uncommitted one does.
    void rollback();
    bool isActive() const { return active_; }

private:
    Connection& connection_;
    bool active_ = false;
};

// An attribute value for a connection string: wrapped in braces, with }
// doubled, when it holds ; { } or begins or ends with a space, so that no
// value can add an attribute.
QString quoteAttributeValue(const QString& value);
// The value of one attribute (letter case ignored), braces removed.
QString attributeValue(const QString& connectionString, const QString& key);

}  // namespace odbc

namespace odbc {
// True for the date and date-time SQL types.
bool isDateTimeType(int sqlType);
}  // namespace odbc

// One line for the run's summary about a value that could not be passed on
// as stored: "tree record 5, dob: ...".
QString valueIssueText(const QString& table, const QString& recordId, const QString& column, const odbc::Value& value);

// The lines of a run's summary, at most limit of them, then how many more.
QString summaryLines(const QStringList& lines, int limit = 100);

// The connection string for a CAV file: the pattern (the setting
// cavConnectionString) with %PATH% and %PASSWORD% replaced in one pass by the
// native absolute path and the password, each quoted as needed.
QString cavConnectionString(const QString& pattern, const QString& path, const QString& password);

// Opens the CAV database at path with the run's settings, after checking
// that the file exists. On failure returns false with *error: the code
// kCavFileMissing (no such file), kCavNoPathInSetting (the setting
// cavConnectionString has no %PATH%), or the driver's SQLSTATE (empty when
// it gives none) and message.
inline constexpr const char* kCavFileMissing = "ENOENT";
inline constexpr const char* kCavNoPathInSetting = "EINVAL";
bool connectCav(odbc::Connection& connection, const AppSettings& settings, const QString& path, StoreError* error,
                odbc::Connection::Access access = odbc::Connection::Access::ReadOnly);
// The driver named by a CAV connection made with these settings.
QString cavDriverName(const AppSettings& settings, const QString& path);

// True when the CAV database has the table. False with *error unset when it
// reads but has no such table; with *error (the driver's code, "-1" when it
// gives none, and message) when the table cannot be read.
bool hasCavTable(odbc::Connection& connection, const QString& table, StoreError* error);

// The number of rows of a table plus one (what the progress texts show as
// the total), or -1 when the table cannot be read.
qint64 getODBCrecords(odbc::Connection& connection, const QString& table);


// Animal ids by name, built once from one read of tree: the first animal
// (in the order the database returns them) whose name equals the stored
// text form of a name, letter case ignored, as Access compares.
// The keys and ids lie side by side in one text with an open table of
// entry numbers: a million names are a few blocks of memory, freed at once
// (a million pairs of strings took seconds to free).
class CavNameIndex {
public:
    void add(const QString& id, const QString& storedName);
    // Empty for the empty name (no parent) and for a name nobody has.
    QString idFor(const QString& name) const;
    int size() const { return int(keyStarts_.size()); }

private:
    QStringView keyOf(size_t entry) const;
    // The slot of key: its entry's, or the empty one where it would go.
    size_t slotOf(QStringView key, size_t hash) const;
    void grow();
    QString text_;  // per entry: its key, then its id
    std::vector<qsizetype> keyStarts_;
    std::vector<qsizetype> idStarts_;
    std::vector<qint32> slots_;  // entry numbers, -1 empty; a power of two, at most half full
};

// Reads every tree row's id and name into an index; false when tree cannot
// be read.
bool buildCavNameIndex(odbc::Connection& connection, CavNameIndex* index);


}  // namespace pedimora
