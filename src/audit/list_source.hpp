// A checksum list read for an audit or an update: its records in byte
// order of the cleaned names, pass after pass. A regular file whose entries
// are already in that order (as the program writes lists) is read again
// for each pass and never held; standard input, other files and lists in
// other orders are held in memory, sorted, after one read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "lines/list_cursor.hpp"

namespace multisum::audit {

// Why an audit or an update refuses a list that standard output writes
// to: the report would be read as the list, or written into it.
inline constexpr std::string_view kListIsOutput = "standard output is the list itself";

// One record of the list.
struct ListRecord {
  enum class Kind {
    kEntry,     // a checksum line: the name and digest below are set
    kOther,     // a blank line or a comment
    kImproper,  // in none of the accepted forms, or too long to hold
  };
  Kind kind = Kind::kOther;
  std::size_t line_number = 0;
  std::string name;         // cleaned, for kEntry
  std::string digest_text;  // lowercase hexadecimal, for kEntry
  std::string raw;          // the record as read, without its line end; empty when too long
                            // or not kept (ListSource::Keep)
  lines::LineStyle form;    // the form its line matched, for kEntry
  // The algorithm its line is of, with the digest length the line has, for
  // kEntry.
  const digest::DigestRow* row = nullptr;

  // Member by member, so that the texts trade their buffers: the merge
  // walk hands a record on so for every line of a list.
  friend void swap(ListRecord& a, ListRecord& b) noexcept {
    std::swap(a.kind, b.kind);
    std::swap(a.line_number, b.line_number);
    a.name.swap(b.name);
    a.digest_text.swap(b.digest_text);
    a.raw.swap(b.raw);
    std::swap(a.form, b.form);
    std::swap(a.row, b.row);
  }
};

// What one read of the whole list told.
struct ListSurvey {
  std::size_t entries = 0;
  std::size_t first_improper = 0;  // its line number; 0 when every line is proper
  bool in_order = true;            // entries by cleaned name, repeats side by side
  // The form of the first checksum line, and its algorithm with the digest
  // length it has, for lines added to the list.
  std::optional<lines::LineStyle> form;
  const digest::DigestRow* row = nullptr;
  bool cr_lf = false;  // the lines end with CR LF
};

class ListSource {
 public:
  // The list NAME ("-": standard input) read with the command's algorithm
  // SELECTED, as verification reads it; ZERO: records end with NUL.
  ListSource(std::string name, const digest::DigestRow& selected, bool zero);

  // Reads the list once through. False, with Error(), when it cannot be
  // opened or read. Without SURVEY a regular file is only opened and taken
  // to be in order until a pass finds otherwise (OrderBroken); its survey
  // stays empty.
  bool Open(bool survey = true);
  // Open, reading the list from FD, which is at its start and stays the
  // caller's, open for as long as this source is.
  bool OpenDescriptor(int fd, bool survey = true);
  // Stands for a list that does not exist yet: no record at all.
  void OpenEmpty() { held_ = true; }

  // What the records read from now on keep: each the whole (an update
  // keeps lines as they were), all but the raw record (an audit shows none),
  // or the kind, line number and name alone (a pass that looks at the
  // order only).
  enum class Kept { kWhole, kAllButRaw, kNames };
  void Keep(Kept kept) { kept_ = kept; }
  const ListSurvey& Survey() const { return survey_; }

  // Starts a pass from the first record: the records of the list, the
  // entries in byte order of their names. A held list gives its blank
  // lines, comments and improper lines first, in their order, then its
  // entries; a list read again gives every record in its place.
  bool Begin();
  // The next record of the pass; false at its end, or when a read failed
  // (Error() is then set).
  bool Next(ListRecord& record);

  // Whether a pass over a list read again met an entry before the one
  // above it: its passes then mean nothing, and it must be held instead.
  bool OrderBroken() const { return order_broken_; }
  // Holds the list, sorted, for the passes from now on. False, with
  // Error(), when it cannot be read again.
  bool HoldNow();

  // The list as messages name it: "standard input" for "-".
  std::string_view ShownName() const { return shown_name_; }
  // "reason" of the failure, empty while there is none.
  const std::string& Error() const { return error_; }
  // The descriptor the list is read through when it is a regular file,
  // for a caller that reads its bytes between passes; -1 otherwise.
  int FileDescriptor() const { return identity_ ? read_fd_ : -1; }
  // The identity of the list's file when it is a regular file.
  const std::optional<os::FileIdentity>& Identity() const { return identity_; }

 private:
  bool Read(bool survey);
  bool ReadRecord(lines::ListCursor& cursor, ListRecord& record);
  // Adds RECORD, read in a whole pass, to the survey.
  void Note(const ListRecord& record);
  bool SurveyStream();
  bool HoldStream();
  bool ReadFailed(const lines::ListCursor& cursor);

  std::string name_;
  std::string shown_name_;
  Kept kept_ = Kept::kWhole;
  lines::ListCursor::Reading reading_;  // the command's algorithm, and how records end
  os::FileDescriptor fd_;
  int read_fd_ = -1;
  std::optional<os::FileIdentity> identity_;
  ListSurvey survey_;
  std::string error_;
  // A list read again each pass.
  std::optional<lines::ListCursor> reader_;
  std::string last_name_;  // of the entry read last in this pass
  bool order_broken_ = false;
  // A held list.
  bool held_ = false;
  std::vector<ListRecord> records_;
  std::size_t next_ = 0;
};

}  // namespace multisum::audit
