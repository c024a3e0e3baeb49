// One checksum list being merged: its checksum lines one at a time, each
// with the name it stands for and the line as the list holds it. Whether
// they come in order is for the merge to judge, which compares them anyway.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "digest/digest_table.hpp"
#include "lines/line_reader.hpp"
#include "lines/list_line.hpp"

namespace multisum::merge {

class ListCursor {
 public:
  enum class Step {
    kLine,       // the fields below hold the next checksum line
    kEnd,        // the list has no more lines
    kImproper,   // the line numbered line_number() is no checksum line
    kFailed,     // a read failed with error()
  };

  // Reads FD, owned by the cursor unless it is standard input, as the list
  // called LIST_NAME. ZERO: records end with NUL, names are never escaped.
  // SELECTED: the only algorithm whose lines are proper; without one, tagged
  // lines of any algorithm and untagged lines of any digest length are, since
  // merging needs the name and the digest text, never the algorithm.
  ListCursor(std::string list_name, os::FileDescriptor fd, int fd_number, bool zero,
             const digest::DigestRow* selected);

  // Moves to the next checksum line, passing over blank lines and comments.
  Step Advance();

  const std::string& list_name() const { return list_name_; }
  // The line as it stood, without its line end, and the parts of the
  // current checksum line below; all valid until the next Advance.
  std::string_view line() const { return line_; }
  std::string_view name() const {  // unescaped
    return fields_.escaped ? std::string_view(unescaped_) : fields_.name;
  }
  // Whether the name is unescaped from the line; else it is part of it.
  bool escaped() const { return fields_.escaped; }
  // As written, in either case: a part of the line.
  std::string_view digest_text() const { return fields_.digest_text; }
  std::size_t line_number() const { return line_number_; }
  int error() const { return reader_.error(); }

 private:
  std::string list_name_;
  os::FileDescriptor owned_;
  bool zero_;
  const digest::DigestRow* selected_;
  const digest::DigestRow* last_length_ = nullptr;  // the row that read the last untagged line
  lines::LineReader reader_;
  std::size_t line_number_ = 0;
  // The current line as it stands in the reader's buffer, its fields there,
  // and an escaped name unescaped into a string that keeps its room from
  // line to line.
  std::string_view line_;
  lines::ListFields fields_;
  std::string unescaped_;
};

}  // namespace multisum::merge
