#include "merge/list_cursor.hpp"

#include "lines/list_line.hpp"

namespace multisum::merge {
namespace {

using lines::ListLine;

// RECORD read by every form the list reader knows into LINE. An untagged
// line needs the length of its digest to be told from its name: it is read
// with the row that read the list's last untagged line, else with each row
// in turn.
void ReadAnyForm(std::string_view record, const digest::DigestRow* selected, bool zero,
                 const digest::DigestRow*& last_length, ListLine& line) {
  lines::ReadListLine(record, selected, zero, line);
  if (line.kind != ListLine::Kind::kImproper || selected != nullptr) return;
  if (last_length != nullptr) {
    lines::ReadListLine(record, last_length, zero, line);
    if (line.kind == ListLine::Kind::kChecksum) return;
  }
  for (const digest::DigestRow& row : digest::HashCommands) {
    lines::ReadListLine(record, &row, zero, line);
    if (line.kind != ListLine::Kind::kChecksum) continue;
    last_length = &row;
    return;
  }
}

}  // namespace

ListCursor::ListCursor(std::string list_name, os::FileDescriptor fd, int fd_number, bool zero,
                       const digest::DigestRow* selected)
    : list_name_(std::move(list_name)),
      owned_(std::move(fd)),
      zero_(zero),
      selected_(selected),
      reader_(fd_number, zero) {}

ListCursor::Step ListCursor::Advance() {
  for (;;) {
    std::string_view record;
    const lines::LineReader::Outcome outcome = reader_.Next(record);
    if (outcome == lines::LineReader::Outcome::kEnd) return Step::kEnd;
    if (outcome == lines::LineReader::Outcome::kFailed) return Step::kFailed;
    ++line_number_;
    if (outcome == lines::LineReader::Outcome::kTooLong) return Step::kImproper;
    ReadAnyForm(record, selected_, zero_, last_length_, line_read_);
    if (line_read_.kind == ListLine::Kind::kSkipped) continue;
    if (line_read_.kind == ListLine::Kind::kImproper) return Step::kImproper;
    line_ = record;
    return Step::kLine;
  }
}

}  // namespace multisum::merge
