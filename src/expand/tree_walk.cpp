#include "expand/tree_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/os.hpp"
#include "base/path_clean.hpp"

namespace multisum::expand {
namespace {

// A directory found and not yet listed.
struct PendingDirectory {
  std::string prefix;  // its name followed by "/", or "" for "."
  std::size_t depth;   // the number of directories entered above it
};

// The directory's name for opening it, from the prefix of its entries.
std::string DirectoryName(const std::string& prefix) {
  if (prefix.empty()) return ".";
  if (prefix == "/") return prefix;
  return prefix.substr(0, prefix.size() - 1);
}

// Depth first, with the directories still to list on a stack of their own
// rather than the call stack, so no depth can exhaust it. Each directory is
// listed whole and closed before the next is opened; only the one listed
// last stays open beside it, to open its entries from.
class TreeWalk {
 public:
  TreeWalk(NameList& names, ExcludeRules* excludes) : names_(names), excludes_(excludes) {}

  void Run(const std::string& directory) {
    pending_.push_back({EntryPrefixAcrossLinks(directory), 0});
    bool root = true;
    while (!pending_.empty()) {
      PendingDirectory next = std::move(pending_.back());
      pending_.pop_back();
      List(next, root);
      root = false;
    }
  }

 private:
  // Lists one directory unless it already stands on the path that leads to
  // it. Only the directory named by the caller is opened through a final
  // symbolic link; below it, an entry that was a directory when listed and
  // has become a link since is not followed.
  void List(const PendingDirectory& directory, bool root) {
    os::FileDescriptor fd = Open(directory, root);
    struct stat status {};
    if (!fd.IsOpen() || !os::StatusOfOpenFile(fd.Get(), status)) return;
    path_.resize(directory.depth);
    const os::FileIdentity identity{status.st_dev, status.st_ino};
    if (std::find(path_.begin(), path_.end(), identity) != path_.end()) return;
    path_.push_back(identity);
    last_listed_ = os::Duplicate(fd.Get());
    last_listed_prefix_ = directory.prefix;
    entry_ = directory.prefix;
    os::ListOpenDirectory(std::move(fd), [&](std::string_view name, os::EntryKind kind) {
      entry_.resize(directory.prefix.size());
      entry_ += name;
      Take(kind);
    });
  }

  // Opens DIRECTORY for listing: from the directory listed last when it is
  // an entry of that one, as the next directory of a walk going down mostly
  // is, so that each step down costs one lookup however deep the tree; by
  // its whole name otherwise.
  os::FileDescriptor Open(const PendingDirectory& directory, bool root) const {
    const std::string& prefix = directory.prefix;
    if (!root && last_listed_.IsOpen() && prefix.starts_with(last_listed_prefix_)) {
      const std::string name =
          prefix.substr(last_listed_prefix_.size(), prefix.size() - last_listed_prefix_.size() - 1);
      if (name.find('/') == std::string::npos) {
        return os::OpenDirectoryBelow(last_listed_.Get(), name);
      }
    }
    return os::OpenDirectory(DirectoryName(prefix), root);
  }

  // Takes the entry named entry_ by its kind: a file goes into the list, a
  // directory onto the stack, anything else is passed over. Asks for a
  // status only where the listing cannot tell.
  void Take(os::EntryKind kind) {
    struct stat status {};
    if (kind == os::EntryKind::kUnknown) {
      if (!os::StatusOfLink(entry_, status)) return;
      if (S_ISREG(status.st_mode)) kind = os::EntryKind::kRegular;
      if (S_ISDIR(status.st_mode)) kind = os::EntryKind::kDirectory;
      if (S_ISLNK(status.st_mode)) kind = os::EntryKind::kSymbolicLink;
    }
    if (excludes_ != nullptr && excludes_->Excludes(entry_, kind == os::EntryKind::kDirectory)) {
      return;
    }
    switch (kind) {
      case os::EntryKind::kRegular:
        names_.Add(entry_);
        break;
      case os::EntryKind::kDirectory:
        pending_.push_back({entry_ + "/", path_.size()});
        break;
      case os::EntryKind::kSymbolicLink:
        if (os::StatusFollowingLinks(entry_, status) && S_ISREG(status.st_mode)) {
          names_.Add(entry_);
        }
        break;
      default:
        break;
    }
  }

  NameList& names_;
  ExcludeRules* excludes_;  // or null
  std::vector<PendingDirectory> pending_;
  std::vector<os::FileIdentity> path_;  // the directory being listed and those above it
  std::string entry_;                   // the name of the entry being taken
  os::FileDescriptor last_listed_;      // the directory listed last, kept to go down from
  std::string last_listed_prefix_;      // and the prefix of its entries
};

}  // namespace

void AddFilesBelow(const std::string& directory, NameList& names, ExcludeRules* excludes) {
  TreeWalk(names, excludes).Run(directory);
}

}  // namespace multisum::expand
