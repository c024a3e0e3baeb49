#include "expand/file_list.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/os.hpp"
#include "base/path_clean.hpp"
#include "expand/pattern.hpp"

namespace multisum::expand {
namespace {

// An operand with this many "/" after its first pattern byte is refused
// before any lookup, which bounds how deep one operand can make the search
// descend.
constexpr std::size_t kNestingLimit = 10000;

// An operand without pattern bytes names one path, taken as written. The
// lookup does not follow a final link, so a dangling link is still a name.
void ExpandPlainName(const std::string& operand, std::vector<std::string>& names) {
  struct stat status {};
  if (os::StatusOfLink(operand, status)) names.push_back(operand);
}

// The elements of TEXT, cut at every "/" whatever stands before it; an
// empty element stays, as the pattern of an empty name.
std::vector<std::string_view> SplitAtEverySlash(std::string_view text) {
  std::vector<std::string_view> elements;
  for (;;) {
    const std::size_t slash = text.find('/');
    elements.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return elements;
    text.remove_prefix(slash + 1);
  }
}

// Compiles every element; none when any of them is malformed.
std::optional<std::vector<ElementPattern>> CompileElements(std::string_view text) {
  std::vector<ElementPattern> patterns;
  for (std::string_view element : SplitAtEverySlash(text)) {
    std::optional<ElementPattern> pattern = ElementPattern::Compile(element);
    if (!pattern) return std::nullopt;
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// Where the search starts when the first pattern element begins at
// ELEMENT_START: the text before the "/" in front of it, as written.
std::string StartingDirectory(std::string_view operand, std::size_t element_start) {
  if (element_start == 0) return ".";
  std::string_view before = operand.substr(0, element_start - 1);
  return before.empty() ? "/" : std::string(before);
}

// The text that goes before an entry name of DIRECTORY to name the entry:
// the directory cleaned, so that "./" and "a//" leave nothing behind,
// followed by "/". Empty for ".", "/" for the root.
std::string EntryPrefix(const std::string& directory) {
  std::string prefix = CleanPathAcrossLinks(directory);
  if (prefix == ".") return "";
  if (prefix != "/") prefix += '/';
  return prefix;
}

// Appends to FOUND the cleaned path of every entry of DIRECTORY whose name
// matches PATTERN. A directory that cannot be looked up or listed gives
// nothing; one whose listing breaks off gives what was read until then.
// An entry name holds no "/" and is never "." or "..", so the directory's
// clean form followed by the name is the clean form of the whole path.
void SearchDirectory(const std::string& directory, ElementPattern& pattern,
                     std::vector<std::string>& found) {
  struct stat status {};
  if (!os::StatusFollowingLinks(directory, status) || !S_ISDIR(status.st_mode)) return;
  std::string joined = EntryPrefix(directory);
  const std::size_t prefix_length = joined.size();
  os::ListDirectory(directory, [&](std::string_view entry) {
    if (!pattern.Matches(entry)) return;
    joined.resize(prefix_length);
    joined += entry;
    found.push_back(joined);
  });
}

// Searches level by level from the starting directory: the names found for
// one element are the directories searched for the next.
void ExpandPattern(std::string_view operand, std::vector<std::string>& names) {
  const std::size_t special = FindSpecialCharacter(operand);
  if (static_cast<std::size_t>(std::count(operand.begin() + static_cast<std::ptrdiff_t>(special),
                                          operand.end(), '/')) >= kNestingLimit) {
    return;
  }
  const std::size_t slash = operand.rfind('/', special);
  const std::size_t element_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::optional<std::vector<ElementPattern>> patterns =
      CompileElements(operand.substr(element_start));
  if (!patterns) return;
  std::vector<std::string> directories{StartingDirectory(operand, element_start)};
  for (ElementPattern& pattern : *patterns) {
    std::vector<std::string> found;
    for (const std::string& directory : directories) SearchDirectory(directory, pattern, found);
    directories = std::move(found);
    if (directories.empty()) return;
  }
  std::move(directories.begin(), directories.end(), std::back_inserter(names));
}

}  // namespace

std::vector<std::string> GetFileList(const std::vector<std::string>& operands) {
  std::vector<std::string> names;
  for (const std::string& operand : operands) {
    if (HoldsSpecialCharacter(operand)) {
      ExpandPattern(operand, names);
    } else {
      ExpandPlainName(operand, names);
    }
  }
  // std::string compares through char_traits<char>, whose order is that of
  // unsigned char, so this is the plain byte order with prefixes first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace multisum::expand
