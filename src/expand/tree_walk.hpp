// Every file below a directory, at any depth, one name at a time in byte
// order: the walk that expands a directory into its files when the run asks
// for recursion, so that digesting starts while it goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.hpp"
#include "expand/exclude.hpp"
#include "expand/name_observer.hpp"

namespace multisum::expand {

// A directory a walk could not open or list whole, named as the walk names
// it ("." for the working directory), with the prefix its files would have
// had among the names, and why.
struct UnreadableDirectory {
  std::string name;
  std::string prefix;
  int error = 0;
};

// Yields every regular file below the directory named DIRECTORY (a symbolic
// link in its last element is followed), and every symbolic link there that
// leads to a regular file. Each name is DIRECTORY cleaned as a name found
// through a pattern, "/", and the path below it ("." gives "a/b", "dir/"
// gives "dir/a"). FIFOs, sockets, devices and dangling links are passed
// over; symbolic links to directories are not entered, nor is a directory
// that is already on the path being walked (a bind mount of one of its
// parents); a directory that cannot be opened or listed gives nothing,
// and is told of in Unreadable().
// Hidden entries count like any other. An entry that EXCLUDES (when given)
// passes over gets no name and is not entered; DIRECTORY itself is walked
// whatever they say.
//
// The names come in byte order of the whole names: each directory is listed
// whole and its entries taken in the order where a directory counts as its
// name followed by "/" ("a.b", then "a/x", then "a0"), entering each
// directory where it falls. So the walk holds the entries still to take of
// each directory on the way down, never the tree. It is iterative, whatever
// the depth, and keeps the descriptors of the last few directories of that
// way only; names longer than the system takes for a path are found and
// reached all the same.
class TreeWalk {
 public:
  // Nothing is read before the first Next. OBSERVER, when given, is told of
  // each file as its directory is listed.
  TreeWalk(std::string_view directory, ExcludeRules* excludes, NameObserver* observer);

  // The prefix of every name the walk yields: DIRECTORY cleaned, and "/"
  // ("" for ".", "/" for the root).
  const std::string& Prefix() const { return prefix_; }

  // Puts the next name into NAME; false once there is none.
  bool Next(std::string& name);

  // The directories met so far that could not be opened or listed whole,
  // in the order met.
  const std::vector<UnreadableDirectory>& Unreadable() const { return unreadable_; }

 private:
  struct Entry {
    std::uint32_t offset;  // in the frame's names
    std::uint32_t length;
    bool directory;
  };
  // A directory on the way down: its entries still to take, sorted.
  struct Frame {
    std::size_t prefix_length = 0;  // of path_ while its entries are taken
    std::string names;              // the entries' names, end to end
    std::vector<Entry> entries;
    std::size_t next = 0;
    os::FileIdentity identity;
    os::FileDescriptor directory;  // open while the frame is among the last few
  };

  void Enter(os::FileDescriptor directory, int open_error);
  void NoteUnreadable(int error);
  os::FileDescriptor OpenEntry(const Frame& parent, std::string_view name) const;
  void Take(Frame& frame, std::string_view name, os::EntryKind kind);
  bool OnTheWayDown(const os::FileIdentity& identity) const;

  std::string prefix_;
  ExcludeRules* excludes_;    // or null
  NameObserver* observer_;    // or null
  bool started_ = false;
  std::vector<Frame> frames_;
  std::string path_;   // the prefix of the entries of the last frame
  std::string entry_;  // the whole name of the entry being taken
  std::vector<UnreadableDirectory> unreadable_;
};

}  // namespace multisum::expand
