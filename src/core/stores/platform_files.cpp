#include "stores/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "stores/windows_headers.h"

#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pedimora {

#ifdef _WIN32

std::error_code durableRename(const QString& from, const QString& to)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return std::error_code(int(::GetLastError()), std::system_category());
}

std::error_code durableRenameWithoutReplacing(const QString& from, const QString& to)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return std::error_code(int(error), std::system_category());
}

void setNewFilePermissions(int, const QString&)
{
    // Windows keeps permissions in ACLs, which a new file inherits from its
    // folder as the earlier file did; copying an ACL would need rights the
    // person may not have.
}

namespace {

// The locked byte: past any file the converter writes, so the writer's own
// handle can still read and write every byte of the file.
OVERLAPPED lockedRange()
{
    OVERLAPPED range{};
    range.Offset = 0xFFFFFFFEu;
    range.OffsetHigh = 0x7FFFFFFFu;
    return range;
}

}  // namespace

ExclusiveFileLock::Outcome ExclusiveFileLock::tryLock(const QString& path)
{
    release();
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Sharing delete too: the writer renames or removes the file while the
    // lock is held.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Outcome::Failed;
    OVERLAPPED range = lockedRange();
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const bool busy = ::GetLastError() == ERROR_LOCK_VIOLATION;
        ::CloseHandle(file);
        return busy ? Outcome::Busy : Outcome::Failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return Outcome::Locked;
}

void ExclusiveFileLock::release()
{
    if (handle_ == kNone) return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED range = lockedRange();
    ::UnlockFileEx(file, 0, 1, 0, &range);
    ::CloseHandle(file);
    handle_ = kNone;
}

#else

namespace {

// umask(2) can only be read by setting it, which would race with files other
// threads create meanwhile: read it once while the program starts, before
// any thread runs.
const mode_t startUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The new name lives in the folder: sync it, or a power cut may lose it.
// The name is taken by now, so a folder that cannot be synced (some file
// systems refuse it) does not make the rename a failure.
void syncFolderOf(const QString& path)
{
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

std::error_code durableRename(const QString& from, const QString& to)
{
    // rename(2) replaces a link at the destination, never its target.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return std::error_code(errno, std::generic_category());
    syncFolderOf(to);
    return {};
}

std::error_code durableRenameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        syncFolderOf(to);
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) return std::error_code(errno, std::generic_category());
#endif
    // A second name that fails when the name is taken, then the first goes.
    if (::link(source.constData(), target.constData()) != 0) return std::error_code(errno, std::generic_category());
    ::unlink(source.constData());
    syncFolderOf(to);
    return {};
}

void setNewFilePermissions(int handle, const QString& destination)
{
    struct stat earlier {};
    const bool replacesFile =
        ::lstat(QFile::encodeName(destination).constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    // Permission bits only: never set-user-ID or the like from a file this
    // person may not own.
    const mode_t mode = replacesFile ? (earlier.st_mode & 0777) : (0666 & ~startUmask);
    // A file system without POSIX modes refuses this; the file then has the
    // mode such file systems give every file.
    ::fchmod(handle, mode);
}

ExclusiveFileLock::Outcome ExclusiveFileLock::tryLock(const QString& path)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? Outcome::Busy : Outcome::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Outcome::Busy : Outcome::Failed;
    }
    // Whoever removes a partial file holds its lock while it does: a lock
    // taken after that names a file that is gone.
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) != 0 || ::lstat(name.constData(), &named) != 0 || locked.st_dev != named.st_dev
        || locked.st_ino != named.st_ino) {
        ::close(fd);
        return Outcome::Busy;
    }
    handle_ = fd;
    return Outcome::Locked;
}

void ExclusiveFileLock::release()
{
    if (handle_ == kNone) return;
    // Closing the last handle of the open file releases the flock.
    ::close(int(handle_));
    handle_ = kNone;
}

#endif

}  // namespace pedimora
