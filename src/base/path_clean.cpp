#include "base/path_clean.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/os.hpp"

namespace multisum {
namespace {

// The elements between the slashes of PATH; runs of "/" leave no empty ones.
std::vector<std::string_view> NonEmptyElements(std::string_view path) {
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) elements.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return elements;
}

// The path that ELEMENTS spell, below the root when ROOTED; "." or "/" for
// none.
std::string Join(const std::vector<std::string_view>& elements, bool rooted) {
  if (elements.empty()) return rooted ? "/" : ".";
  std::string joined;
  for (std::string_view element : elements) {
    if (rooted || !joined.empty()) joined += '/';
    joined += element;
  }
  return joined;
}

// Applies "." and ".." to the elements in order; a ".." removes the element
// before it only where MAY_STEP_BACK, when given, allows.
std::vector<std::string_view> ResolveDots(const std::vector<std::string_view>& elements,
                                          bool rooted, const MayStepBack* may_step_back) {
  std::vector<std::string_view> kept;
  for (std::string_view element : elements) {
    if (element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        if (may_step_back == nullptr || (*may_step_back)(Join(kept, rooted))) {
          kept.pop_back();
          continue;
        }
      } else if (kept.empty() && rooted) {
        continue;  // nothing lies above the root
      }
    }
    kept.push_back(element);
  }
  return kept;
}

std::string Clean(std::string_view path, const MayStepBack* may_step_back) {
  // Most paths are clean already, and are taken as they are.
  if (IsCleanPath(path)) return std::string(path);
  const bool rooted = !path.empty() && path.front() == '/';
  return Join(ResolveDots(NonEmptyElements(path), rooted, may_step_back), rooted);
}

}  // namespace

bool IsCleanPath(std::string_view path) {
  if (path.empty() || (path.size() > 1 && path.ends_with('/'))) return false;
  std::size_t start = path.starts_with('/') ? 1 : 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view element = path.substr(start, slash - start);
    if ((element.empty() && slash < path.size()) || element == "." || element == "..") {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

std::string CleanPath(std::string_view path) { return Clean(path, nullptr); }

std::string CleanPath(std::string_view path, const MayStepBack& may_step_back) {
  return Clean(path, &may_step_back);
}

std::string CleanPathAcrossLinks(std::string_view path) {
  const MayStepBack is_no_link = [](const std::string& path_to_element) {
    struct stat status {};
    return os::StatusOfLink(path_to_element, status) && !S_ISLNK(status.st_mode);
  };
  return CleanPath(path, is_no_link);
}

std::string EntryPrefixAcrossLinks(std::string_view directory) {
  std::string prefix = CleanPathAcrossLinks(directory);
  if (prefix == ".") return "";
  if (prefix != "/") prefix += '/';
  return prefix;
}

}  // namespace multisum
