// Lexical path cleaning on arbitrary bytes. The input is the path.
//
// Checked against a model that takes the path apart the other way round:
// the program applies each ".." as it meets it, left to right, to the
// elements it has kept; the model walks the bytes from the end, counts the
// ".." elements still owed and skips that many of the elements before
// them, and puts back in front whatever is owed at the start of a relative
// path. The two agree only if both get every rule right. Cleaning a clean
// path must also change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/path_clean.hpp"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// PATH cleaned by walking it backwards, element by element.
std::string CleanBackwards(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::string kept;  // the result's elements so far, each after a "/"
  std::size_t owed = 0;
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/') --begin;
    const std::string_view element = path.substr(begin, end - begin);
    if (element == "..") {
      ++owed;
    } else if (!element.empty() && element != ".") {
      if (owed > 0) {
        --owed;
      } else {
        kept.insert(0, "/" + std::string(element));
      }
    }
    end = begin > 0 ? begin - 1 : 0;
  }
  if (!rooted) {
    for (; owed > 0; --owed) kept.insert(0, "/..");
  }
  if (kept.empty()) return rooted ? "/" : ".";
  return rooted ? kept : kept.substr(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = multisum::CleanPath(path);
  Require(cleaned == CleanBackwards(path));
  Require(multisum::CleanPath(cleaned) == cleaned);
  return 0;
}
