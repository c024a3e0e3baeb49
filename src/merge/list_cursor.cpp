#include "merge/list_cursor.hpp"

#include "lines/escapes.hpp"
#include "lines/list_line.hpp"

namespace multisum::merge {
namespace {

using lines::ListFields;
using lines::ListLine;

// RECORD, which holds no NUL, read by every form the list reader knows into
// FIELDS. An untagged
// line needs the length of its digest to be told from its name: it is read
// with the row that read the list's last untagged line, else with each row
// in turn.
void ReadAnyForm(std::string_view record, const digest::DigestRow* selected, bool zero,
                 const digest::DigestRow*& last_length, ListFields& fields) {
  lines::FindNulFreeListFields(record, selected, zero, fields);
  if (fields.kind != ListLine::Kind::kImproper || selected != nullptr) return;
  if (last_length != nullptr) {
    lines::FindNulFreeListFields(record, last_length, zero, fields);
    if (fields.kind == ListLine::Kind::kChecksum) return;
  }
  for (const digest::DigestRow& row : digest::HashCommands) {
    lines::FindNulFreeListFields(record, &row, zero, fields);
    if (fields.kind != ListLine::Kind::kChecksum) continue;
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
    // Read straight into line_, whose halves are then read as they were
    // written: a copy of the whole view would wait for both stores.
    const lines::LineReader::Outcome outcome = reader_.Next(line_);
    if (outcome == lines::LineReader::Outcome::kEnd) return Step::kEnd;
    if (outcome == lines::LineReader::Outcome::kFailed) return Step::kFailed;
    ++line_number_;
    if (outcome == lines::LineReader::Outcome::kTooLong) return Step::kImproper;
    if (!zero_ && reader_.HoldsNul(line_)) return Step::kImproper;
    ReadAnyForm(line_, selected_, zero_, last_length_, fields_);
    if (fields_.kind == ListLine::Kind::kSkipped) continue;
    if (fields_.kind == ListLine::Kind::kImproper) return Step::kImproper;
    if (fields_.escaped) lines::UnescapeName(fields_.name, unescaped_);
    return Step::kLine;
  }
}

}  // namespace multisum::merge
