// The owner of a checksum list being replaced: the new list goes to a
// temporary file beside the old one and is renamed over it only when it is
// complete and on the disk, so that the old list stays whole until then.
#pragma once

#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"

namespace multisum::audit {

class ListReplacement {
 public:
  ListReplacement() = default;
  ListReplacement(const ListReplacement&) = delete;
  ListReplacement& operator=(const ListReplacement&) = delete;
  // Removes the temporary unless it was renamed into place.
  ~ListReplacement();

  // Finds where LIST lives (through symbolic links: the link stays, the
  // file it leads to is replaced), waits for the lock of that directory so
  // that one replacement of a list runs at a time, and removes temporaries
  // that an update killed before its end left there. False, with Error(),
  // when the directory cannot be reached or locked.
  // LOCKED: the caller holds that lock already, through the replacement of
  // another file in the same directory, and it is not taken again.
  bool Prepare(const std::string& list_name, bool locked = false);

  // The path of the file to be replaced, where its links lead; after
  // Prepare.
  std::string ReplacedPath() const { return directory_ + "/" + file_name_; }

  // Creates the temporary, named ".LIST.multisum-XXXXXX" after the file it
  // replaces, and removes it again if SIGINT, SIGTERM or SIGHUP ends the
  // run. False, with Error(), when it cannot be created.
  bool Create();

  // Adds BYTES to the new list; false, with Error(), once a write failed.
  bool Write(std::string_view bytes);

  // Writes what is held, flushes the file to the disk with the permission
  // bits of the old list (those of a new file when there was none), renames
  // it over the list and flushes the directory. False, with Error(), when
  // any of it fails: the old list is then untouched.
  bool Commit();

  // The reason of the last failure, "NAME: reason".
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& name);
  bool FlushHeld();
  void RemoveStaleTemporaries();

  std::string directory_;   // where the list lives, absolute
  std::string file_name_;   // the list's entry in it
  std::string shown_name_;  // the list as the command line named it
  std::string temporary_;   // the temporary's entry; empty when there is none
  os::FileDescriptor directory_fd_;
  os::FileDescriptor temporary_fd_;
  unsigned mode_ = 0;
  std::string held_;
  std::string error_;
};

}  // namespace multisum::audit
