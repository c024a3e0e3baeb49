#include "cli/also_option.hpp"

#include <unistd.h>

#include <vector>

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

}  // namespace

std::optional<AlsoSpec> SplitAlso(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) {
    return std::nullopt;
  }
  return AlsoSpec{text.substr(0, equals), text.substr(equals + 1)};
}

std::optional<std::string> RefuseAlso(const CommandLine& command_line) {
  const std::optional<os::FileIdentity> output = os::RegularFileIdentity(STDOUT_FILENO);
  std::vector<std::string> files;
  std::vector<os::FileIdentity> identities;
  for (const std::string& text : command_line.also) {
    const std::optional<AlsoSpec> spec = SplitAlso(text);
    if (!spec) return WithMessagePrefix("-also " + QuoteText(text) + " is not COMMAND=FILE");
    if (digest::FindCommand(spec->command) == nullptr) {
      return WithMessagePrefix("-also " + QuoteText(text) + ": " +
                               QuoteText(spec->command) + " is no command");
    }
    const std::string file(spec->file);
    const std::optional<os::FileIdentity> identity = IdentityOfPath(file);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i] == file || (identity && identities[i] == *identity)) {
        return WithMessagePrefix("-also names the list " + QuoteText(file) + " twice");
      }
    }
    if (identity && output == *identity) {
      return WithMessagePrefix("-also " + QuoteText(file) +
                               " is the file standard output writes to");
    }
    files.push_back(file);
    identities.push_back(identity.value_or(os::FileIdentity{}));
  }
  return std::nullopt;
}

bool AlsoTakesLength(const CommandLine& command_line) {
  for (const std::string& text : command_line.also) {
    const std::optional<AlsoSpec> spec = SplitAlso(text);
    const digest::DigestRow* row = spec ? digest::FindCommand(spec->command) : nullptr;
    if (row != nullptr && row->form == digest::kLengthOption) return true;
  }
  return false;
}

}  // namespace multisum::cli
