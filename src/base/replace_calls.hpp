// The system calls that replace a file safely: a temporary created beside
// it, flushed to disk, given its permission bits and renamed over it, under
// an advisory lock; and the removal of that temporary when a signal ends the
// process. Each call is repeated at once while it fails with EINTR.
#pragma once

#include <signal.h>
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

// Opens the entry NAME of the directory open at DIRECTORY for reading,
// close-on-exec, without following a final symbolic link and only when it
// is a regular file. Not open when that fails (errno ENOENT where there is
// no such entry).
FileDescriptor OpenRegularAt(int directory, const std::string& name);

// Creates a file without a name in the directory open at DIRECTORY, for
// writing, close-on-exec, 0600: nothing of it is left when the process
// ends, whatever ends it, unless it is given a name (LinkUnnamedAt). Not
// open where the file system or the system has no such file.
FileDescriptor CreateUnnamedAt(int directory);

// Whether the unnamed file open at FD can be given a name: where the
// process may not link it by its descriptor alone, the system's record of
// its descriptors must be there.
bool CanLinkUnnamed(int fd);

// Gives the unnamed file open at FD the name NAME in the directory open at
// DIRECTORY; fails with EEXIST, replacing nothing, when NAME exists.
bool LinkUnnamedAt(int fd, int directory, const std::string& name);

// Flushes the data and the metadata of the file open at FD to the disk.
bool SyncFile(int fd);

// Gives the file open at FD the permission bits MODE.
bool ChangeMode(int fd, mode_t mode);

// Gives the file open at FD the owner USER and the group GROUP; -1 for
// either leaves it as it is.
bool ChangeOwner(int fd, uid_t user, gid_t group);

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

// Whether the entry NAME of the directory open at DIRECTORY is a regular
// file of the process's effective user, not through a link.
bool IsOwnRegularFileAt(int directory, const std::string& name);

// The ending signals: those whose default ends the process, short of
// SIGKILL and of those the program's own faults raise (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
// SIGVTALRM, SIGPROF).
//
// While an entry is registered, an ending signal that the run does not
// ignore removes it (and every other entry registered) and then ends the
// process by the same signal, as it would have without the handler.
// Several entries may be registered at once, each by its own owner: the
// temporaries of a list, of its state and of the lists written beside a
// run. Returns the registration, to be given back to StopRemovingOnSignal;
// -1 when NAME is longer than an entry may be or every place is taken.
// DIRECTORY stays open while it is registered. Registrations are made and
// given back on one thread.
int RemoveOnSignal(int directory, const std::string& name);
// Ends the registration REGISTRATION (-1: none); once none is left, the
// handling of those signals is as it was before the first.
void StopRemovingOnSignal(int registration);

// While one lives, the threads that the calling thread starts block the
// ending signals, so that one sent to the process reaches the threads that
// began without them: the one that holds them back (HoldEndingSignals) is
// then the one it waits on. A thread that writes lets in, while it writes,
// the two that its own write raises on it (WriteSignalsLetIn).
class OutsideSignalsSpared {
 public:
  OutsideSignalsSpared();
  ~OutsideSignalsSpared();
  OutsideSignalsSpared(const OutsideSignalsSpared&) = delete;
  OutsideSignalsSpared& operator=(const OutsideSignalsSpared&) = delete;

 private:
  sigset_t previous_;
};

// While one lives, the calling thread, started under OutsideSignalsSpared,
// takes SIGPIPE and SIGXFSZ, which a write of its own to a closed pipe or
// past the limit on a file's size raises on it, so that the write ends the
// run as it would on the first thread. Outside, one of them sent to the
// process (kill -PIPE) waits on the first thread with the others.
class WriteSignalsLetIn {
 public:
  WriteSignalsLetIn();
  ~WriteSignalsLetIn();
  WriteSignalsLetIn(const WriteSignalsLetIn&) = delete;
  WriteSignalsLetIn& operator=(const WriteSignalsLetIn&) = delete;

 private:
  sigset_t previous_;
};

// Holds back the ending signals on the calling thread, the only one of the
// process by then, so that one that comes waits: what it would end is
// decided before it can act. True when this call began to hold them;
// holding them again changes nothing.
bool HoldEndingSignals();
// Whether an ending signal that the run does not ignore waits, held.
bool EndingSignalHeld();
// Lets them through again: one that waits acts at once.
void ReleaseEndingSignals();

}  // namespace multisum::os
