// Lexical path cleaning on arbitrary bytes. The input is the path.
//
// Checked: cleaning a clean path changes nothing; the result is never
// empty, never holds "//" or a "." element, keeps a leading "/" and adds
// none, ends in "/" only when it is the root, keeps ".." only as leading
// elements of a relative path, and keeps every other element of the input
// in order (cleaning only removes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_clean.hpp"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> Elements(std::string_view path) {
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

// Whether NEEDLE is a subsequence of HAYSTACK, skipping "." and "..".
bool KeepsOrderOf(const std::vector<std::string_view>& haystack,
                  const std::vector<std::string_view>& needle) {
  std::size_t next = 0;
  for (std::string_view element : haystack) {
    if (element == "." || element == "..") continue;
    while (next < needle.size() && needle[next] != element) ++next;
    if (next == needle.size()) return false;
    ++next;
  }
  return true;
}

void CheckShape(std::string_view path, const std::string& cleaned) {
  const bool rooted = !path.empty() && path.front() == '/';
  Require(!cleaned.empty());
  Require((cleaned.front() == '/') == rooted);
  Require(cleaned.find("//") == std::string::npos);
  Require(cleaned == "/" || cleaned.back() != '/');
  const std::vector<std::string_view> kept = Elements(cleaned);
  bool leading_dots = true;
  for (std::string_view element : kept) {
    Require(element != "." || cleaned == ".");
    if (element != "..") leading_dots = false;
    Require(element != ".." || (leading_dots && !rooted));
  }
  Require(KeepsOrderOf(kept, Elements(path)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = multisum::CleanPath(path);
  CheckShape(path, cleaned);
  Require(multisum::CleanPath(cleaned) == cleaned);
  return 0;
}
