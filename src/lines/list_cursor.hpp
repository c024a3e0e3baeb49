// The records of a checksum list, one at a time, each told as what it is:
// the one reading of a list that verification, the audit, the update and the
// merge share. It puts the reader of a list's bytes (line_reader.hpp) and
// the reader of one line (list_line.hpp) together, so that no mode maps
// their outcomes itself.
//
//   ListCursor cursor(fd, {.selected = row, .zero = zero});
//   while (cursor.Next() == ListCursor::Step::kRecord) {
//     const Record& record = cursor.record();
//     switch (record.kind()) { ... }
//   }
//   // then kEnd, or kFailed with error()
//
// Memory is bounded by the longest record kept (LineReader::kLongestLine).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "lines/line_reader.hpp"
#include "lines/list_line.hpp"

namespace multisum::lines {

// One record of a list as the cursor read it: a view of the cursor, valid
// until it moves on. The fields are read where the line's reader found
// them, never copied, so that the record costs nothing over the reader.
class Record {
 public:
  enum class Kind {
    kChecksum,  // a checksum line: the fields below tell of it
    kBlank,     // empty, or blanks only
    kComment,   // "#" after any blanks
    kImproper,  // in none of the accepted forms, or holding a NUL
    kTooLong,   // longer than LineReader::kLongestLine, skipped unread: no text
  };
  Kind kind() const { return kind_; }
  // Its line number, counted from 1, too long lines too.
  std::size_t number() const { return number_; }
  // The record as the list holds it, without its end.
  std::string_view text() const { return text_; }

  // Neither of these names a file: a blank line or a comment...
  bool Skipped() const { return kind_ == Kind::kBlank || kind_ == Kind::kComment; }
  // ...or a line that the list's reader cannot take, whatever the reason.
  bool Improper() const { return kind_ == Kind::kImproper || kind_ == Kind::kTooLong; }

  // The rest for kChecksum only. The algorithm of its digest:
  const digest::DigestRow& row() const { return *fields_.row; }
  // Its name, unescaped, exactly as to open:
  std::string_view name() const { return fields_.escaped ? *unescaped_ : fields_.name; }
  // Whether the name was unescaped from the text; else it is a part of it:
  bool escaped() const { return fields_.escaped; }
  // Its digest as written, a part of the text:
  std::string_view digest_text() const { return fields_.digest_text; }
  // Sets HEX, reusing its room, to the digest as lowercase hexadecimal,
  // whatever the line had:
  void DigestHex(std::string& hex) const {
    DigestHexOf(fields_.digest_text, fields_.base64, *fields_.row, hex);
  }
  // The form the line matched: tagged, else plain with the binary mark or
  // without; its digest in base64 or hexadecimal; zero as the list's
  // records are. The record end is the list's (ListCursor::CarriageReturns),
  // never a line's.
  LineStyle form() const {
    return {.tagged = fields_.tagged,
            .binary = fields_.binary,
            .zero = zero_,
            .base64 = fields_.base64};
  }

 private:
  friend class ListCursor;

  Kind kind_ = Kind::kBlank;
  std::size_t number_ = 0;
  std::string_view text_;
  ListFields fields_;
  const std::string* unescaped_ = nullptr;
  bool zero_ = false;
};

class ListCursor {
 public:
  // Which lines are checksum lines, and how records end.
  struct Reading {
    // Only lines of this algorithm; none: tagged lines of any algorithm,
    // each read with the algorithm its tag names.
    const digest::DigestRow* selected = nullptr;
    // Records end with NUL instead of "\n", and names are never escaped.
    bool zero = false;
    // Without SELECTED, plain lines count too, read with the algorithm
    // whose digest length fits (the last one that did, else each in the
    // table's order): for a reader that needs each line's name and digest,
    // never its algorithm (the merge).
    bool any_length = false;
  };

  // Reads FD, which stays the caller's, from where it stands.
  ListCursor(int fd, Reading reading);
  // The record's views point into the cursor.
  ListCursor(const ListCursor&) = delete;
  ListCursor& operator=(const ListCursor&) = delete;

  enum class Step {
    kRecord,  // record() holds the next record
    kEnd,     // the list has no more
    kFailed,  // a read failed with error(); the records before it came out
  };
  Step Next();

  // The record read last, after kRecord.
  const Record& record() const { return record_; }
  // The errno of the failed read, after kFailed.
  int error() const { return reader_.error(); }
  // Whether the list's lines end with CR LF, as its first line decided
  // (record_end.hpp): known once the first record is read.
  bool CarriageReturns() const { return reader_.CarriageReturns(); }

 private:
  Reading reading_;
  LineReader reader_;
  const digest::DigestRow* last_length_ = nullptr;  // read the last plain line, for any_length
  std::string unescaped_;  // an escaped name, keeping its room from line to line
  Record record_;
};

}  // namespace multisum::lines
