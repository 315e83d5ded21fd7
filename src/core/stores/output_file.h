#pragma once
// The one way a conversion makes a new file: it is built under a temporary
// name in the destination's folder and renamed onto the destination only
// when it is complete (or when the person keeps an incomplete file). Until
// then an earlier file of that name stays as it was, whatever ends the run;
// a destination that is a symbolic link is replaced as a link, its target
// never written.

#include "stores/platform_files.h"
#include "stores/store_error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <system_error>

class QFile;
class QFileDevice;

namespace pedimora {

// The two steps of an OutputFile that put bytes on the disk: writing and the
// rename onto the destination. The real file system unless another is set
// (a test sets one that fails as a full disk would).
class OutputFileSystem {
public:
    virtual ~OutputFileSystem() = default;
    // Writes bytes to file; the error of a failure (empty: see the file's
    // errorString()) or none.
    virtual std::error_code write(QFile& file, const QByteArray& bytes, bool* failed);
    virtual std::error_code rename(const QString& from, const QString& to);
    virtual std::error_code renameWithoutReplacing(const QString& from, const QString& to);

    // The file system every OutputFile goes through; null restores the real one.
    static void set(OutputFileSystem* fileSystem);
    static OutputFileSystem& current();
};

class OutputFile {
public:
    enum class Kind {
        Stream,    // written through write()
        Database,  // an empty file at temporaryPath() that the caller opens and fills
    };

    explicit OutputFile(const QString& destination);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file (".NAME.pedimora-partial-XXXXXX" beside the
    // destination, see stores/partial_files.h), locked until it is renamed
    // or removed, after removing the partial files of the destination that
    // no live run holds. False with error() when the folder cannot take it.
    bool open(Kind kind = Kind::Stream);
    bool isOpen() const { return !temporaryPath_.isEmpty(); }
    const QString& destination() const { return destination_; }
    const QString& temporaryPath() const { return temporaryPath_; }

    bool write(const QByteArray& bytes);
    // Asks the system to start writing to the disk what the temporary file
    // holds so far, without waiting: the sync before the rename then has
    // little left to do. Where the system has no such request, nothing.
    void startWriteback();
    // Flushes, syncs and renames the temporary file onto the destination.
    // A database's connection must be closed first.
    bool commit();
    // The same without replacing anything: the file takes the first of
    // nameFor(0), nameFor(1), ... (an empty name ends the list) that no file,
    // folder or link holds yet, and destination() then names it. False with
    // error() when none was free or the rename failed.
    bool commitWithoutReplacing(const std::function<QString(int)>& nameFor);
    // Removes the temporary file; the destination is not touched.
    void discard();
    bool isCommitted() const { return committed_; }

    // Code::FileWrite, with errno (when known), the system's text and the
    // destination.
    const StoreError& error() const { return error_; }

    // Opens, writes and commits a whole small file (the error report) in one go.
    bool writeWhole(const QByteArray& bytes);

private:
    bool syncPath(const QString& path);
    // Flushes, syncs and closes the temporary file: ready to be renamed.
    bool finishWriting();
    void markCommitted(const QString& name);
    bool fail(int code, const QString& message);
    // A failure of file: the system's code and text when errno holds one
    // (cleared before the call), else the file's own text.
    bool failWithErrno(const QFileDevice& file);

    QString destination_;
    QString temporaryPath_;
    std::unique_ptr<QFile> file_;
    // Says to later runs that this run still builds temporaryPath_.
    ExclusiveFileLock lock_;
    bool committed_ = false;
    StoreError error_;
};

// True when a and b are the same file (device and inode, through any path
// or link); false when either does not exist.
bool isSameFile(const QString& a, const QString& b);

}  // namespace pedimora
