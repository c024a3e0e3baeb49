// The place of a file that is to be replaced, found by the program itself:
// its path followed one element at a time from descriptors, every symbolic
// link on the way read and followed by this code, so that the directory and
// the entry found are the ones every later call uses, whatever the names
// meanwhile lead to. A path of any length is followed so.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/file_descriptor.hpp"

namespace multisum::os {

struct FilePlace {
  // The directory that holds the entry, open for the calls that take a
  // directory only (O_PATH where the system has it), so that it needs no
  // permission to be read.
  FileDescriptor directory;
  std::string entry;  // the final entry's name; never a symbolic link
  // The path of the entry as walked, from the root, with no link left in it
  // and no "." or ".." (relative only where the working directory's path
  // cannot be told): a name for files kept beside it and their messages.
  std::string path;
  bool exists = false;
  struct stat status {};  // of the entry itself, when it exists
};

// Why a place was not found.
enum class PlaceFailure {
  kNone,
  kSystem,         // a call failed; errno tells why
  // A symbolic link in a sticky directory that everyone may write, owned
  // neither by the directory's owner nor by the user the process runs as:
  // another user may have planted it there to steer the write.
  kPlantedLink,
};

// Finds where PATH leads: each symbolic link on the way, the last included,
// is followed (at most 40 in all), unless it is a planted link (above),
// whatever the system's own rule for such links says. A final element that
// does not exist, as where a dangling link points, is a place where the
// file does not exist yet; any other missing element fails with ENOENT.
// A path that ends in "/", ".", or ".." ends in a directory.
PlaceFailure FindFilePlace(const std::string& path, FilePlace& place);

// Opens PLACE's entry for reading without following a link and without
// waiting (so that a FIFO or a device swapped in since it was found neither
// blocks nor acts), and confirms that it is the regular file found there.
// Not open, with errno EAGAIN, when the entry has changed since; with the
// system's errno when it does not open.
FileDescriptor OpenPlacedFile(const FilePlace& place);

// Whether PLACE's entry is still the file open at FD, with the size and
// modification time STATUS recorded: no other name put there, no byte
// written to it since.
bool PlaceHoldsUnchanged(const FilePlace& place, int fd, const struct stat& status);

}  // namespace multisum::os
