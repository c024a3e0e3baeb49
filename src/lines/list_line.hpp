// Reading one record of a checksum list, in any of the forms that checksum
// tools write. The forms are written by checksum_line.hpp.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::lines {

struct ListLine {
  enum class Kind {
    kSkipped,    // blank, or a comment starting with "#"
    kImproper,   // none of the accepted forms
    kChecksum,   // a file to verify: the fields below are set
  };
  Kind kind = Kind::kSkipped;
  const digest::DigestRow* row = nullptr;  // the algorithm to verify with
  std::string name;                        // unescaped, exactly as to open
  std::string digest_text;                 // lowercase hexadecimal, whatever the line had
};

// Reads LINE, a record without its line end, in one of these forms, where
// a blank is a space or a tab:
//   HEX  NAME   HEX *NAME   HEX NAME   HEX<tab>NAME     (untagged)
//   TAG (NAME) = HEX   TAG(NAME)= HEX   TAG   (NAME) = HEX   (tagged: any
//                                        blanks before "(" and around "=")
// Blanks may stand before the first field. A tagged line may give its
// digest in base64 instead of HEX. A leading backslash says that
// NAME is escaped ("\\", "\n", "\r"), except in NUL-ended records (ZERO),
// which carry every name as it is. HEX has the length of the algorithm, in
// either case. A record holding a NUL is improper. With SELECTED, only
// lines of that algorithm are proper, of any length where its length may be
// chosen (BLAKE2b: the tag, or the untagged digest's own length, says it);
// without, only tagged lines are, each verified with the algorithm its tag
// names.
ListLine ReadListLine(std::string_view line, const digest::DigestRow* selected,
                      bool zero = false);

// The same, into LINE_READ, whose strings keep their room from line to line:
// a reader of millions of lines then allocates nothing per line. Its name and
// digest text are unspecified unless the kind is kChecksum.
void ReadListLine(std::string_view line, const digest::DigestRow* selected, bool zero,
                  ListLine& line_read);

// The fields of a record as the record holds them, for a reader that needs
// the name and digest of every line but keeps few of them (the merge): found
// without copying a byte.
struct ListFields {
  ListLine::Kind kind = ListLine::Kind::kSkipped;
  const digest::DigestRow* row = nullptr;
  // For kChecksum, views of the record: the name as written, escaped when
  // ESCAPED (and then a proper escape, see UnescapeName), and the digest
  // text in whichever case it was written, in base64 when BASE64.
  std::string_view name;
  std::string_view digest_text;
  bool escaped = false;
  bool base64 = false;
  // The form the line matched: tagged, else plain with the binary mark or
  // without.
  bool tagged = false;
  bool binary = false;
};

// Reads LINE as ReadListLine does, to the same kind, row and fields.
void FindListFields(std::string_view line, const digest::DigestRow* selected, bool zero,
                    ListFields& fields);

// The same for a LINE known to hold no NUL, which a reader may know at less
// cost (LineReader::HoldsNul): the search for one is spared.
void FindNulFreeListFields(std::string_view line, const digest::DigestRow* selected, bool zero,
                           ListFields& fields);

// Sets HEX, reusing its room, to DIGEST_TEXT, the digest of ROW that a
// checksum line gives (in base64 when BASE64), as lowercase hexadecimal.
void DigestHexOf(std::string_view digest_text, bool base64, const digest::DigestRow& row,
                 std::string& hex);

// Whether two digest texts of a list stand for the same digest: equal, or
// in hexadecimal equal but for the case of their letters.
bool SameDigestText(std::string_view a, std::string_view b);

}  // namespace multisum::lines
