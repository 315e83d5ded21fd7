#include "stores/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

void setNewFilePermissions(int, const QString&)
{
    // Windows keeps permissions in ACLs, which a new file inherits from its
    // folder as the earlier file did; copying an ACL would need rights the
    // person may not have.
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

}  // namespace

std::error_code durableRename(const QString& from, const QString& to)
{
    // rename(2) replaces a link at the destination, never its target.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return std::error_code(errno, std::generic_category());
    // The new name lives in the folder: sync it, or a power cut may lose it.
    // The name is taken by now, so a folder that cannot be synced (some file
    // systems refuse it) does not make the rename a failure.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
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

#endif

}  // namespace pedimora
