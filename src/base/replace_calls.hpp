// The system calls that replace a file safely: a temporary created beside
// it, flushed to disk, given its permission bits and renamed over it, under
// an advisory lock; and the removal of that temporary when a signal ends the
// process. Each call is repeated at once while it fails with EINTR.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "base/file_descriptor.hpp"

namespace multisum::os {

// Moves the offset of FD back to its start; false when it cannot seek.
bool Rewind(int fd);

// Waits for the exclusive advisory lock of the file open at FD; held until
// the descriptor closes. Once it has waited about a second, calls TELL, when
// given, and waits on. False when it cannot be taken.
bool LockExclusive(int fd, const std::function<void()>& tell = {});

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

// Renames FROM to TO as RenameAt does, but fails with EEXIST, replacing
// nothing, when TO exists: at once where the file system can, else as a
// second name made first and the first one removed after.
bool RenameWithoutReplacing(int directory, const std::string& from, const std::string& to);

// Flushes the entries of the directory open at DIRECTORY (for calls only)
// to the disk: through a descriptor of its own where it may be read, else
// by flushing the whole file system that FILE, open there, lives on.
bool SyncDirectory(int directory, int file);

// Removes the entry NAME of the directory open at DIRECTORY.
bool RemoveAt(int directory, const std::string& name);

// While an entry is registered, SIGINT, SIGTERM and SIGHUP remove the entry
// NAME of the directory open at DIRECTORY and then end the process by the
// same signal, as they would have without the handler. One entry at a
// time; DIRECTORY stays open while it is registered.
void RemoveOnSignal(int directory, const std::string& name);
// Restores the handling of those signals as it was before RemoveOnSignal.
void StopRemovingOnSignal();

}  // namespace multisum::os
