#include "cli/command_name.hpp"

#include "base/os.hpp"

namespace multisum::cli {
namespace {

std::string_view BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  if (std::size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  return path;
}

}  // namespace

std::string CommandNameOfPath(std::string_view path) {
  std::string_view base = BaseName(path);
  // The extension starts at the last "." met going backwards, unless a "/"
  // comes first, which only the base name "/" itself can hold.
  for (std::size_t i = base.size(); i > 0; --i) {
    if (base[i - 1] == '/') break;
    if (base[i - 1] == '.') return std::string(base.substr(0, i - 1));
  }
  return std::string(base);
}

std::string CommandNameOfExecutable() { return CommandNameOfPath(os::ExecutablePath().value_or("")); }

}  // namespace multisum::cli
