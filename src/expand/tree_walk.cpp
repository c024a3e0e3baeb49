#include "expand/tree_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/path_clean.hpp"

namespace multisum::expand {
namespace {

// Directories on the way down that keep their descriptor, the last one
// included: enough that the next directory, a sibling of the one just
// walked or an entry of the last one, opens with one step from a descriptor
// held, while a walk of any depth holds at most one more during a listing.
constexpr std::size_t kOpenFrames = 2;

// The directory's name for opening it, from the prefix of its entries.
std::string DirectoryName(const std::string& prefix) {
  if (prefix.empty()) return ".";
  if (prefix == "/") return prefix;
  return prefix.substr(0, prefix.size() - 1);
}

// The byte that follows the first COMMON bytes of an entry's key: its name
// with "/" after it for a directory. -1 where the key ends there.
int KeyByteAfter(std::string_view name, bool directory, std::size_t common) {
  if (name.size() > common) return static_cast<unsigned char>(name[common]);
  return name.size() == common && directory ? '/' : -1;
}

// Whether the entry named A comes before the one named B in the order
// that makes a depth-first walk yield byte order: each compared by its key.
// Two entries of one directory never have the same name, and a name holds
// no "/", so no two keys are equal.
bool KeyBefore(std::string_view a, bool a_directory, std::string_view b, bool b_directory) {
  const std::size_t common = std::min(a.size(), b.size());
  const int order = std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0;
  return KeyByteAfter(a, a_directory, common) < KeyByteAfter(b, b_directory, common);
}

}  // namespace

TreeWalk::TreeWalk(std::string_view directory, ExcludeRules* excludes, NameObserver* observer)
    : prefix_(EntryPrefixAcrossLinks(directory)), excludes_(excludes), observer_(observer) {}

bool TreeWalk::Next(std::string& name) {
  if (!started_) {
    // Only the directory named by the caller is opened through a final
    // symbolic link; below it, an entry that was a directory when listed
    // and has become a link since is not followed.
    started_ = true;
    path_ = prefix_;
    os::FileDescriptor top = os::OpenDirectory(DirectoryName(prefix_), true);
    Enter(std::move(top), top.IsOpen() ? 0 : errno);
  }
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.entries.size()) {
      frames_.pop_back();
      if (!frames_.empty()) path_.resize(frames_.back().prefix_length);
      continue;
    }
    const Entry entry = frame.entries[frame.next++];
    const std::string_view entry_name(frame.names.data() + entry.offset, entry.length);
    if (!entry.directory) {
      name.assign(path_).append(entry_name);
      return true;
    }
    os::FileDescriptor directory = OpenEntry(frame, entry_name);
    const int open_error = directory.IsOpen() ? 0 : errno;
    path_.append(entry_name).push_back('/');
    Enter(std::move(directory), open_error);
  }
  return false;
}

// Lists DIRECTORY, whose entries' prefix is path_, onto the way down, unless
// it did not open (OPEN_ERROR says why), cannot be looked up or already
// stands on that way; then path_ is left as the last frame's again.
void TreeWalk::Enter(os::FileDescriptor directory, int open_error) {
  struct stat status {};
  const bool listable = directory.IsOpen() && os::StatusOfOpenFile(directory.Get(), status);
  if (!listable) NoteUnreadable(directory.IsOpen() ? errno : open_error);
  const os::FileIdentity identity{status.st_dev, status.st_ino};
  if (!listable || OnTheWayDown(identity)) {
    if (!frames_.empty()) path_.resize(frames_.back().prefix_length);
    return;
  }
  if (frames_.size() >= kOpenFrames) {
    frames_[frames_.size() - kOpenFrames].directory = os::FileDescriptor();
  }
  Frame frame;
  frame.prefix_length = path_.size();
  frame.identity = identity;
  frame.directory = os::Duplicate(directory.Get());
  if (!os::ListOpenDirectory(std::move(directory), [&](std::string_view name, os::EntryKind kind) {
        Take(frame, name, kind);
      })) {
    NoteUnreadable(errno);
  }
  const std::string& names = frame.names;
  std::sort(frame.entries.begin(), frame.entries.end(), [&](const Entry& a, const Entry& b) {
    return KeyBefore({names.data() + a.offset, a.length}, a.directory,
                     {names.data() + b.offset, b.length}, b.directory);
  });
  frames_.push_back(std::move(frame));
}

// Opens NAME, an entry of PARENT (the last frame): from PARENT's descriptor
// when it still holds one, so that each step costs one lookup however deep
// the tree; by its whole name otherwise.
os::FileDescriptor TreeWalk::OpenEntry(const Frame& parent, std::string_view name) const {
  const std::string entry(name);
  if (parent.directory.IsOpen()) return os::OpenDirectoryBelow(parent.directory.Get(), entry);
  return os::OpenDirectory(path_ + entry, false);
}

// Takes the entry NAME of FRAME's directory by its kind: a file or a
// directory joins the frame's entries, anything else is passed over. Asks
// for a status only where the listing cannot tell.
void TreeWalk::Take(Frame& frame, std::string_view name, os::EntryKind kind) {
  std::string& entry = entry_;
  entry.assign(path_).append(name);
  struct stat status {};
  if (kind == os::EntryKind::kUnknown) {
    if (!os::StatusOfLink(entry, status)) return;
    if (S_ISREG(status.st_mode)) kind = os::EntryKind::kRegular;
    if (S_ISDIR(status.st_mode)) kind = os::EntryKind::kDirectory;
    if (S_ISLNK(status.st_mode)) kind = os::EntryKind::kSymbolicLink;
  }
  if (excludes_ != nullptr && excludes_->Excludes(entry, kind == os::EntryKind::kDirectory)) return;
  if (kind == os::EntryKind::kSymbolicLink) {
    if (!os::StatusFollowingLinks(entry, status) || !S_ISREG(status.st_mode)) return;
    kind = os::EntryKind::kRegular;
  }
  if (kind != os::EntryKind::kRegular && kind != os::EntryKind::kDirectory) return;
  const bool directory = kind == os::EntryKind::kDirectory;
  frame.entries.push_back({static_cast<std::uint32_t>(frame.names.size()),
                           static_cast<std::uint32_t>(name.size()), directory});
  frame.names.append(name);
  if (!directory && observer_ != nullptr) observer_->NameFound(entry);
}

// Tells of the directory whose entries' prefix is path_ that it could not
// be read whole.
void TreeWalk::NoteUnreadable(int error) {
  unreadable_.push_back({DirectoryName(path_), path_, error});
}

bool TreeWalk::OnTheWayDown(const os::FileIdentity& identity) const {
  return std::any_of(frames_.begin(), frames_.end(),
                     [&](const Frame& frame) { return frame.identity == identity; });
}

}  // namespace multisum::expand
