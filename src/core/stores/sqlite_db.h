#pragma once
// A small RAII layer over the sqlite3 C API of the cipher-capable engine.

#include "stores/store_error.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pedimora::sql {

// The longest text, blob or row a database may hand over or take (64 MB),
// reading a source and writing a new file alike.
inline constexpr int kSourceLengthLimit = 64 * 1024 * 1024;
// True when error is the engine's refusal of a value or row over that limit.
bool isTooBig(const StoreError& error);

// True for a failure of the file or the engine (disk full, I/O, no memory,
// read-only, locked, damaged), not of the one row.
bool isWriteFault(const StoreError& error);

// An SQL identifier in double quotes, any double quote in it doubled.
QString quoteIdentifier(const QString& name);

class Database {
public:
    enum class Mode {
        ReadOnly,
        // Read-only, the file taken as unchanging while it is open: no lock,
        // and no journal or -shm file is made beside it (for a source with no
        // journal or write-ahead log beside it).
        Unchanging,
        ReadWrite,
        Create,
    };

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (never creates, unless mode is Create) the file at path. A
    // read-only connection reads a source: its values are limited in size.
    bool open(const QString& path, Mode mode);
    // Sets the key for the main database before its first read. cipher is
    // a scheme name of the engine ("sqlcipher", "chacha20", ...) or empty
    // for the engine's default; legacy selects a SQLCipher version (1-4).
    bool setKey(const QString& key, const QString& cipher = QString(), int legacy = 0);
    // True when the file reads as a database with this connection's key:
    // a wrong key or a file that is no database fails here, not at open.
    bool probe();
    void close();
    bool isOpen() const { return db_ != nullptr; }

    bool exec(const QString& sql);
    // The last failure: Code::Engine with the engine's extended result code
    // and text (Code::UnknownCipher from setKey).
    const StoreError& error() const { return error_; }
    // The engine's extended result code of the last failure.
    int errorCode() const { return error_.nativeCode.toInt(); }
    sqlite3* handle() const { return db_; }
    // Connections open in this process, so that tests can see that a run
    // closed its own.
    static int openCount();
    bool hasTable(const QString& name);

private:
    friend class Statement;
    void captureError();
    void fail(int code, const QString& text);
    sqlite3* db_ = nullptr;
    StoreError error_;
};

// A prepared statement. Holds its database alive, unless made from a plain
// reference.
class Statement {
public:
    enum class Step { Row, Done, Error };

    Statement() = default;
    Statement(std::shared_ptr<Database> db, const QString& sql);
    // For a database that outlives the statement (held by the caller).
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    const StoreError& error() const { return error_; }

    // Parameters count from 1. A null QString binds NULL.
    void bind(int index, const QString& value);
    void bindInt(int index, qint64 value);
    void bindNull(int index);
    // Always binds text (an empty or null view binds the empty text). The
    // UTF-8 bytes stay in the statement until its next reset, so a bulk
    // insert makes no copy per value.
    void bindText(int index, QStringView value);
    // Binds UTF-8 text that the caller keeps alive until the next reset.
    void bindUtf8(int index, const char* data, qsizetype size);
    Step step();
    void reset();  // also clears the bindings

    int columnCount() const;
    QString columnName(int column) const;
    // Index of a column by name, letter case ignored; -1 when absent.
    int columnIndex(const QString& name) const;
    bool isNull(int column) const;
    QString text(int column) const;
    // The text's UTF-8 bytes as the engine holds them, valid until the next
    // step or reset; empty for NULL.
    QByteArrayView utf8(int column) const;
    qint64 integer(int column) const;

    const std::shared_ptr<Database>& database() const { return db_; }

private:
    // Keeps the first bind refused for its size until the next reset: the
    // engine leaves such a value NULL (a text over the length limit), and
    // the step must not store the row without it.
    void noteBind(int rc);

    std::shared_ptr<Database> db_;
    sqlite3_stmt* stmt_ = nullptr;
    StoreError error_;
    int bindRefused_ = 0;
    mutable QStringList lowerNames_;
    // Blocks that hold bindText's bytes until the next reset.
    std::vector<std::unique_ptr<char[]>> textBlocks_;
    std::vector<size_t> textBlockSizes_;
    size_t textBlock_ = 0;
    size_t textUsed_ = 0;
};

// One transaction, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    bool commit();
    bool isActive() const { return active_; }

private:
    Database& db_;
    bool active_ = false;
};

}  // namespace pedimora::sql
