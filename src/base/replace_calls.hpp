// The system calls that replace a file safely: a temporary created beside
// it, flushed to disk, given its permission bits and renamed over it, under
// an advisory lock; and the removal of that temporary when a signal ends the
// process. Each call is repeated at once while it fails with EINTR.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/file_descriptor.hpp"

namespace multisum::os {

// Moves the offset of FD back to its start; false when it cannot seek.
bool Rewind(int fd);

// The path that PATH resolves to through every symbolic link, or none when
// it cannot be resolved (PATH does not exist, a loop).
std::optional<std::string> ResolvedPath(const std::string& path);

// Opens the directory at PATH for a lock and for the calls below that take
// a directory; not open when that fails.
FileDescriptor OpenDirectoryForCalls(const std::string& path);

// Waits for the exclusive advisory lock of the file open at FD; held until
// the descriptor closes. False when it cannot be taken.
bool LockExclusive(int fd);

// Creates NAME in the directory open at DIRECTORY for writing, close-on-exec,
// failing when anything of that name exists; the bits are 0600 until the
// caller sets its own. Not open when that fails.
FileDescriptor CreateExclusiveAt(int directory, const std::string& name);

// Flushes the data and the metadata of the file open at FD to the disk.
bool SyncFile(int fd);

// Gives the file open at FD the permission bits MODE.
bool ChangeMode(int fd, mode_t mode);

// The permission bits a new file gets under the process's umask.
mode_t NewFileMode();

// Renames FROM over TO, both entries of the directory open at DIRECTORY.
bool RenameAt(int directory, const std::string& from, const std::string& to);

// Removes the entry NAME of the directory open at DIRECTORY.
bool RemoveAt(int directory, const std::string& name);

// While a path is registered, SIGINT, SIGTERM and SIGHUP remove the file it
// names and then end the process by the same signal, as they would have
// without the handler. One path at a time; PATH must be absolute or
// relative to a working directory that does not change meanwhile.
void RemoveOnSignal(const std::string& path);
// Restores the handling of those signals as it was before RemoveOnSignal.
void StopRemovingOnSignal();

}  // namespace multisum::os
