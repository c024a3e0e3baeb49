// The records of a checksum list, one at a time, each told as what it is:
// the one reading of a list that verification, the audit, the update and the
// merge share. It puts the reader of a list's bytes (line_reader.hpp) and
// the reader of one line (list_line.hpp) together, so that no mode maps
// their outcomes itself.
//
//   ListCursor cursor(fd, {.selected = row, .zero = zero});
//   while (cursor.Next() == ListCursor::Step::kRecord) {
//     const Record& record = cursor.record();
//     switch (record.kind) { ... }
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

// One record of a list as the cursor read it. Its views stay valid until
// the cursor moves on.
struct Record {
  enum class Kind {
    kChecksum,  // a checksum line: the fields below are set
    kBlank,     // empty, or blanks only
    kComment,   // "#" after any blanks
    kImproper,  // in none of the accepted forms, or holding a NUL
    kTooLong,   // longer than LineReader::kLongestLine, skipped unread: no text
  };
  Kind kind = Kind::kBlank;
  std::size_t number = 0;  // its line number, counted from 1, too long lines too
  std::string_view text;   // the record as the list holds it, without its end

  // For kChecksum; null or empty for the other kinds.
  const digest::DigestRow* row = nullptr;  // the algorithm of its digest
  std::string_view name;                   // unescaped, exactly as to open
  std::string_view digest_text;            // as written: a part of TEXT
  bool escaped = false;  // NAME is unescaped from TEXT; else it is a part of TEXT
  // The form the line matched: tagged, else plain with the binary mark or
  // without; its digest in base64 or hexadecimal; zero as the list's
  // records are. The record end is the list's (ListCursor::CarriageReturns),
  // never a line's.
  LineStyle form;

  // Sets HEX, reusing its room, to the digest as lowercase hexadecimal,
  // whatever the line had; for kChecksum.
  void DigestHex(std::string& hex) const { DigestHexOf(digest_text, form.base64, *row, hex); }

  // Neither of these names a file: a blank line or a comment...
  bool Skipped() const { return kind == Kind::kBlank || kind == Kind::kComment; }
  // ...or a line that the list's reader cannot take, whatever the reason.
  bool Improper() const { return kind == Kind::kImproper || kind == Kind::kTooLong; }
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
  void ReadText();
  void FindFields();

  Reading reading_;
  LineReader reader_;
  const digest::DigestRow* last_length_ = nullptr;  // read the last plain line, for any_length
  ListFields fields_;
  std::string unescaped_;  // an escaped name, keeping its room from line to line
  Record record_;
};

}  // namespace multisum::lines
