#pragma once
// The file calls whose form differs between POSIX and Windows, for the
// output writer: taking the destination's name for good, and the
// permissions a new file gets.

#include <QString>

#include <system_error>

namespace pedimora {

// Renames from onto to, replacing a file or a link there (never writing
// through the link), and returns only once the new name is on the disk:
// POSIX renames, then syncs the folder; Windows moves with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
std::error_code durableRename(const QString& from, const QString& to);

// Gives the open file handle (a temporary file, made private) the
// permissions the file it will replace has, or, where there is none, those
// of any new file of this person. POSIX: the earlier file's mode, else 0666
// less the umask the program started with; the umask is never changed.
// Windows: nothing, the file keeps the ACL it inherited from its folder.
void setNewFilePermissions(int handle, const QString& destination);

}  // namespace pedimora
