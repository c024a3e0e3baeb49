#include "verify/listed_files.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/os.hpp"
#include "lines/line_reader.hpp"
#include "lines/list_line.hpp"

namespace multisum::verify {
namespace {

void CountFilesOf(const char* list_name, const digest::DigestRow* selected, bool zero,
                  run::WorkObserver& observer) {
  const os::FileDescriptor fd = os::OpenForReading(list_name);
  if (!fd.IsOpen()) return;
  lines::LineReader reader(fd.Get(), zero);
  lines::ListLine entry;
  std::string_view line;
  for (;;) {
    const lines::LineReader::Outcome outcome = reader.Next(line);
    if (outcome == lines::LineReader::Outcome::kEnd ||
        outcome == lines::LineReader::Outcome::kFailed) {
      return;
    }
    if (outcome == lines::LineReader::Outcome::kTooLong) continue;
    lines::ReadListLine(line, selected, zero, entry);
    if (entry.kind == lines::ListLine::Kind::kChecksum) observer.NameFound(entry.name);
  }
}

}  // namespace

bool ListsReadTwice(std::span<const char* const> lists) {
  for (const char* list_name : lists) {
    struct stat status {};
    if (!os::StatusFollowingLinks(list_name, status) || !S_ISREG(status.st_mode)) return false;
  }
  return true;
}

void CountListedFiles(std::span<const char* const> lists, const digest::DigestRow* selected,
                      bool zero, run::WorkObserver& observer) {
  for (const char* list_name : lists) CountFilesOf(list_name, selected, zero, observer);
  observer.AllNamesFound();
}

}  // namespace multisum::verify
