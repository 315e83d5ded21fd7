#pragma once
// A small RAII layer over the unixODBC C API: connection, statement with a
// forward-only cursor, bound parameters, typed column reads, transactions,
// and the quoting of connection-string values.

#include "stores/store_error.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

namespace pedimora {

namespace odbc {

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
    // The last failure: Code::Driver (Code::ConnectionLost for SQLSTATE
    // class 08) with the first SQLSTATE and every diagnostic's text, one per
    // line (empty when the driver gave none), the password masked.
    const StoreError& error() const { return error_; }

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
    // fails (*ok false, error() says why: a locked file, ...).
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
    StoreError error_;
};

// A value read from the current row.
struct Value {
    // ReadFailed: the driver could not hand the value over at all.
    enum class Issue { None, ImpossibleDate, PossiblyCut, ReadFailed };
    // Null for NULL (and for an impossible date or a failed read, which are
    // not passed on).
    QString text;
    Issue issue = Issue::None;
    // What the driver gave (its error text for ReadFailed), for the report
    // of an issue.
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
    // As Connection::error(); Code::Cancelled once the connection was cancelled.
    const StoreError& error() const { return error_; }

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
    // execute(), then false with Code::RowsNotChanged unless the driver says
    // it changed exactly rows rows (a trigger may drop an INSERT without an
    // error). A driver that cannot tell (-1) is taken at its word.
    bool executeChanging(qint64 rows);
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
    // cancel() stops; false (with Code::Cancelled) once the connection was
    // cancelled.
    bool enterCall();
    void leaveCall();
    // The column's bytes as text, pointing into buffer_ (or pieces_ for a
    // long value); valid until the next read.
    bool readText(int column, QByteArrayView* bytes, bool* isNull);
    Value readDateTime(int column);
    void release();

    Connection* connection_;
    void* stmt_ = nullptr;
    StoreError error_;
    std::vector<Column> columns_;
    std::vector<Parameter> parameters_;
    std::vector<Value> rowCache_;
    std::vector<bool> rowRead_;
    QByteArray buffer_;
    QByteArray pieces_;
};

// The transaction of a bulk write: autocommit off until commit(); rolled
// back unless committed. Does nothing on drivers without transactions.
// One at a time on a connection: work inside a run's transaction uses that
// one, so that its commit is the one that decides.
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

// True for the date and date-time SQL types.
bool isDateTimeType(int sqlType);

}  // namespace odbc

}  // namespace pedimora
