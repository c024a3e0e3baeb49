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
#include "lines/list_line.hpp"

namespace multisum::audit {
namespace {

using lines::LineReader;

// The form a checksum line RAW was written in, so that added lines match it.
lines::LineStyle FormOf(std::string_view raw, const digest::DigestRow& row, bool zero) {
  std::string_view text = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
  if (!zero && text.starts_with('\\')) text.remove_prefix(1);
  lines::LineStyle style{.zero = zero};
  if (text.starts_with(row.tag)) {
    style.tagged = true;
  } else {
    const std::size_t mark = row.length * 2 + 1;
    style.binary = text.size() > mark && text[mark] == '*';
  }
  return style;
}

}  // namespace

ListSource::ListSource(std::string name, const digest::DigestRow& selected, bool zero)
    : name_(std::move(name)),
      shown_name_(name_ == expand::kStandardInputName ? std::string(kStandardInputSubject) : name_),
      selected_(selected),
      zero_(zero) {}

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
  if (identity_ && !os::Rewind(read_fd_)) {
    error_ = std::strerror(errno);
    return false;
  }
  return HoldStream();
}

bool ListSource::ReadFailed(const LineReader& reader) {
  error_ = std::strerror(reader.error());
  return false;
}

// Reads one record into RECORD; false at the end or a failed read.
bool ListSource::ReadRecord(LineReader& reader, ListRecord& record) {
  std::string_view line;
  const LineReader::Outcome outcome = reader.Next(line);
  if (outcome == LineReader::Outcome::kEnd) return false;
  if (outcome == LineReader::Outcome::kFailed) return ReadFailed(reader);
  record.line_number = ++line_number_;
  if (record.line_number == 1) survey_.cr_lf = reader.CarriageReturns();
  record.name.clear();
  record.digest_text.clear();
  if (outcome == LineReader::Outcome::kTooLong) {
    record.kind = ListRecord::Kind::kImproper;
    record.raw.clear();
    return true;
  }
  record.raw.assign(line);
  lines::ListLine entry = lines::ReadListLine(line, &selected_, zero_);
  switch (entry.kind) {
    case lines::ListLine::Kind::kSkipped: record.kind = ListRecord::Kind::kOther; break;
    case lines::ListLine::Kind::kImproper: record.kind = ListRecord::Kind::kImproper; break;
    case lines::ListLine::Kind::kChecksum:
      record.kind = ListRecord::Kind::kEntry;
      record.name = CleanPathAcrossLinks(entry.name);
      record.digest_text = std::move(entry.digest_text);
      break;
  }
  return true;
}

bool ListSource::SurveyStream() {
  LineReader reader(read_fd_, zero_);
  line_number_ = 0;
  ListRecord record;
  std::string last_name;
  while (ReadRecord(reader, record)) {
    if (record.kind == ListRecord::Kind::kImproper && survey_.first_improper == 0) {
      survey_.first_improper = record.line_number;
    }
    if (record.kind != ListRecord::Kind::kEntry) continue;
    if (!survey_.form) survey_.form = FormOf(record.raw, selected_, zero_);
    if (survey_.entries++ > 0 && record.name < last_name) survey_.in_order = false;
    last_name.swap(record.name);
  }
  return error_.empty();
}

bool ListSource::HoldStream() {
  held_ = true;
  survey_ = {};
  LineReader reader(read_fd_, zero_);
  line_number_ = 0;
  ListRecord record;
  while (ReadRecord(reader, record)) {
    if (record.kind == ListRecord::Kind::kImproper && survey_.first_improper == 0) {
      survey_.first_improper = record.line_number;
    }
    if (record.kind == ListRecord::Kind::kEntry) {
      if (!survey_.form) survey_.form = FormOf(record.raw, selected_, zero_);
      ++survey_.entries;
    }
    records_.push_back(std::move(record));
    record = {};
  }
  if (!error_.empty()) return false;
  // The other records first, in their order; then the entries by name,
  // repeats in the order of their lines.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const ListRecord& a, const ListRecord& b) {
                     const bool a_entry = a.kind == ListRecord::Kind::kEntry;
                     const bool b_entry = b.kind == ListRecord::Kind::kEntry;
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
  line_number_ = 0;
  reader_.emplace(read_fd_, zero_);
  return true;
}

bool ListSource::Next(ListRecord& record) {
  if (held_) {
    if (next_ == records_.size()) return false;
    record = records_[next_++];
    return true;
  }
  if (!ReadRecord(*reader_, record)) return false;
  if (record.kind == ListRecord::Kind::kEntry) {
    if (record.name < last_name_) order_broken_ = true;
    last_name_.assign(record.name);
  }
  return true;
}

}  // namespace multisum::audit
