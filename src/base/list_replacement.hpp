// The owner of a checksum list being replaced: the list found once, by the
// program itself, opened once and locked, and the new list written to a
// temporary file beside it that is renamed over the very file that was
// read, only when it is complete and on the disk and that file is as it
// was read, so that the old list stays whole until then.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_descriptor.hpp"
#include "base/file_place.hpp"

namespace multisum::os {

class ListReplacement {
 public:
  // NOTICE, when given, takes the line that tells of a long wait for the
  // lock.
  explicit ListReplacement(std::function<void(const std::string&)> notice = {})
      : notice_(std::move(notice)) {}
  ListReplacement(const ListReplacement&) = delete;
  ListReplacement& operator=(const ListReplacement&) = delete;
  // Removes the temporary unless it was renamed into place.
  ~ListReplacement();

  // Finds where LIST lives (through its symbolic links, which stay: the
  // file they lead to is replaced, or created where a dangling one
  // points), refuses anything but a regular file there, opens it, waits
  // for its lock so that one replacement of a list runs at a time, and
  // removes temporaries that an update killed before its end left there.
  // False, with Error(), when it cannot be found, opened or locked, or is
  // no regular file. LOCKED: the caller holds the lock of the list this
  // file goes with (a file kept beside it) and none is taken.
  bool Prepare(const std::string& list_name, bool locked = false);

  // The path of the file to be replaced, where its links lead, with no
  // link left in it; after Prepare.
  const std::string& ReplacedPath() const { return place_.path; }

  // The directory the file lives in, open for calls, and the file's entry
  // there; after Prepare.
  int Directory() const { return place_.directory.Get(); }
  const std::string& Entry() const { return place_.entry; }

  // The list as Prepare opened it, at its start; -1 when there was none.
  int ListDescriptor() const { return list_fd_.Get(); }

  // The temporary as Create made it; -1 before.
  int TemporaryDescriptor() const { return temporary_fd_.Get(); }

  // Creates the temporary beside the list: a file without a name, which
  // nothing that ends the run leaves behind; where the file system has no
  // such file, one named ".LIST.multisum-XXXXXX" after the file it
  // replaces (LIST cut short where the name would be too long), which an
  // ending signal removes (os::RemoveOnSignal). False, with Error(), when
  // it cannot be created.
  bool Create();

  // Adds BYTES to the new list; false, with Error(), once a write failed.
  bool Write(std::string_view bytes);

  // Writes what is held, flushes the file to the disk with the owner, the
  // group and the permission bits of the old list as far as the user may
  // give them (those of a new file when there was none; never setuid or
  // setgid for an owner or group other than the old list's), and
  // renames it over the list, provided the list is still the file that was
  // read, unchanged (or, when there was none, still none), then flushes the
  // directory. False, with Error(), when any of it fails: the list is then
  // as it was, or as another writer left it. The ending signals are held
  // from before the rename; once the list is in place they stay held until
  // the process ends, so that a run that put its list in place ends as one
  // that did. Finish, Place and Settle in turn.
  bool Commit();

  // Commit in its three steps, for a file that goes into place together
  // with another (PlaceTogether). Finish writes what is held, gives the
  // temporary its owners and bits and flushes it to the disk; Place holds
  // the ending signals and renames it over the file, provided that is
  // unchanged; Settle flushes the directory, after which a crash leaves
  // the new file.
  bool Finish();
  bool Place();
  void Settle();

  // Which of two replacements PlaceTogether could not put in place.
  enum class Unplaced { kNone, kFirst, kSecond };
  // Places FIRST and then SECOND, both finished, with nothing between
  // their two renames: both files are checked and both temporaries named
  // first, the ending signals held. When FIRST fails neither is placed; when SECOND fails FIRST is
  // placed all the same. The one that failed has its Error().
  static Unplaced PlaceTogether(ListReplacement& first, ListReplacement& second);

  // Whether an ending signal came while the list was put in place, and was
  // held: the run then tells that it finished all the same.
  bool SignalHeld() const { return signal_held_; }

  // The reason of the last failure, "NAME: reason".
  const std::string& Error() const { return error_; }

 private:
  enum class Found { kFound, kFailed, kChanged };
  Found Find(const std::string& list_name);
  bool Fail(const std::string& name);
  bool Refuse(std::string_view reason);
  bool FlushHeld();
  bool NameTemporary();
  bool Unchanged();
  bool Rename();
  bool Fell(bool began_holding);
  void Placed();
  bool MakeList();
  void Discard();
  bool Ready();
  mode_t KeepOwners();
  std::string NewTemporaryName() const;
  void RemoveStaleTemporaries();
  bool Register(const std::string& name);
  void Unregister();

  std::function<void(const std::string&)> notice_;
  std::string shown_name_;  // the list as the command line named it
  os::FilePlace place_;     // where the list lives
  os::FileDescriptor list_fd_;
  struct stat list_status_ {};  // of the list as it was read
  // The temporary's entry; empty while it has none (an unnamed temporary,
  // or none at all).
  std::string temporary_;
  os::FileDescriptor temporary_fd_;
  int registration_ = -1;  // of the named temporary, with os::RemoveOnSignal
  unsigned mode_ = 0;
  std::string held_;
  std::string error_;
  bool signal_held_ = false;
};

}  // namespace multisum::os
