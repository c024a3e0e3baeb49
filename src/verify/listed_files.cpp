/*
 * Walks the records of checksum lists and reports each listed name to an observer, without
 * digesting anything. ListsReadTwice is the test to make first, as CountListedFiles reads the
 * lists through and they must still be there to verify. Standard input is counted before the named
 * lists.
 */
#include "verify/listed_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/os.hpp"
#include "lines/list_cursor.hpp"

namespace multisum::verify {
namespace {

void CountFilesAt(int fd, const digest::DigestRow* selected, bool zero,
                  run::WorkObserver& observer) {
  lines::ListCursor cursor(fd, {.selected = selected, .zero = zero});
  // A failed read ends the loop just as the end of the list does, so the names before it stay
  // counted.
  while (cursor.Next() == lines::ListCursor::Step::kRecord) {
    const lines::Record& record = cursor.record();
    if (record.kind() == lines::Record::Kind::kChecksum) observer.NameFound(record.name());
  }
}

void CountFilesOf(const char* list_name, const digest::DigestRow* selected, bool zero,
                  run::WorkObserver& observer) {
  const os::FileDescriptor fd = os::OpenForReading(list_name);
  if (fd.IsOpen()) CountFilesAt(fd.Get(), selected, zero, observer);
}

// Standard input is verified from where it stands, as though it had not
// been read: where it cannot be put back there, nothing is counted of it.
void CountFilesOfStandardInput(const digest::DigestRow* selected, bool zero,
                               run::WorkObserver& observer) {
  // Taken before the first read, since the cursor moves the offset that verifying starts from.
  const off_t start = os::OffsetOf(STDIN_FILENO);
  if (start < 0) return;
  CountFilesAt(STDIN_FILENO, selected, zero, observer);
  os::SeekTo(STDIN_FILENO, start);
}

}  // namespace

bool ListsReadTwice(std::span<const char* const> lists, bool standard_input) {
  struct stat status {};
  // Standard input is looked at only when it is a list; with no lists at all the answer is true.
  if (standard_input &&
      (!os::StatusOfOpenFile(STDIN_FILENO, status) || !S_ISREG(status.st_mode))) {
    return false;
  }
  for (const char* list_name : lists) {
    if (!os::StatusFollowingLinks(list_name, status) || !S_ISREG(status.st_mode)) return false;
  }
  return true;
}

void CountListedFiles(std::span<const char* const> lists, bool standard_input,
                      const digest::DigestRow* selected, bool zero, run::WorkObserver& observer) {
  if (standard_input) CountFilesOfStandardInput(selected, zero, observer);
  for (const char* list_name : lists) CountFilesOf(list_name, selected, zero, observer);
  // Told even when a list could not be opened, so the observer is not left waiting for more names.
  observer.AllNamesFound();
}

}  // namespace multisum::verify
