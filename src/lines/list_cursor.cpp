#include "lines/list_cursor.hpp"

#include "lines/escapes.hpp"

namespace multisum::lines {
namespace {

// Reads TEXT, an improper line without a selected algorithm, again as a
// plain line, which needs the length of its digest to be told from its
// name: with the row that read the list's last plain line, LAST_LENGTH,
// else with each row in turn.
void ReadAnyLength(std::string_view text, bool zero, const digest::DigestRow*& last_length,
                   ListFields& fields) {
  if (last_length != nullptr) {
    FindNulFreeListFields(text, last_length, zero, fields);
    if (fields.kind == ListLine::Kind::kChecksum) return;
  }
  for (const digest::DigestRow& row : digest::HashCommands) {
    FindNulFreeListFields(text, &row, zero, fields);
    if (fields.kind != ListLine::Kind::kChecksum) continue;
    last_length = &row;
    return;
  }
}

}  // namespace

ListCursor::ListCursor(int fd, Reading reading) : reading_(reading), reader_(fd, reading.zero) {
  record_.unescaped_ = &unescaped_;
  record_.zero_ = reading.zero;
}

// The merge reads every record through here, so it is one call with the
// line's reader, the rarer cases apart.
ListCursor::Step ListCursor::Next() {
  // Read straight into the record's text, whose halves are then read as
  // they were written: a copy of the whole view would wait for both stores.
  const LineReader::Outcome outcome = reader_.Next(record_.text_);
  if (outcome == LineReader::Outcome::kEnd) return Step::kEnd;
  if (outcome == LineReader::Outcome::kFailed) return Step::kFailed;
  ++record_.number_;
  ListFields& fields = record_.fields_;
  if (outcome == LineReader::Outcome::kTooLong) {
    record_.text_ = {};
    record_.kind_ = Record::Kind::kTooLong;
    return Step::kRecord;
  }
  // A record ended by NUL holds none; the reader finds one in a line at
  // less cost than the line's own search would.
  if (!reading_.zero && reader_.HoldsNul(record_.text_)) {
    record_.kind_ = Record::Kind::kImproper;
    return Step::kRecord;
  }
  FindNulFreeListFields(record_.text_, reading_.selected, reading_.zero, fields);
  if (fields.kind == ListLine::Kind::kImproper && reading_.any_length &&
      reading_.selected == nullptr) {
    ReadAnyLength(record_.text_, reading_.zero, last_length_, fields);
  }
  switch (fields.kind) {
    case ListLine::Kind::kChecksum:
      record_.kind_ = Record::Kind::kChecksum;
      if (fields.escaped) UnescapeName(fields.name, unescaped_);
      break;
    case ListLine::Kind::kImproper:
      record_.kind_ = Record::Kind::kImproper;
      break;
    case ListLine::Kind::kSkipped:
      record_.kind_ = record_.text_.find_first_not_of(kBlanks) == std::string_view::npos
                          ? Record::Kind::kBlank
                          : Record::Kind::kComment;
      break;
  }
  return Step::kRecord;
}

}  // namespace multisum::lines
