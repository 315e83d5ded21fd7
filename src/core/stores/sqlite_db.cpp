/*
 * Owns an SQLite connection, its prepared statements and a transaction, releasing each handle in a
 * destructor and turning engine failures into StoreError values. A connection is opened, keyed
 * when a key is needed, then probed, since opening alone does not show whether the file can be
 * read. Statements borrow the connection's handle and copy its error when a prepare or step fails.
 * Binding returns nothing, so a value refused for its size or for lack of memory comes to light at
 * the next step. Closing the Database clears its handle, which statements test before they step.
 */
#include "stores/sqlite_db.h"

#include <QFileInfo>
#include <QStringEncoder>
#include <QUrl>

#include <algorithm>
#include <atomic>

#include <sqlite3.h>

namespace pedimora::sql {

namespace {
// Follows live handles: raised in open() and lowered in close(). It is atomic because connections
// may be opened and closed on different threads.
std::atomic<int> openConnections{0};
}  // namespace

// Works on a copy of the name: a"b comes back as "a""b", which SQL reads as the one identifier
// a"b.
QString quoteIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

Database::~Database() { close(); }

int Database::openCount()
{
    return openConnections;
}

bool Database::open(const QString& path, Mode mode)
{
    // An object opened a second time lets go of its first connection here; otherwise that handle
    // would leak and openCount() would stay too high.
    close();
    // Without the engine's own mutex, a connection and its statements must not be used by two
    // threads at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray file = path.toUtf8();
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Unchanging:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    int rc = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
    // SQLite normally hands out a handle even when opening fails, so the count follows the handle
    // and not rc. The close() on the failure path then lowers it again.
    if (db_) ++openConnections;
    if (rc != SQLITE_OK) {
        // The error has to be read before close(), which gives up the handle it is read from.
        captureError();
        close();
        return false;
    }
    // Crafted files must not be able to run functions through the schema.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Defensive mode refuses SQL that could damage the file itself, such as direct writes to the
    // schema table.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    // One limit for reading and writing: what the converter writes, it can
    // read back (a value or row over it is refused when it is written).
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kSourceLengthLimit);
    if (mode == Mode::ReadOnly || mode == Mode::Unchanging) {
        // A crafted source cannot make one value, statement or expression
        // big enough to exhaust memory: a record of a herd is far smaller.
        sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, 1000000);
        // These limits bind the program's own queries on the connection as well: one nested deeper
        // than this fails to prepare.
        sqlite3_limit(db_, SQLITE_LIMIT_EXPR_DEPTH, 100);
        sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, 2000);
    }
    return true;
}

bool isWriteFault(const StoreError& error)
{
    if (error.code != StoreError::Code::Engine) return false;
    // The low byte of an extended result code is its primary code. SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff gives 10, which is SQLITE_IOERR, so the variants of a fault need no cases of
    // their own.
    switch (error.nativeCode.toInt() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return true;
    default: return false;
    }
}

// The code arrives in two ways: from a single value refused at binding, which step() reports
// later, or from the engine refusing a whole row while it steps.
bool isTooBig(const StoreError& error)
{
    return error.code == StoreError::Code::Engine && (error.nativeCode.toInt() & 0xff) == SQLITE_TOOBIG;
}

// Order matters: the cipher and its legacy version are configured first, because the key is then
// set up with them. Success does not prove the key right; only probe() reads the file with it.
bool Database::setKey(const QString& key, const QString& cipher, int legacy)
{
    if (!db_) return false;
    if (!cipher.isEmpty()) {
        const QByteArray name = cipher.toUtf8();
        const int index = sqlite3mc_cipher_index(name.constData());
        // A negative index means the engine knows no scheme of that name. The setting's text goes
        // into the error's detail so that the message can quote it.
        if (index < 0 || sqlite3mc_config(db_, "cipher", index) < 0) {
            error_ = {StoreError::Code::UnknownCipher, QString(), cipher, QString()};
            return false;
        }
        if (legacy > 0) sqlite3mc_config_cipher(db_, name.constData(), "legacy", legacy);
    }
    const QByteArray bytes = key.toUtf8();
    if (sqlite3_key_v2(db_, "main", bytes.constData(), int(bytes.size())) != SQLITE_OK) {
        captureError();
        return false;
    }
    return true;
}

// Preparing the query makes the engine read the schema, which fails on a wrong key. count(*) gives
// one row even for an empty database, so any result but SQLITE_ROW is a failure.
bool Database::probe()
{
    if (!db_) return false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_ROW;
    // Taken before the finalize, since a later call on the connection may replace its error.
    if (!ok) captureError();
    sqlite3_finalize(stmt);
    return ok;
}

// Harmless when already closed. With sqlite3_close_v2 the engine keeps the connection's memory
// until its last statement is finalized, so a Statement may still be destroyed after this.
void Database::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        --openConnections;
    }
}

// Runs several statements in one text in turn, stopping at the first that fails. Rows they produce
// are dropped, as no callback is given.
bool Database::exec(const QString& sql)
{
    if (!db_) {
        fail(SQLITE_MISUSE, QStringLiteral("database is not open"));
        return false;
    }
    const QByteArray text = sql.toUtf8();
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message belongs to the engine's allocator and must go back through sqlite3_free. It
        // may be null, in which case the general text for rc stands in.
        fail(sqlite3_extended_errcode(db_), message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Views do not count. NOCASE folds ASCII letters only, so HERD finds Herd, but Ä does not find ä.
// When the query cannot be prepared the result is false and error() holds the reason.
bool Database::hasTable(const QString& name)
{
    if (!db_) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        captureError();
        return false;
    }
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(stmt, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// Call it straight after the failing engine call, before another one on this connection replaces
// the code and text. A null handle here comes from an open that could not even allocate one.
void Database::captureError()
{
    if (db_) fail(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
    else fail(SQLITE_NOMEM, QStringLiteral("out of memory"));
}

void Database::fail(int code, const QString& text)
{
    error_ = {StoreError::Code::Engine, QString::number(code), text, QString()};
}

// Failure does not throw: isValid() turns false and error() tells why. Only the first statement in
// sql is compiled, as the position of any remaining text is not asked for.
Statement::Statement(std::shared_ptr<Database> db, const QString& sql) : db_(std::move(db))
{
    if (!db_ || !db_->handle()) {
        error_ = {StoreError::Code::Engine, QString::number(SQLITE_MISUSE), QStringLiteral("database is not open"), QString()};
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_->handle(), text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) {
        db_->captureError();
        error_ = db_->error();
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

// An aliasing pointer with no owner: it points at db and keeps nothing alive.
Statement::Statement(Database& db, const QString& sql) : Statement(std::shared_ptr<Database>(std::shared_ptr<Database>(), &db), sql)
{
}

// Finalizing happens before the members are destroyed, so the statement is gone before db_ may
// release the last owner of the connection. A null statement is allowed.
Statement::~Statement() { sqlite3_finalize(stmt_); }

// Text bound without a copy stays valid through a move: the vector hands over its block pointers,
// and the blocks themselves keep their addresses.
Statement::Statement(Statement&& other) noexcept
    : db_(std::move(other.db_)), stmt_(other.stmt_), error_(std::move(other.error_)),
      lowerNames_(std::move(other.lowerNames_)), textBlocks_(std::move(other.textBlocks_)),
      textBlockSizes_(std::move(other.textBlockSizes_)), textBlock_(other.textBlock_), textUsed_(other.textUsed_)
{
    bindRefused_ = other.bindRefused_;
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The old statement goes first, while the old db_ still holds its connection.
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
        db_ = std::move(other.db_);
        error_ = std::move(other.error_);
        lowerNames_ = std::move(other.lowerNames_);
        textBlocks_ = std::move(other.textBlocks_);
        textBlockSizes_ = std::move(other.textBlockSizes_);
        textBlock_ = other.textBlock_;
        textUsed_ = other.textUsed_;
        bindRefused_ = other.bindRefused_;
    }
    return *this;
}

void Statement::bind(int index, const QString& value)
{
    if (!stmt_) return;
    if (value.isNull()) {
        noteBind(sqlite3_bind_null(stmt_, index));
        return;
    }
    const QByteArray bytes = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which end with this function.
    noteBind(sqlite3_bind_text(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
}

void Statement::bindText(int index, QStringView value)
{
    if (!stmt_) return;
    // UTF-8 takes at most three bytes per UTF-16 unit.
    const size_t need = size_t(value.size()) * 3 + 1;
    // Room is tested for the worst case, but only bytes really written are counted. Texts of
    // 10,000 ASCII letters need 30,001 bytes each and use 10,000; in a block of 65,536 the fifth
    // fails the test (40,000 + 30,001) and moves to the next block.
    while (textBlock_ < textBlocks_.size() && textUsed_ + need > textBlockSizes_[textBlock_]) {
        ++textBlock_;
        textUsed_ = 0;
    }
    if (textBlock_ == textBlocks_.size()) {
        // A text needing more than 64 KiB gets a block of its own size. Blocks are added and never
        // resized, because the engine holds pointers into those already filled.
        const size_t size = std::max<size_t>(size_t(1) << 16, need);
        textBlocks_.emplace_back(new char[size]);
        textBlockSizes_.push_back(size);
        textUsed_ = 0;
    }
    char* out = textBlocks_[textBlock_].get() + textUsed_;
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char* end = encoder.appendToBuffer(out, value);
    textUsed_ += size_t(end - out);
    noteBind(sqlite3_bind_text(stmt_, index, out, int(end - out), SQLITE_STATIC));
}

// The first refusal is kept, so that a later successful bind cannot hide it.
void Statement::noteBind(int rc)
{
    if ((rc == SQLITE_TOOBIG || rc == SQLITE_NOMEM) && bindRefused_ == SQLITE_OK) bindRefused_ = rc;
}

void Statement::bindUtf8(int index, const char* data, qsizetype size)
{
    // A null pointer would bind NULL, so an empty text is given a real, empty string.
    if (stmt_) noteBind(sqlite3_bind_text(stmt_, index, size > 0 ? data : "", int(size), SQLITE_STATIC));
}

void Statement::bindInt(int index, qint64 value)
{
    if (stmt_) noteBind(sqlite3_bind_int64(stmt_, index, value));
}

void Statement::bindNull(int index)
{
    if (stmt_) noteBind(sqlite3_bind_null(stmt_, index));
}

Statement::Step Statement::step()
{
    if (!stmt_) return Step::Error;
    // A closed database (the person cancelled) must not be touched again.
    if (!db_ || !db_->handle()) {
        error_ = {StoreError::Code::Engine, QString::number(SQLITE_MISUSE), QStringLiteral("database is closed"), QString()};
        return Step::Error;
    }
    // Tested before the engine runs, so that an insert never stores NULL in place of the refused
    // value.
    if (bindRefused_ != SQLITE_OK) {
        error_ = {StoreError::Code::Engine, QString::number(bindRefused_), QString::fromUtf8(sqlite3_errstr(bindRefused_)),
                  QString()};
        return Step::Error;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    db_->captureError();
    error_ = db_->error();
    return Step::Error;
}

// Rewinding and clearing come before the blocks are handed out again, as the engine may point into
// them until then. The blocks are kept, so a bulk insert soon stops allocating. The code
// sqlite3_reset returns only repeats a failure that step() has already reported.
void Statement::reset()
{
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bindRefused_ = SQLITE_OK;
    textBlock_ = 0;
    textUsed_ = 0;
}

int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString Statement::columnName(int column) const
{
    return stmt_ ? QString::fromUtf8(sqlite3_column_name(stmt_, column)) : QString();
}

int Statement::columnIndex(const QString& name) const
{
    if (!stmt_) return -1;
    // The names are folded once, at the first lookup, and serve every later row. Of two columns
    // with the same name the first is found.
    if (lowerNames_.isEmpty()) {
        const int n = columnCount();
        lowerNames_.reserve(n);
        for (int i = 0; i < n; ++i) lowerNames_.append(columnName(i).toLower());
    }
    return int(lowerNames_.indexOf(name.toLower()));
}

bool Statement::isNull(int column) const
{
    return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    // The type is asked before the text, because sqlite3_column_text may convert the value and
    // leave its type undefined. NULL gives a null QString, which bind() would turn back into NULL.
    if (!stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL) return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The size is asked after the text, so that it counts the converted UTF-8 bytes: the integer
    // 42 gives "42" and 2.
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArrayView Statement::utf8(int column) const
{
    if (!stmt_) return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? QByteArrayView(data, size) : QByteArrayView();
}

// NULL also reads as 0, so ask isNull() where the difference matters. Text is read by its leading
// digits: "12a" gives 12.
qint64 Statement::integer(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

// SQLite does not nest transactions. A BEGIN inside an open one fails and leaves active_ false, so
// this object's destructor does not roll back the outer transaction.
Transaction::Transaction(Database& db) : db_(db) { active_ = db_.exec(QStringLiteral("BEGIN")); }

Transaction::~Transaction()
{
    if (active_ && db_.isOpen()) db_.exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit()
{
    if (!active_) return false;
    active_ = false;
    return db_.exec(QStringLiteral("COMMIT"));
}

}  // namespace pedimora::sql
