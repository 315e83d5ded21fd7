#include "stores/output_file.h"

#include "stores/partial_files.h"
#include "stores/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pedimora {

namespace {

std::atomic<OutputFileSystem*> installedFileSystem{nullptr};

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

std::error_code OutputFileSystem::write(QFile& file, const QByteArray& bytes, bool* failed)
{
    // QFile's own text of a failed write may be "Unknown error"; the
    // system's code says what happened.
    errno = 0;
    *failed = file.write(bytes) != bytes.size();
    if (*failed && errno != 0) return std::error_code(errno, std::generic_category());
    return {};
}

std::error_code OutputFileSystem::rename(const QString& from, const QString& to)
{
    return durableRename(from, to);
}

std::error_code OutputFileSystem::renameWithoutReplacing(const QString& from, const QString& to)
{
    return durableRenameWithoutReplacing(from, to);
}

void OutputFileSystem::set(OutputFileSystem* fileSystem)
{
    installedFileSystem = fileSystem;
}

OutputFileSystem& OutputFileSystem::current()
{
    static OutputFileSystem real;
    OutputFileSystem* installed = installedFileSystem.load();
    return installed ? *installed : real;
}

OutputFile::OutputFile(const QString& destination) : destination_(destination) {}

OutputFile::~OutputFile()
{
    if (!committed_) discard();
}

bool OutputFile::failWithErrno(const QFileDevice& file)
{
    const int code = errno;
    return fail(code, code != 0 ? errnoText(code) : file.errorString());
}

bool OutputFile::fail(int code, const QString& message)
{
    error_ = {StoreError::Code::FileWrite, code ? QString::number(code) : QString(), message, destination_};
    return false;
}

bool OutputFile::open(Kind kind)
{
    discard();
    committed_ = false;
    error_ = {};
    removeStalePartialFiles(destination_);
    // The name says what the file is, should a killed run leave it behind.
    std::unique_ptr<QTemporaryFile> file;
    for (int attempt = 1;; ++attempt) {
        file = std::make_unique<QTemporaryFile>(partialFileTemplate(destination_));
        file->setAutoRemove(false);
        errno = 0;
        if (!file->open()) return failWithErrno(*file);
        // Busy: another run took the new file for a stale one before this
        // lock; a file system without locks leaves it unlocked, and then no
        // run can take it for stale either.
        if (lock_.tryLock(file->fileName()) != ExclusiveFileLock::Outcome::Busy) break;
        file->remove();
        if (attempt == 3) return fail(0, QStringLiteral("the new file was removed by another run while it was made"));
    }
    temporaryPath_ = file->fileName();
    // A temporary file is made private (0600); the new file gets the
    // permissions of the file it replaces, or of any new file.
    setNewFilePermissions(file->handle(), destination_);
    if (kind == Kind::Database) file->close();
    else file_ = std::move(file);
    return true;
}

bool OutputFile::write(const QByteArray& bytes)
{
    if (!file_) return fail(0, QStringLiteral("the file is not open"));
    bool failed = false;
    errno = 0;
    if (const std::error_code ec = OutputFileSystem::current().write(*file_, bytes, &failed); ec)
        return fail(ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    if (failed) return failWithErrno(*file_);
    return true;
}

void OutputFile::startWriteback()
{
#ifdef Q_OS_LINUX
    if (temporaryPath_.isEmpty()) return;
    const int fd = ::open(QFile::encodeName(temporaryPath_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#endif
}

bool OutputFile::syncPath(const QString& path)
{
    // A database is built without syncs of its own (it is thrown away if
    // the run fails); it reaches the disk once, before it takes the
    // destination's name.
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadWrite)) return failWithErrno(file);
#ifdef Q_OS_WIN
    const int synced = ::_commit(file.handle());
#else
    const int synced = ::fsync(file.handle());
#endif
    if (synced != 0) return fail(errno, errnoText(errno));
    return true;
}

bool OutputFile::finishWriting()
{
    if (temporaryPath_.isEmpty()) return fail(0, QStringLiteral("the file is not open"));
    if (!file_) return syncPath(temporaryPath_);
    errno = 0;
    if (!file_->flush()) return failWithErrno(*file_);
    // On the disk before it takes the destination's name, so a crash
    // cannot leave an empty file where the earlier one was.
#ifdef Q_OS_WIN
    const int synced = ::_commit(file_->handle());
#else
    const int synced = ::fsync(file_->handle());
#endif
    if (synced != 0) return fail(errno, errnoText(errno));
    errno = 0;
    file_->close();
    if (file_->error() != QFileDevice::NoError) return failWithErrno(*file_);
    file_.reset();
    return true;
}

void OutputFile::markCommitted(const QString& name)
{
    destination_ = name;
    committed_ = true;
    temporaryPath_.clear();
    lock_.release();
}

bool OutputFile::commit()
{
    if (!finishWriting()) return false;
    if (const std::error_code ec = OutputFileSystem::current().rename(temporaryPath_, destination_); ec)
        return fail(ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    markCommitted(destination_);
    return true;
}

bool OutputFile::commitWithoutReplacing(const std::function<QString(int)>& nameFor)
{
    if (!finishWriting()) return false;
    for (int attempt = 0;; ++attempt) {
        const QString name = nameFor(attempt);
        if (name.isEmpty()) return fail(EEXIST, errnoText(EEXIST));
        const std::error_code ec = OutputFileSystem::current().renameWithoutReplacing(temporaryPath_, name);
        if (!ec) {
            markCommitted(name);
            return true;
        }
        if (ec != std::errc::file_exists) return fail(ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    }
}

void OutputFile::discard()
{
    if (file_) {
        file_->close();
        file_.reset();
    }
    if (!temporaryPath_.isEmpty() && !committed_) QFile::remove(temporaryPath_);
    temporaryPath_.clear();
    lock_.release();
}

bool OutputFile::writeWhole(const QByteArray& bytes)
{
    return open() && write(bytes) && commit();
}

bool isSameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
    return !ec && same;
}

}  // namespace pedimora
