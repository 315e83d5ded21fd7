#pragma once
// The file calls whose form differs between POSIX and Windows, for the
// output writer: taking the destination's name for good, the permissions a
// new file gets, and the lock that marks a partial file as a live run's.

#include <QString>

#include <cstdint>
#include <system_error>

namespace pedimora {

// Renames from onto to, replacing a file or a link there (never writing
// through the link), and returns only once the new name is on the disk:
// POSIX renames, then syncs the folder; Windows moves with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
std::error_code durableRename(const QString& from, const QString& to);
// The same, but only onto a name that nothing holds yet (no file, folder or
// link): std::errc::file_exists when one does, and nothing is replaced.
// Linux: renameat2 with RENAME_NOREPLACE, or link and unlink on a file
// system without it; other POSIX systems: link and unlink; Windows:
// MoveFileEx without MOVEFILE_REPLACE_EXISTING.
std::error_code durableRenameWithoutReplacing(const QString& from, const QString& to);

// Gives the open file handle (a temporary file, made private) the
// permissions the file it will replace has, or, where there is none, those
// of any new file of this person. POSIX: the earlier file's mode, else 0666
// less the umask the program started with; the umask is never changed.
// Windows: nothing, the file keeps the ACL it inherited from its folder.
void setNewFilePermissions(int handle, const QString& destination);

// An exclusive lock on a file, held through a handle of its own until
// release() or destruction; the file's other handles (the writer's, the
// database engine's) are not affected. POSIX: flock(LOCK_EX | LOCK_NB),
// which is separate from the engine's fcntl locks. Windows: LockFileEx with
// LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY on one byte far past
// any data, since a Windows lock also blocks the bytes it covers, on a
// handle that shares read, write and delete.
class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock() { release(); }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    enum class Outcome {
        Locked,
        // Another handle holds the lock, or (POSIX) path no longer names the
        // file locked, because it was removed meanwhile.
        Busy,
        // The file cannot be opened, or its file system takes no locks.
        Failed,
    };
    // Opens path and locks it without waiting.
    Outcome tryLock(const QString& path);
    bool isHeld() const { return handle_ != kNone; }
    void release();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

}  // namespace pedimora
