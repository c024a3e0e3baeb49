#include "base/path_clean.hpp"

#include <vector>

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

// Applies "." and ".." to the elements in order.
std::vector<std::string_view> ResolveDots(const std::vector<std::string_view>& elements,
                                          bool rooted) {
  std::vector<std::string_view> kept;
  for (std::string_view element : elements) {
    if (element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing lies above the root
    }
    kept.push_back(element);
  }
  return kept;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept = ResolveDots(NonEmptyElements(path), rooted);
  if (kept.empty()) return rooted ? "/" : ".";
  std::string cleaned;
  for (std::string_view element : kept) {
    if (rooted || !cleaned.empty()) cleaned += '/';
    cleaned += element;
  }
  return cleaned;
}

}  // namespace multisum
