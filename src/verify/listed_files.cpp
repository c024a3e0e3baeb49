#include "verify/listed_files.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/os.hpp"
#include "lines/list_cursor.hpp"

namespace multisum::verify {
namespace {

void CountFilesOf(const char* list_name, const digest::DigestRow* selected, bool zero,
                  run::WorkObserver& observer) {
  const os::FileDescriptor fd = os::OpenForReading(list_name);
  if (!fd.IsOpen()) return;
  lines::ListCursor cursor(fd.Get(), {.selected = selected, .zero = zero});
  while (cursor.Next() == lines::ListCursor::Step::kRecord) {
    const lines::Record& record = cursor.record();
    if (record.kind() == lines::Record::Kind::kChecksum) observer.NameFound(record.name());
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
