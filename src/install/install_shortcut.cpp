#include "install/install_shortcut.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/os.hpp"
#include "base/path_clean.hpp"

namespace multisum::install {
namespace {

// The directory text made absolute against the working directory and
// cleaned as text; on an absolute path ".." never climbs above "/".
std::optional<std::string> AbsoluteDirectory(const std::string& directory_text) {
  if (directory_text.front() == '/') return CleanPath(directory_text);
  std::optional<std::string> working = os::WorkingDirectory();
  if (!working) return std::nullopt;
  return CleanPath(*working + "/" + directory_text);
}

// Follows links, so a link to a directory counts; the caller keeps the
// link's own path in the targets it reports.
bool IsDirectory(const std::string& path) {
  struct stat status {};
  return os::StatusFollowingLinks(path, status) && S_ISDIR(status.st_mode);
}

// The running program's own file, by a path that still names it. Once that
// file has been removed or replaced after the start (an upgrade while the
// program runs), its path names another file or none, and linking it would
// install that other file under the command names.
std::optional<std::string> OwnExecutablePath() {
  std::optional<std::string> executable = os::ExecutablePath();
  if (!executable || !os::IsRunningExecutable(*executable)) return std::nullopt;
  return executable;
}

os::WriteOutcome ReportLink(const std::string& target, const std::string& executable,
                            bool created) {
  const char* outcome = created ? " 创建了硬链接\n" : " 创建链接错误\n";
  return os::WriteLine(STDOUT_FILENO, "为 " + target + "\t<<===>>\t" + executable + outcome);
}

}  // namespace

os::WriteOutcome InstallShortcut(const std::string& directory_text,
                                 const std::vector<std::string_view>& names) {
  const std::optional<std::string> executable = OwnExecutablePath();
  if (!executable || directory_text.empty()) return {};
  std::optional<std::string> directory = AbsoluteDirectory(directory_text);
  if (!directory || !IsDirectory(*directory)) return {};
  // Cleaning leaves a trailing "/" on the root alone: "/NAME", not "//NAME".
  if (directory->back() != '/') *directory += '/';
  // link() never replaces an existing entry: a taken name is only refused.
  for (std::string_view name : names) {
    const std::string target = *directory + std::string(name);
    const bool created = os::Link(*executable, target);
    if (const os::WriteOutcome written = ReportLink(target, *executable, created);
        written.Failed()) {
      return written;
    }
  }
  return {};
}

}  // namespace multisum::install
