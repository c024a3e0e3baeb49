// One line of a checksum list, read in any of the forms that checksum tools
// write.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::verify {

struct ListLine {
  enum class Kind {
    kSkipped,    // blank, or a comment starting with "#"
    kImproper,   // none of the accepted forms
    kChecksum,   // a file to verify: the fields below are set
  };
  Kind kind = Kind::kSkipped;
  const digest::DigestRow* row = nullptr;  // the algorithm to verify with
  std::string name;                        // unescaped, exactly as to open
  std::string digest_text;                 // lowercase hexadecimal
};

// Reads LINE, without its "\n", in one of these forms, after one trailing
// "\r" is dropped:
//   HEX  NAME           HEX *NAME           (untagged)
//   TAG (NAME) = HEX    TAG(NAME)= HEX      (tagged)
// A leading backslash says that NAME is escaped ("\\", "\n", "\r"). HEX has
// the length of the algorithm, in either case. With SELECTED, only lines of
// that algorithm are proper; without, only tagged lines are, each verified
// with the algorithm its tag names.
ListLine ReadListLine(std::string_view line, const digest::DigestRow* selected);

}  // namespace multisum::verify
