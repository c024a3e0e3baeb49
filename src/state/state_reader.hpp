// A state read beside its list: checked whole once, then read pass after
// pass, a record for each entry of the list in the order an audit meets
// them. Only one record is held at a time, so that memory does not grow
// with the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "lines/line_reader.hpp"
#include "state/state_format.hpp"

namespace multisum::state {

// Why a state cannot serve; the words follow the state's name in a notice.
enum class StateProblem {
  kNone,
  kUnreadable,   // a read failed
  kNotAState,    // its first line is not a state's
  kOtherList,    // made for the lines of another command, another record end, or other bytes
  kTruncated,    // it ends before its trailer
  kDamaged,      // a record or the trailer does not parse, or its bytes are not those written
};
std::string_view ProblemWords(StateProblem problem);

// What a survey of a state found out about its good records, for a scrub.
struct StateFacts {
  std::uint64_t records = 0;
  std::uint64_t good_bytes = 0;    // the recorded sizes of the good records
  std::int64_t earliest = 0;       // their earliest reading, as nanoseconds
  std::int64_t latest = 0;         // and their latest
};

// A time as nanoseconds since the epoch, held within the range of the type.
std::int64_t NanosecondsOf(os::Timestamp time);

class StateReader {
 public:
  // Reads the state open at FD, which it owns from now on.
  explicit StateReader(os::FileDescriptor fd) : fd_(std::move(fd)) {}

  // Reads the whole state once: a state with HEADER, as many records as
  // the trailer counts, bound to the list whose bytes have LIST_DIGEST,
  // with its own bytes unchanged. kNone when it serves. Its records are
  // parsed only as a pass reads them: bytes that are those it wrote are
  // records of its form, and a pass that meets one that is not stops there.
  StateProblem Check(const StateHeader& header, std::string_view list_digest);
  // The facts of a state that serves, in a pass of their own.
  StateFacts Survey();
  // The digest of the state's own bytes, its trailer's, once it served.
  const std::string& Digest() const { return digest_; }

  // Starts a pass at the first record; false when the state cannot be read
  // again.
  bool Begin();
  // The next record of the pass; false at its end or a failed read.
  bool Next(StateRecord& record);
  // The line of the record Next gave last, without its "\n", valid until
  // the next call of Next or Begin.
  std::string_view Line() const { return line_; }
  // Where in Line() the record's name begins.
  std::size_t NameAt() const { return name_at_; }

 private:
  os::FileDescriptor fd_;
  std::optional<lines::LineReader> reader_;
  std::string_view line_;   // of the record given last
  std::size_t name_at_ = 0;  // in line_
  std::uint64_t left_ = 0;  // records left in the pass
  std::uint64_t records_ = 0;
  std::string digest_;
};

}  // namespace multisum::state
