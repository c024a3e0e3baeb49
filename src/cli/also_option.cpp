#include "cli/also_option.hpp"

#include <unistd.h>

#include <vector>

#include "base/file_place.hpp"
#include "base/message.hpp"
#include "base/os.hpp"
#include "cli/quote.hpp"

namespace multisum::cli {
namespace {

std::optional<os::FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat status {};
  if (!os::StatusFollowingLinks(path, status)) return std::nullopt;
  return os::FileIdentity{status.st_dev, status.st_ino};
}

// The identity of whatever standard output writes to, a pipe or a terminal
// as well as a file: a list named by /dev/stdout would be written there.
std::optional<os::FileIdentity> IdentityOfOutput() {
  struct stat status {};
  if (!os::StatusOfOpenFile(STDOUT_FILENO, status)) return std::nullopt;
  return os::FileIdentity{status.st_dev, status.st_ino};
}

// Where a list goes: the directory that holds its entry, found through
// every link as the list's replacement finds it, and the entry's name, so
// that two spellings of one place ("LIST", "./LIST", "dir/../LIST", a link
// to it) are one list also while no file is there. None where the place
// cannot be found; the replacement then tells why.
struct ListPlace {
  os::FileIdentity directory;
  std::string entry;
  bool operator==(const ListPlace&) const = default;
};

std::optional<ListPlace> PlaceOfList(const std::string& path) {
  os::FilePlace place;
  if (os::FindFilePlace(path, place) != os::PlaceFailure::kNone) return std::nullopt;
  struct stat status {};
  if (!os::StatusOfOpenFile(place.directory.Get(), status)) return std::nullopt;
  return ListPlace{{status.st_dev, status.st_ino}, place.entry};
}

}  // namespace

std::optional<AlsoRequest> SplitAlso(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) {
    return std::nullopt;
  }
  return AlsoRequest{text.substr(0, equals), text.substr(equals + 1)};
}

std::optional<std::string> RefuseAlso(const CommandLine& command_line) {
  const std::optional<os::FileIdentity> output = IdentityOfOutput();
  std::vector<std::string> files;
  std::vector<std::optional<os::FileIdentity>> identities;
  std::vector<std::optional<ListPlace>> places;
  for (const std::string& text : command_line.also) {
    const std::optional<AlsoRequest> request = SplitAlso(text);
    if (!request) return WithMessagePrefix("-also " + QuoteText(text) + " is not COMMAND=FILE");
    if (digest::FindCommand(request->command) == nullptr) {
      return WithMessagePrefix("-also " + QuoteText(text) + ": " +
                               QuoteText(request->command) + " is no command");
    }
    const std::string file(request->file);
    const std::optional<os::FileIdentity> identity = IdentityOfPath(file);
    const std::optional<ListPlace> place = PlaceOfList(file);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i] == file || (identity && identities[i] == identity) ||
          (place && places[i] == place)) {
        return WithMessagePrefix("-also names the list " + QuoteText(file) + " twice");
      }
    }
    if (identity && output == *identity) {
      return WithMessagePrefix("-also " + QuoteText(file) +
                               " is the file standard output writes to");
    }
    files.push_back(file);
    identities.push_back(identity);
    places.push_back(place);
  }
  return std::nullopt;
}

bool AlsoTakesLength(const CommandLine& command_line) {
  for (const std::string& text : command_line.also) {
    const std::optional<AlsoRequest> request = SplitAlso(text);
    const digest::DigestRow* row = request ? digest::FindCommand(request->command) : nullptr;
    if (row != nullptr && row->form == digest::kLengthOption) return true;
  }
  return false;
}

}  // namespace multisum::cli
