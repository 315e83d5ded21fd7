/*
 * Wraps the ODBC driver manager: opens a connection from a connection string, runs direct or
 * prepared statements on it and hands each column over as a text Value. A Connection owns the
 * environment and connection handles and lists the Statements that hold a live handle, so that
 * closing it can release them first. Driver failures pass through diagnostics, redact and
 * driverError into error_. Execute and fetch calls run between enterCall and leaveCall, which lets
 * cancel reach the running one from another thread. A Statement is run, fetched row by row and
 * then read by column, and value() remembers what it read until the next fetch.
 */
#include "stores/odbc.h"

#include "stores/field_format.h"
#include "stores/odbc_headers.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace pedimora {

namespace odbc {

namespace {

SQLHANDLE h(void* p) { return static_cast<SQLHANDLE>(p); }

QByteArray utf8(const QString& text) { return text.toUtf8(); }

struct Diagnostic {
    QString sqlState;
    int nativeError = 0;
    QString message;
};

// What the last failed call left behind. Drivers may give no record at all.
QList<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QList<Diagnostic> records;
    if (!handle) return records;
    // ODBC numbers its records from 1 and has no call for the next one, so the loop asks until a
    // number yields nothing.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        Diagnostic d;
        d.sqlState = QString::fromUtf8(reinterpret_cast<const char*>(state)).trimmed();
        d.nativeError = int(native);
        d.message = QString::fromUtf8(reinterpret_cast<const char*>(text)).trimmed();
        // The state for success with no text tells nothing; it is dropped so that it cannot become
        // the error's nativeCode.
        if (d.sqlState == QLatin1String("00000") && d.message.isEmpty()) continue;
        records.append(d);
    }
    return records;
}

// The failure the records tell of: the SQLSTATE of the first record that
// has one (else its native code), and every record's text, one per line.
StoreError driverError(const QList<Diagnostic>& records)
{
    StoreError error{StoreError::Code::Driver, QString(), QString(), QString()};
    QStringList lines;
    for (const Diagnostic& d : records) {
        if (error.nativeCode.isEmpty() && !d.sqlState.isEmpty()) error.nativeCode = d.sqlState;
        // The connection itself is gone, not just one statement.
        if (d.sqlState.startsWith(QLatin1String("08"))) error.code = StoreError::Code::ConnectionLost;
        if (!d.message.isEmpty()) lines << d.message;
    }
    // Records without any SQLSTATE fall back to a number: a first record with native error 42
    // gives "42". With no records at all, nativeCode stays empty.
    if (error.nativeCode.isEmpty() && !records.isEmpty()) error.nativeCode = QString::number(records.first().nativeError);
    error.detail = lines.join(QStringLiteral("\r\n"));
    return error;
}

}  // namespace

Connection::Connection()
{
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        // The driver manager wants the ODBC version set before it gives out a connection handle.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        env_ = env;
    }
}

Connection::~Connection()
{
    // The connection handle must be gone before its environment can be freed.
    close();
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, h(env_));
}

// Must run before the handle is freed or used for another call, since either discards the records.
// Each text is masked before it is joined into error_.
void Connection::captureError(short handleType, void* handle)
{
    QList<Diagnostic> records = diagnostics(handleType, h(handle));
    for (Diagnostic& d : records) d.message = redact(d.message);
    error_ = driverError(records);
}

QString Connection::redact(const QString& text) const
{
    if (secret_.isEmpty()) return text;
    QString result = text;
    // The password as the connection string holds it (in braces, "}"
    // doubled) and as typed; both are masked wherever they appear.
    const QString quoted = odbc::quoteAttributeValue(secret_);
    auto mask = [&](QString& t, bool anyLength) {
        // The quoted form goes first because it can contain the bare one: "a;b" is quoted as
        // "{a;b}", and replacing the bare text first would leave "{***}".
        if (quoted != secret_) t.replace(quoted, QStringLiteral("***"));
        // A secret of fewer than four characters is masked only inside the connection string;
        // replacing "a" throughout a message would make it unreadable.
        if (anyLength || secret_.size() >= 4) t.replace(secret_, QStringLiteral("***"));
    };
    // Drivers quote the whole connection string in some messages.
    QString shown = connectionString_;
    mask(shown, true);
    // The whole connection string is swapped for its masked copy first, while it still matches the
    // message letter for letter.
    result.replace(connectionString_, shown);
    mask(result, false);
    return result;
}

bool Connection::connect(const QString& connectionString, Access access, const QString& secret)
{
    // Lets one object connect again. Statements made on the earlier connection are released and
    // stay unusable.
    close();
    error_ = {};
    // Clears an earlier cancel, which would otherwise make enterCall refuse each call.
    cancelled_ = false;
    connectionString_ = connectionString;
    secret_ = secret;
    if (!env_) {
        error_ = {StoreError::Code::NoDriverManager, QStringLiteral("0"), QString(), QString()};
        return false;
    }
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h(env_), &dbc))) {
        // There is no connection handle yet, so the records are on the environment that refused
        // it.
        captureError(SQL_HANDLE_ENV, env_);
        return false;
    }
    dbc_ = dbc;
    // The result is not checked: a driver may treat read-only mode as a mere hint.
    if (access == Access::ReadOnly)
        SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);

    QByteArray text = utf8(connectionString);
    // With SQL_DRIVER_NOPROMPT an incomplete connection string fails instead of opening a dialog.
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQLSMALLINT(text.size()),
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Clears this UTF-8 copy only; redact still works from connectionString_ and secret_.
    text.fill('\0');
    if (!SQL_SUCCEEDED(rc)) {
        // The records vanish with the handle, so they are read before it is freed.
        captureError(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc_ = nullptr;
        return false;
    }
    // Tells close() that SQLDisconnect is due before the handle is freed.
    connected_ = true;

    char name[128] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        dbmsName_ = QString::fromUtf8(name).trimmed();
    // mdbtools cuts longer values to this many bytes without a word.
    valueLimit_ = dbmsName_.compare(QLatin1String("MDBTOOLS"), Qt::CaseInsensitive) == 0 ? 16383 : 0;
    SQLUSMALLINT capable = SQL_TC_NONE;
    // A driver that cannot answer counts as one without transactions, and Transaction then leaves
    // autocommit alone.
    transactions_ = SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, &length))
                    && capable != SQL_TC_NONE;
    return true;
}

// Can be called from another thread while a statement runs. leaveCall needs the same mutex, so
// running_ cannot be withdrawn while SQLCancel uses it. When nothing is running, the flag stops
// the next call in enterCall.
void Connection::cancel()
{
    const std::lock_guard<std::mutex> lock(callMutex_);
    cancelled_ = true;
    if (running_) SQLCancel(h(running_));
}

void Connection::close()
{
    // Loops over a copy, because release() erases the statement from statements_ and would
    // invalidate the iterator.
    for (Statement* statement : std::vector<Statement*>(statements_)) statement->release();
    statements_.clear();
    if (!dbc_) return;
    if (connected_) SQLDisconnect(h(dbc_));
    SQLFreeHandle(SQL_HANDLE_DBC, h(dbc_));
    dbc_ = nullptr;
    connected_ = false;
    transactions_ = false;
    inTransaction_ = false;
    dbmsName_.clear();
}

// inTransaction_ changes only when the driver accepted the new mode, so after a failure it still
// describes the old one.
bool Connection::setAutoCommit(bool on)
{
    if (!connected_) return false;
    const SQLRETURN rc = SQLSetConnectAttr(h(dbc_), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc)) captureError(SQL_HANDLE_DBC, dbc_);
    else inTransaction_ = !on;
    return SQL_SUCCEEDED(rc);
}

bool Connection::commit()
{
    if (!connected_) return false;
    // Ends the work so far but leaves the autocommit mode as it is; Transaction switches that
    // back.
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h(dbc_), SQL_COMMIT);
    if (!SQL_SUCCEEDED(rc)) captureError(SQL_HANDLE_DBC, dbc_);
    return SQL_SUCCEEDED(rc);
}

bool Connection::rollback()
{
    if (!connected_) return false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h(dbc_), SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) captureError(SQL_HANDLE_DBC, dbc_);
    return SQL_SUCCEEDED(rc);
}

// Walks the driver manager's list until a name matches, ignoring case, and splits that driver's
// attributes into a hash. An empty hash means there is no such driver or no environment; a
// registered driver always yields at least one entry.
QHash<QString, QString> Connection::driverAttributes(const QString& driver) const
{
    QHash<QString, QString> found;
    if (!env_) return found;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[512] = {};
        SQLCHAR attributes[4096] = {};
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        const SQLRETURN rc = SQLDrivers(h(env_), direction, name, sizeof name, &nameLength, attributes,
                                        sizeof attributes, &attributesLength);
        if (!SQL_SUCCEEDED(rc)) break;
        direction = SQL_FETCH_NEXT;
        if (QString::fromUtf8(reinterpret_cast<const char*>(name)).compare(driver, Qt::CaseInsensitive) != 0) continue;
        // key=value pairs, each ended by a NUL, the list by a second one.
        const char* pair = reinterpret_cast<const char*>(attributes);
        // On truncation the driver manager reports the full length, which may exceed the buffer,
        // so the end is kept inside it.
        const char* end = pair + qMin<int>(attributesLength, int(sizeof attributes) - 1);
        while (pair < end && *pair) {
            const QString text = QString::fromUtf8(pair);
            const qsizetype equals = text.indexOf(QLatin1Char('='));
            // A text without "=" or with nothing before it has no key and is skipped.
            if (equals > 0) found.insert(text.left(equals).trimmed(), text.mid(equals + 1).trimmed());
            // Steps over the pair's NUL; at the end of the list the next byte is NUL too and the
            // loop stops.
            pair += qstrlen(pair) + 1;
        }
        // A driver with no attributes at all is still registered.
        if (found.isEmpty()) found.insert(QString(), QString());
        break;
    }
    return found;
}

// An empty list with ok true means the driver answered but named no columns, as for an unknown
// table; ok false means the question itself failed. The call does not pass through enterCall, so
// cancel does not interrupt it.
QStringList Connection::columns(const QString& table, bool* ok)
{
    QStringList names;
    if (ok) *ok = false;
    if (!connected_) return names;
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h(dbc_), &stmt))) {
        captureError(SQL_HANDLE_DBC, dbc_);
        return names;
    }
    QByteArray name = utf8(table);
    SQLRETURN rc = SQLColumns(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                              SQLSMALLINT(name.size()), nullptr, 0);
    if (!SQL_SUCCEEDED(rc)) {
        captureError(SQL_HANDLE_STMT, stmt);
    } else {
        if (ok) *ok = true;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char tableName[256] = {};
            char column[256] = {};
            SQLLEN indicator = 0;
            // TABLE_NAME (3) lets us drop rows of a table whose name only
            // matches as a LIKE pattern (an underscore in the name).
            if (SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_CHAR, tableName, sizeof tableName, &indicator))
                && indicator != SQL_NULL_DATA
                && QString::fromUtf8(tableName).compare(table, Qt::CaseInsensitive) != 0)
                continue;
            // Column 4 is read after column 3 because many drivers allow SQLGetData only in rising
            // column order.
            if (SQL_SUCCEEDED(SQLGetData(stmt, 4, SQL_C_CHAR, column, sizeof column, &indicator))
                && indicator != SQL_NULL_DATA)
                names << QString::fromUtf8(column);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return names;
}

// On a closed connection stmt_ stays null, and running or preparing then returns false. Otherwise
// the connection holds this object's address until release().
Statement::Statement(Connection& connection) : connection_(&connection)
{
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    if (connection.isOpen() && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h(connection.dbc_), &stmt))) {
        stmt_ = stmt;
        connection.statements_.push_back(this);
    }
    buffer_.resize(4096);
}

Statement::~Statement()
{
    release();
}

// Called by the destructor and by Connection::close, in either order. Both pointers are null
// afterwards, so a second call does nothing and a statement that outlives its connection no longer
// touches it.
void Statement::release()
{
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, h(stmt_));
    stmt_ = nullptr;
    if (connection_) std::erase(connection_->statements_, this);
    connection_ = nullptr;
    columns_.clear();
}

void Statement::capture()
{
    // Reads the records of the last call on this handle, so no other ODBC call on it may come
    // between the failure and this.
    QList<Diagnostic> records = diagnostics(SQL_HANDLE_STMT, h(stmt_));
    if (connection_)
        for (Diagnostic& d : records) d.message = connection_->redact(d.message);
    // No record at all: a driver error without a message (nativeCode "0").
    if (records.isEmpty()) records.append({QString(), 0, QString()});
    error_ = driverError(records);
}

// Tests for a cancel and publishes the handle under one lock, so a cancel is either seen here or
// finds running_ set. Each call that returns true must be followed by leaveCall.
bool Statement::enterCall()
{
    if (!connection_) return false;
    const std::lock_guard<std::mutex> lock(connection_->callMutex_);
    if (connection_->cancelled_) {
        error_ = {StoreError::Code::Cancelled, QStringLiteral("0"), QString(), QString()};
        return false;
    }
    connection_->running_ = stmt_;
    return true;
}

void Statement::leaveCall()
{
    // Waits for a cancel in progress, so SQLCancel is done with the handle before the caller goes
    // on.
    const std::lock_guard<std::mutex> lock(connection_->callMutex_);
    connection_->running_ = nullptr;
}

// Reads the result's columns after each run. A statement without a result set, such as an UPDATE,
// has a count of 0; columns_ then stays empty and fetch() reports Done at once.
bool Statement::describe()
{
    columns_.clear();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(h(stmt_), &count))) {
        capture();
        return false;
    }
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(h(stmt_), c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable))) {
            capture();
            return false;
        }
        Column column;
        column.name = QString::fromUtf8(reinterpret_cast<const char*>(name));
        // Kept beside the name so that columnIndex need not convert each column on each look-up.
        column.lowerName = column.name.toLower();
        column.type = type;
        columns_.push_back(column);
    }
    // Both caches match columns_ in length from here on; fetch() resets only the flags.
    rowCache_.assign(columns_.size(), Value());
    rowRead_.assign(columns_.size(), false);
    return true;
}

bool Statement::execDirect(const QString& sql)
{
    if (!stmt_) return false;
    // A cursor still open from an earlier run would make the driver refuse the new one. Closing
    // when none is open does no harm.
    SQLFreeStmt(h(stmt_), SQL_CLOSE);
    QByteArray text = utf8(sql);
    if (!enterCall()) return false;
    const SQLRETURN rc = SQLExecDirect(h(stmt_), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
    leaveCall();
    // SQL_NO_DATA here is how ODBC 3 reports an UPDATE or DELETE that matched no rows, which is no
    // failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        capture();
        return false;
    }
    return describe();
}

// Leaves parameters_ alone, so values given to bind() earlier still apply at the next execute().
bool Statement::prepare(const QString& sql)
{
    if (!stmt_) return false;
    SQLFreeStmt(h(stmt_), SQL_CLOSE);
    QByteArray text = utf8(sql);
    if (!SQL_SUCCEEDED(SQLPrepare(h(stmt_), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size())))) {
        capture();
        return false;
    }
    return true;
}

// Positions count from 1 as in ODBC, and the list grows to fit. A null QString is sent as SQL
// NULL, an empty one as an empty text.
void Statement::bind(int index, const QString& value)
{
    if (index < 1) return;
    if (parameters_.size() < size_t(index)) parameters_.resize(index);
    Parameter& p = parameters_[index - 1];
    p.isInt = false;
    p.isNull = value.isNull();
    p.text = value.toUtf8();
}

void Statement::bindInt(int index, qint64 value)
{
    if (index < 1) return;
    if (parameters_.size() < size_t(index)) parameters_.resize(index);
    Parameter& p = parameters_[index - 1];
    // Text from an earlier bind() may remain in p.text; this flag makes execute() pass it over.
    p.isInt = true;
    p.isNull = false;
    p.integer = value;
}

void Statement::clearBindings()
{
    parameters_.clear();
    // After a run the driver still points into parameters_, so its bindings are dropped together
    // with the values.
    if (stmt_) SQLFreeStmt(h(stmt_), SQL_RESET_PARAMS);
}

bool Statement::execute()
{
    if (!stmt_) return false;
    SQLFreeStmt(h(stmt_), SQL_CLOSE);
    // Bound afresh on each run: the buffers live in parameters_, which does
    // not move while SQLExecute reads them.
    std::vector<SQLLEN> indicators(parameters_.size());
    for (size_t i = 0; i < parameters_.size(); ++i) {
        Parameter& p = parameters_[i];
        SQLRETURN rc;
        SQLLEN* indicator = &indicators[i];
        if (p.isInt) {
            *indicator = 0;
            rc = SQLBindParameter(h(stmt_), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  &p.integer, 0, indicator);
        } else {
            *indicator = p.isNull ? SQL_NULL_DATA : SQLLEN(p.text.size());
            // Empty and null texts still claim a size of 1, as drivers may refuse a column size of
            // 0.
            const SQLULEN size = SQLULEN(qMax<qsizetype>(1, p.text.size()));
            // The size counts UTF-8 bytes, not characters: 200 letters "é" make 400 bytes and go
            // as SQL_LONGVARCHAR, while 200 letters "e" go as SQL_VARCHAR.
            rc = SQLBindParameter(h(stmt_), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                  size > 255 ? SQL_LONGVARCHAR : SQL_VARCHAR, size, 0, p.text.data(),
                                  SQLLEN(p.text.size()), indicator);
        }
        if (!SQL_SUCCEEDED(rc)) {
            capture();
            return false;
        }
    }
    if (!enterCall()) return false;
    const SQLRETURN rc = SQLExecute(h(stmt_));
    leaveCall();
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        capture();
        return false;
    }
    return describe();
}

bool Statement::executeChanging(qint64 rows)
{
    if (!execute()) return false;
    const qint64 changed = rowsAffected();
    // A negative count means the driver cannot tell, and this passes as success. With rows 1 and a
    // count of 0 the result is RowsNotChanged with nativeCode "0". The statement has run by then;
    // undoing it is up to the caller's transaction.
    if (changed < 0 || changed == rows) return true;
    error_ = {StoreError::Code::RowsNotChanged, QString::number(changed), QString(), QString()};
    return false;
}

qint64 Statement::rowsAffected()
{
    SQLLEN count = -1;
    if (!stmt_ || !SQL_SUCCEEDED(SQLRowCount(h(stmt_), &count))) return -1;
    return qint64(count);
}

Statement::Fetch Statement::fetch()
{
    if (!stmt_ || columns_.empty()) return Fetch::Done;
    // Cleared before the driver is asked, so values of the previous row cannot be returned for the
    // new one.
    std::fill(rowRead_.begin(), rowRead_.end(), false);
    if (!enterCall()) return Fetch::Error;
    const SQLRETURN rc = SQLFetch(h(stmt_));
    leaveCall();
    if (rc == SQL_NO_DATA) return Fetch::Done;
    if (!SQL_SUCCEEDED(rc)) {
        capture();
        return Fetch::Error;
    }
    return Fetch::Row;
}

void Statement::closeCursor()
{
    // Drops the rows not yet fetched but keeps the prepared statement and its parameters, so
    // execute() can run again.
    if (stmt_) SQLFreeStmt(h(stmt_), SQL_CLOSE);
}

// Columns count from 0 in this class and from 1 in ODBC; the conversion takes place in readText.
QString Statement::columnName(int column) const
{
    return column >= 0 && column < columnCount() ? columns_[column].name : QString();
}

// Ignores case; when two columns share a name, the first is found.
int Statement::columnIndex(const QString& name) const
{
    const QString lower = name.toLower();
    for (int i = 0; i < columnCount(); ++i)
        if (columns_[i].lowerName == lower) return i;
    return -1;
}

int Statement::columnType(int column) const
{
    return column >= 0 && column < columnCount() ? columns_[column].type : 0;
}

// Reads one column of the current row as UTF-8 bytes. The view points into buffer_ or pieces_, so
// it holds only until the next readText and must be copied to be kept.
bool Statement::readText(int column, QByteArrayView* bytes, bool* isNull)
{
    *bytes = {};
    *isNull = false;
    pieces_.clear();
    bool inPieces = false;
    // Long values come in pieces: every piece but the last fills the buffer
    // (less its terminator) and returns SQL_SUCCESS_WITH_INFO.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(h(stmt_), SQLUSMALLINT(column + 1), SQL_C_CHAR, buffer_.data(),
                                        SQLLEN(buffer_.size()), &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            capture();
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return true;
        }
        // One byte goes to the terminator, so 4096 bytes hold 4095 of text. A value of 5000 bytes
        // first reports 5000 and gives 4095, then reports 905 and gives the rest.
        const qsizetype room = buffer_.size() - 1;
        if (rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room)) {
            pieces_.append(buffer_.constData(), room);
            inPieces = true;
            continue;
        }
        const qsizetype size = qMin<qsizetype>(qsizetype(indicator), room);
        if (!inPieces) {
            // The usual case: the whole value in one piece, no copy.
            *bytes = QByteArrayView(buffer_.constData(), size);
            return true;
        }
        pieces_.append(buffer_.constData(), size);
        break;
    }
    *bytes = QByteArrayView(pieces_);
    return true;
}

namespace {

// Reads exactly count digits and checks the bounds itself. ok is only ever set to false, so one
// flag can serve several calls and be tested once at the end.
int digits(QByteArrayView t, qsizetype at, int count, bool* ok)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (at + i >= t.size() || t.at(at + i) < '0' || t.at(at + i) > '9') {
            *ok = false;
            return 0;
        }
        n = n * 10 + (t.at(at + i) - '0');
    }
    return n;
}

// "YYYY-MM-DD", optionally followed by " HH:MM[:SS[.fff]]" (or "T"):
// the forms drivers hand over as text.
bool parseDateTime(QByteArrayView t, QDate* date, QTime* time)
{
    bool ok = true;
    const int y = digits(t, 0, 4, &ok);
    const int mo = digits(t, 5, 2, &ok);
    const int d = digits(t, 8, 2, &ok);
    // The length is tested before the separators, so a short text never reaches t.at(4).
    if (!ok || t.size() < 10 || t.at(4) != '-' || t.at(7) != '-') return false;
    int h = 0, mi = 0, sec = 0;
    if (t.size() > 10) {
        if ((t.at(10) != ' ' && t.at(10) != 'T') || t.size() < 16 || t.at(13) != ':') return false;
        h = digits(t, 11, 2, &ok);
        mi = digits(t, 14, 2, &ok);
        qsizetype end = 16;
        if (t.size() > 16) {
            if (t.at(16) != ':') return false;
            sec = digits(t, 17, 2, &ok);
            end = 19;
            if (t.size() > 19) {
                if (t.at(19) != '.') return false;
                // Fractions of a second are checked for digits and then dropped: "10:15:30.5"
                // gives 10:15:30. Anything after them leaves end short of the size and fails
                // below.
                for (end = 20; end < t.size() && t.at(end) >= '0' && t.at(end) <= '9'; ++end) {}
            }
        }
        if (!ok || end != t.size()) return false;
    }
    *date = QDate(y, mo, d);
    *time = QTime(h, mi, sec);
    // A well-formed text can still name no real day, such as 2019-02-30; date and time have been
    // written by then and count only when this is true.
    return date->isValid() && time->isValid();
}

}  // namespace

// Gives "YYYY-MM-DD HH:MM:SS": "2019-03-02" gets " 00:00:00" added, and "2019-03-02T10:15" becomes
// "2019-03-02 10:15:00". NULL and blank texts leave the Value as it was created, without an issue;
// an unreadable date keeps its text in raw.
Value Statement::readDateTime(int column)
{
    // Read as text and checked here: some drivers turn a date they cannot
    // read into NULL without a word, others into day 0.
    Value v;
    QByteArrayView bytes;
    bool isNull = false;
    if (!readText(column, &bytes, &isNull)) {
        v.issue = Value::Issue::ReadFailed;
        v.raw = error_.detail;
        return v;
    }
    if (isNull) return v;
    bytes = bytes.trimmed();
    if (bytes.isEmpty()) return v;
    QDate date;
    QTime time;
    if (!parseDateTime(bytes, &date, &time)) {
        v.issue = Value::Issue::ImpossibleDate;
        v.raw = QString::fromUtf8(bytes);
        return v;
    }
    // Already in the form we hand over (the usual case), or formatted apart:
    // a local QDateTime would move times in a DST gap.
    if (bytes.size() == 19 && bytes.at(10) == ' ') v.text = QString::fromLatin1(bytes);
    else if (bytes.size() == 10) v.text = QString::fromLatin1(bytes) + QLatin1String(" 00:00:00");
    else v.text = sqlDateText(date) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return v;
}

Value Statement::value(int column)
{
    if (column < 0 || column >= columnCount()) return {};
    // SQLGetData hands over a column's data once, so a second request for the same row must come
    // from the cache. Failed reads are remembered too and not tried again.
    if (rowRead_[column]) return rowCache_[column];
    Value v;
    const int type = columns_[column].type;
    if (isDateTimeType(type)) {
        v = readDateTime(column);
    } else {
        QByteArrayView bytes;
        bool isNull = false;
        if (!readText(column, &bytes, &isNull)) {
            v.issue = Value::Issue::ReadFailed;
            v.raw = error_.detail;
        } else if (!isNull) {
            if (type == SQL_BIT) {
                // Access's own texts: any non-zero number (mdbtools' 1,
                // Access's -1) or a word for yes reads as yes.
                const QByteArrayView t = bytes.trimmed();
                bool isNumber = false;
                const double number = t.toDouble(&isNumber);
                // So "1" and "-1" both give "-1", while "0" and any word other than true or yes
                // give "0".
                const bool yes = isNumber ? number != 0
                                          : (t.compare("true", Qt::CaseInsensitive) == 0
                                             || t.compare("yes", Qt::CaseInsensitive) == 0);
                v.text = yes ? QStringLiteral("-1") : QStringLiteral("0");
            } else {
                v.text = nonNull(QString::fromUtf8(bytes));
                const int limit = connection_ ? connection_->valueLimit() : 0;
                // A value of exactly the limit may be cut or may just be that long, hence only a
                // possible cut; raw carries the length.
                if (limit > 0 && bytes.size() == limit) {
                    v.issue = Value::Issue::PossiblyCut;
                    v.raw = QString::number(bytes.size());
                }
            }
        }
    }
    rowCache_[column] = v;
    rowRead_[column] = true;
    return v;
}

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    Q_ASSERT(!connection.inTransaction());
    // Without driver support autocommit stays on, and each statement takes effect by itself.
    if (connection.supportsTransactions()) active_ = connection.setAutoCommit(false);
}

Transaction::~Transaction()
{
    // Leaving the scope without a successful commit undoes the work.
    rollback();
}

void Transaction::rollback()
{
    if (!active_) return;
    active_ = false;
    // Must come before autocommit is switched on, because ODBC commits an open transaction at that
    // switch.
    connection_.rollback();
    connection_.setAutoCommit(true);
}

bool Transaction::commit()
{
    // With no transaction active there is nothing left to commit, and this counts as success.
    if (!active_) return true;
    const bool ok = connection_.commit();
    // After a failed commit active_ stays set, so rollback() or the destructor can still undo the
    // work.
    if (ok) {
        active_ = false;
        connection_.setAutoCommit(true);
    }
    return ok;
}

// Puts braces around a value only when it needs them: "a;b" becomes "{a;b}" and "a}b" becomes
// "{a}}b}", while "abc" stays as it is. attributeValue undoes this.
QString quoteAttributeValue(const QString& value)
{
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
                       || value.contains(QLatin1Char('}')) || value.startsWith(QLatin1Char(' '))
                       || value.endsWith(QLatin1Char(' '));
    if (!needs) return value;
    QString inner = value;
    inner.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

// Returns the first value whose key matches, ignoring case, or a null text. In
// "Driver={A;B};UID=x" the braces keep the first ";" inside the value, so the walk goes on at
// "UID" and finds "x".
QString attributeValue(const QString& connectionString, const QString& key)
{
    // Walks key=value pairs, honouring braces (with }} inside them).
    const QString& s = connectionString;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0) break;
        const QString name = s.mid(i, eq - i).trimmed();
        QString value;
        qsizetype j = eq + 1;
        if (j < s.size() && s.at(j) == QLatin1Char('{')) {
            ++j;
            while (j < s.size()) {
                if (s.at(j) == QLatin1Char('}')) {
                    if (j + 1 < s.size() && s.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s.at(j++);
            }
            // Whatever stands between the closing brace and the next ";" is passed over.
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? s.size() : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            value = s.mid(j, (semi < 0 ? s.size() : semi) - j);
            j = semi < 0 ? s.size() : semi + 1;
        }
        if (name.compare(key, Qt::CaseInsensitive) == 0) return value;
        i = j;
    }
    return {};
}

// Drivers may report the ODBC 3 type codes or the older ODBC 2 ones, so both are accepted.
bool isDateTimeType(int sqlType)
{
    return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP || sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE;
}

}  // namespace odbc

}  // namespace pedimora
