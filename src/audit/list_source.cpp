/*
 * Turns a checksum list into passes of records ordered by cleaned name, in one of two modes. Read
 * picks the mode: a regular file in order is parsed afresh by a cursor on each pass, anything else
 * is loaded into records_ and sorted by HoldStream. Both modes parse through ReadRecord, and held_
 * tells Begin and Next which one applies. Begin must come before the first Next of a pass. A file
 * opened without a survey may prove unsorted during a pass; HoldNow then switches it to the held
 * mode.
 */
#include "audit/list_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/message.hpp"
#include "base/os.hpp"
#include "base/path_clean.hpp"
#include "base/replace_calls.hpp"
#include "expand/standard_input.hpp"

namespace multisum::audit {

// name_ is declared first, so it already holds the moved name when shown_name_ is built from it.
// reading_ keeps the address of SELECTED, which must outlive this source.
ListSource::ListSource(std::string name, const digest::DigestRow& selected, bool zero)
    : name_(std::move(name)),
      shown_name_(name_ == expand::kStandardInputName ? std::string(kStandardInputSubject) : name_),
      reading_{.selected = &selected, .zero = zero} {}

bool ListSource::Open(bool survey) {
  if (name_ == expand::kStandardInputName) {
    read_fd_ = STDIN_FILENO;
  } else {
    fd_ = os::OpenForReading(name_);
    if (!fd_.IsOpen()) {
      error_ = std::strerror(errno);
      return false;
    }
    read_fd_ = fd_.Get();
    identity_ = os::RegularFileIdentity(read_fd_);
  }
  return Read(survey);
}

bool ListSource::OpenDescriptor(int fd, bool survey) {
  read_fd_ = fd;
  identity_ = os::RegularFileIdentity(read_fd_);
  return Read(survey);
}

bool ListSource::Read(bool survey) {
  // Only a regular file is sure to read the same twice.
  if (identity_ && !survey) return true;
  if (identity_ && !SurveyStream()) return false;
  if (identity_ && survey_.in_order) return true;
  // The survey left the file at its end, and holding has to read it from the start.
  if (identity_ && !os::Rewind(read_fd_)) {
    error_ = std::strerror(errno);
    return false;
  }
  return HoldStream();
}

bool ListSource::ReadFailed(const lines::ListCursor& cursor) {
  error_ = std::strerror(cursor.error());
  return false;
}

// Reads one record into RECORD; false at the end or a failed read.
bool ListSource::ReadRecord(lines::ListCursor& cursor, ListRecord& record) {
  const lines::ListCursor::Step step = cursor.Next();
  if (step == lines::ListCursor::Step::kEnd) return false;
  if (step == lines::ListCursor::Step::kFailed) return ReadFailed(cursor);
  const lines::Record& read = cursor.record();
  record.line_number = read.number();
  // Callers reuse one record, so its texts are emptied here. The form and row of an earlier entry
  // stay, and count only when the kind is kEntry.
  record.raw.clear();
  if (kept_ == Kept::kWhole) record.raw.assign(read.text());
  record.name.clear();
  record.digest_text.clear();
  if (read.Skipped()) {
    record.kind = ListRecord::Kind::kOther;
  } else if (read.Improper()) {
    record.kind = ListRecord::Kind::kImproper;
  } else {
    record.kind = ListRecord::Kind::kEntry;
    // Most names are clean, as the program writes them: taken as they are,
    // into the room the record has.
    const std::string_view name = read.name();
    if (IsCleanPath(name)) {
      record.name.assign(name);
    } else {
      record.name = CleanPathAcrossLinks(name);
    }
    if (kept_ != Kept::kNames) read.DigestHex(record.digest_text);
    record.form = read.form();
    record.row = &read.row();
  }
  return true;
}

void ListSource::Note(const ListRecord& record) {
  if (record.kind == ListRecord::Kind::kImproper && survey_.first_improper == 0) {
    survey_.first_improper = record.line_number;
  }
  if (record.kind != ListRecord::Kind::kEntry) return;
  if (!survey_.form) {
    survey_.form = record.form;
    survey_.row = record.row;
  }
  ++survey_.entries;
}

bool ListSource::SurveyStream() {
  lines::ListCursor cursor(read_fd_, reading_);
  ListRecord record;
  std::string last_name;
  while (ReadRecord(cursor, record)) {
    Note(record);
    if (record.kind != ListRecord::Kind::kEntry) continue;
    // Equal names pass: a, b, b is in order, while a, c, b fails at b < c.
    if (survey_.entries > 1 && record.name < last_name) survey_.in_order = false;
    last_name.swap(record.name);
  }
  survey_.cr_lf = cursor.CarriageReturns();
  // ReadRecord gives false both at the end and on a failed read; only error_ tells them apart.
  return error_.empty();
}

bool ListSource::HoldStream() {
  held_ = true;
  // Drops what a survey counted before, since Note counts the same entries again below.
  survey_ = {};
  lines::ListCursor cursor(read_fd_, reading_);
  ListRecord record;
  while (ReadRecord(cursor, record)) {
    Note(record);
    records_.push_back(std::move(record));
    record = {};
  }
  survey_.cr_lf = cursor.CarriageReturns();
  if (!error_.empty()) return false;
  // The other records first, in their order; then the entries by name,
  // repeats in the order of their lines.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const ListRecord& a, const ListRecord& b) {
                     const bool a_entry = a.kind == ListRecord::Kind::kEntry;
                     const bool b_entry = b.kind == ListRecord::Kind::kEntry;
                     // When just one of the two is an entry, the other goes first; two non-entries
                     // compare as equal, so the stable sort keeps their order. The lines b, #x, a
                     // come out as #x, a, b.
                     if (a_entry != b_entry) return b_entry;
                     return a_entry && a.name < b.name;
                   });
  return true;
}

bool ListSource::HoldNow() {
  if (!os::Rewind(read_fd_)) {
    error_ = std::strerror(errno);
    return false;
  }
  // Passes come from records_ from here on. next_ is not reset, so the caller must call Begin
  // before the next record.
  reader_.reset();
  records_.clear();
  return HoldStream();
}

bool ListSource::Begin() {
  next_ = 0;
  if (held_) return true;
  last_name_.clear();
  if (!os::Rewind(read_fd_)) {
    error_ = std::strerror(errno);
    return false;
  }
  reader_.emplace(read_fd_, reading_);
  return true;
}

bool ListSource::Next(ListRecord& record) {
  if (held_) {
    if (next_ == records_.size()) return false;
    // Copied rather than moved, since a later pass gives the same records again.
    record = records_[next_++];
    return true;
  }
  if (!ReadRecord(*reader_, record)) return false;
  if (record.kind == ListRecord::Kind::kEntry) {
    // The record is handed out all the same: the caller has to ask OrderBroken, which stays set
    // through later passes.
    if (record.name < last_name_) order_broken_ = true;
    last_name_.assign(record.name);
  }
  return true;
}

}  // namespace multisum::audit
