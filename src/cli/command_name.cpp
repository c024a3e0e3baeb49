#include "cli/command_name.hpp"

#include <optional>

#include "base/os.hpp"
#include "cli/digits.hpp"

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

// Whether PATH is PREFIX followed by a descriptor number and nothing else.
bool IsDescriptorUnder(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && IsDigits(path.substr(prefix.size()));
}

// A program started from an open descriptor (fexecve) is recorded under the
// descriptor's name, which says nothing of the file; one started through a
// name relative to a directory descriptor keeps that name after it.
bool NamesADescriptor(std::string_view path) {
  return IsDescriptorUnder(path, "/dev/fd/") || IsDescriptorUnder(path, "/proc/self/fd/");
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

std::string CommandNameOfExecutable() {
  std::optional<std::string> path = os::StartPath();
  if (!path || NamesADescriptor(*path)) path = os::ExecutablePath();
  return CommandNameOfPath(path.value_or(""));
}

}  // namespace multisum::cli
