#include "merge/list_cursor.hpp"

#include "lines/list_line.hpp"

namespace multisum::merge {
namespace {

using lines::ListLine;

// RECORD read by every form the list reader knows. An untagged line needs
// the length of its digest to be told from its name: it is read with the
// row that read the list's last untagged line, else with each row in turn.
ListLine ReadAnyForm(std::string_view record, const digest::DigestRow* selected, bool zero,
                     const digest::DigestRow*& last_length) {
  ListLine line = lines::ReadListLine(record, selected, zero);
  if (line.kind != ListLine::Kind::kImproper || selected != nullptr) return line;
  if (last_length != nullptr) {
    line = lines::ReadListLine(record, last_length, zero);
    if (line.kind == ListLine::Kind::kChecksum) return line;
  }
  for (const digest::DigestRow& row : digest::HashCommands) {
    line = lines::ReadListLine(record, &row, zero);
    if (line.kind != ListLine::Kind::kChecksum) continue;
    last_length = &row;
    return line;
  }
  return line;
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
  previous_name_.swap(name_);
  for (;;) {
    std::string_view record;
    const lines::LineReader::Outcome outcome = reader_.Next(record);
    if (outcome == lines::LineReader::Outcome::kEnd) return Step::kEnd;
    if (outcome == lines::LineReader::Outcome::kFailed) return Step::kFailed;
    ++line_number_;
    if (outcome == lines::LineReader::Outcome::kTooLong) return Step::kImproper;
    ListLine parsed = ReadAnyForm(record, selected_, zero_, last_length_);
    if (parsed.kind == ListLine::Kind::kSkipped) continue;
    if (parsed.kind == ListLine::Kind::kImproper) return Step::kImproper;
    name_ = std::move(parsed.name);
    digest_text_ = std::move(parsed.digest_text);
    line_.assign(record);
    const bool in_order = !started_ || previous_name_ <= name_;
    started_ = true;
    return in_order ? Step::kLine : Step::kOutOfOrder;
  }
}

}  // namespace multisum::merge
