#include "lines/list_cursor.hpp"

#include "lines/escapes.hpp"

namespace multisum::lines {

ListCursor::ListCursor(int fd, Reading reading)
    : reading_(reading), reader_(fd, reading.zero) {
  record_.form.zero = reading.zero;
}

ListCursor::Step ListCursor::Next() {
  // Read straight into the record's text, whose halves are then read as
  // they were written: a copy of the whole view would wait for both stores.
  const LineReader::Outcome outcome = reader_.Next(record_.text);
  if (outcome == LineReader::Outcome::kEnd) return Step::kEnd;
  if (outcome == LineReader::Outcome::kFailed) return Step::kFailed;
  ++record_.number;
  if (outcome == LineReader::Outcome::kTooLong) {
    record_.text = {};
    record_.kind = Record::Kind::kTooLong;
  } else {
    ReadText();
  }
  if (record_.kind == Record::Kind::kChecksum) return Step::kRecord;
  record_.row = nullptr;
  record_.name = {};
  record_.digest_text = {};
  record_.escaped = false;
  record_.form.tagged = false;
  record_.form.binary = false;
  record_.form.base64 = false;
  return Step::kRecord;
}

void ListCursor::ReadText() {
  // A record ended by NUL holds none; the reader finds one in a line at
  // less cost than the line's own search would.
  if (!reading_.zero && reader_.HoldsNul(record_.text)) {
    record_.kind = Record::Kind::kImproper;
    return;
  }
  FindFields();
  switch (fields_.kind) {
    case ListLine::Kind::kSkipped: {
      const bool blank = record_.text.find_first_not_of(kBlanks) == std::string_view::npos;
      record_.kind = blank ? Record::Kind::kBlank : Record::Kind::kComment;
      return;
    }
    case ListLine::Kind::kImproper:
      record_.kind = Record::Kind::kImproper;
      return;
    case ListLine::Kind::kChecksum:
      break;
  }
  record_.kind = Record::Kind::kChecksum;
  record_.row = fields_.row;
  record_.digest_text = fields_.digest_text;
  record_.escaped = fields_.escaped;
  record_.form.tagged = fields_.tagged;
  record_.form.binary = fields_.binary;
  record_.form.base64 = fields_.base64;
  if (fields_.escaped) {
    UnescapeName(fields_.name, unescaped_);
    record_.name = unescaped_;
  } else {
    record_.name = fields_.name;
  }
}

// A plain line needs the length of its digest to be told from its name:
// with any_length it is read with the row that read the list's last plain
// line, else with each row in turn.
void ListCursor::FindFields() {
  const std::string_view text = record_.text;
  FindNulFreeListFields(text, reading_.selected, reading_.zero, fields_);
  if (fields_.kind != ListLine::Kind::kImproper || reading_.selected != nullptr ||
      !reading_.any_length) {
    return;
  }
  if (last_length_ != nullptr) {
    FindNulFreeListFields(text, last_length_, reading_.zero, fields_);
    if (fields_.kind == ListLine::Kind::kChecksum) return;
  }
  for (const digest::DigestRow& row : digest::HashCommands) {
    FindNulFreeListFields(text, &row, reading_.zero, fields_);
    if (fields_.kind != ListLine::Kind::kChecksum) continue;
    last_length_ = &row;
    return;
  }
}

}  // namespace multisum::lines
