#include "expand/file_list.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "base/os.hpp"
#include "base/path_clean.hpp"
#include "expand/names_file.hpp"
#include "expand/pattern.hpp"

namespace multisum::expand {
namespace {

// Takes the names that the operands yield: as they are, or when
// recursive, each directory set apart to be walked.
class Collector {
 public:
  explicit Collector(ExpandOptions options) : options_(options) {}

  void Yield(const std::string& name) {
    struct stat status {};
    if (options_.recursive && os::StatusFollowingLinks(name, status) &&
        S_ISDIR(status.st_mode)) {
      roots_.push_back(name);
    } else {
      names_.Add(name);
    }
  }

  // What was yielded so far, counting each directory to walk as one.
  std::size_t size() const { return names_.size() + roots_.size(); }

  // The names in byte order, the walks going on as they are taken.
  NameStream Stream() {
    return NameStream(std::move(names_), roots_, options_.excludes, options_.observer);
  }

 private:
  ExpandOptions options_;
  NameList names_;
  std::vector<std::string> roots_;
};

// An operand with this many "/" after its first pattern byte is refused
// before any lookup, which bounds how deep one operand can make the search
// descend.
constexpr std::size_t kNestingLimit = 10000;

// An operand without pattern bytes names one path, taken as written. The
// lookup does not follow a final link, so a dangling link is still a name.
// Returns the error number of a failed lookup, 0 after a name was yielded.
int ExpandPlainName(const std::string& operand, Collector& names) {
  struct stat status {};
  if (!os::StatusOfLink(operand, status)) return errno;
  names.Yield(operand);
  return 0;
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

// Appends to FOUND the cleaned path of every entry of DIRECTORY whose name
// matches PATTERN. A directory that cannot be looked up or listed gives
// nothing; one whose listing breaks off gives what was read until then.
void SearchDirectory(const std::string& directory, ElementPattern& pattern,
                     std::vector<std::string>& found) {
  struct stat status {};
  if (!os::StatusFollowingLinks(directory, status) || !S_ISDIR(status.st_mode)) return;
  std::string joined = EntryPrefixAcrossLinks(directory);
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
void ExpandPattern(std::string_view operand, Collector& names) {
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
  for (const std::string& name : directories) names.Yield(name);
}

// Expands every operand into NAMES, unsorted, and tells UNMATCHED of each
// that yielded nothing.
void ExpandEach(const std::vector<std::string>& operands, Collector& names,
                std::vector<Expansion::Unmatched>& unmatched) {
  for (const std::string& operand : operands) {
    const std::size_t before = names.size();
    int error = 0;
    if (HoldsSpecialCharacter(operand)) {
      ExpandPattern(operand, names);
    } else {
      error = ExpandPlainName(operand, names);
    }
    if (names.size() == before) unmatched.push_back({operand, error});
  }
}

}  // namespace

Expansion ExpandOperands(const std::vector<std::string>& operands, ExpandOptions options) {
  Expansion expansion;
  Collector names(options);
  ExpandEach(operands, names, expansion.unmatched);
  expansion.names = names.Stream().TakeAll();
  return expansion;
}

FileList GetFileList(const std::vector<std::string>& operands, const NamesFiles& names_files,
                     ExpandOptions options) {
  FileStream stream = StreamFileList(operands, names_files, options);
  FileList list;
  static_cast<NamesFileError&>(list) = std::move(static_cast<NamesFileError&>(stream));
  if (list.error != 0) return list;
  list.names = stream.names.TakeAll();
  list.unmatched = std::move(stream.unmatched);
  list.unreadable = stream.names.Unreadable();
  return list;
}

FileStream StreamFileList(const std::vector<std::string>& operands, const NamesFiles& names_files,
                          ExpandOptions options) {
  FileStream list;
  Collector names(options);
  std::string name;
  for (const std::string& path : names_files.paths) {
    list.error = ReadNamesFile(path, names_files.zero, [&](std::string_view record) {
      name.assign(record);
      if (names_files.look_up || options.recursive) {
        ExpandPlainName(name, names);
      } else {
        names.Yield(name);
      }
    });
    if (list.error != 0) {
      list.failed_file = path;
      return list;
    }
  }
  ExpandEach(operands, names, list.unmatched);
  list.names = names.Stream();
  return list;
}

}  // namespace multisum::expand
