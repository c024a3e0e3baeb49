// The journal beside a state: the readings a run makes, recorded as it
// makes them, so that a run ended before it writes its state (a kill, a
// crash, a night's time limit) loses only the readings of its last second.
// The next run of the list folds a journal that is bound to the state it
// finds into that state, and then removes it.
//
// A text line first, which binds the journal to the list's exact bytes and
// to the state it amends:
//
//   multisum journal 1 COMMAND newline|nul LIST_XXH128 BASE
//
// BASE is the STATE_XXH128 of the state the run found serving, or "none"
// where none served. Then entries of kEntrySize bytes: a record ('r') for
// each reading, with the number of its entry in the order of the state's
// records, in increasing order; and after each piece the run wrote, a check
// ('k') with the binding digest of every byte before it. Only the records before
// the last check that holds count: a piece cut short, or bytes that a
// crash left there, are dropped whole. Records are fixed-size and binary,
// numbers little-endian, so that a run that reads every file of a tree of
// small files pays next to nothing for its journal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "state/binding.hpp"
#include "state/state_format.hpp"
#include "state/state_record.hpp"

namespace multisum::state {

// The journal of the list LIST_FILE is the entry LIST_FILE followed by this,
// in the same directory as its state.
inline constexpr std::string_view kJournalSuffix = ".multisum-journal";

struct JournalHeader {
  StateHeader state;        // the command and record end of the list's lines
  std::string list_digest;  // the binding digest of the list's bytes
  std::string base;         // the state's own digest, or kNoBase
  bool operator==(const JournalHeader&) const = default;
};
inline constexpr std::string_view kNoBase = "none";

inline constexpr std::size_t kEntrySize = 72;

// A reading recorded in a journal: the record of entry number ENTRY.
struct JournalRecord {
  std::uint64_t entry = 0;
  StateRecord record;  // without its name: the entry's number names it
};

// The journal's first line, with its "\n"; its fields from LINE, without
// its "\n", or none.
std::string JournalHeaderLine(const JournalHeader& header);
std::optional<JournalHeader> ParseJournalHeader(std::string_view line);

// Collects records and writes them through SINK a piece at a time, each
// piece with its check: once it holds 1 MiB, or its first record has
// waited a second, and when Flush is called. The first line goes with the
// first piece, so that a run without readings leaves no journal.
class JournalWriter {
 public:
  // Takes BYTES; false once they cannot be written.
  using Sink = std::function<bool(std::string_view bytes)>;

  JournalWriter(const JournalHeader& header, Sink sink);
  // Writes what is held.
  ~JournalWriter() { Flush(); }
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // False once the sink refused: the journal then records nothing more,
  // which costs the readings a later run would have kept, nothing else.
  bool Add(const JournalRecord& record);
  // Writes what is held once its first record has waited a second: for a
  // run that records few of its readings, called at each one it leaves
  // out, so that a record is not held back by the unrecorded ones after it.
  bool FlushWhenDue();
  bool Flush();
  // Lets go of what is held unwritten.
  void Drop() { held_.clear(); }

 private:
  Sink sink_;
  BindingDigest digest_;
  std::string unwritten_header_;
  std::string held_;
  std::int64_t first_held_ = 0;  // when the first record held came, steady nanoseconds
  bool failed_ = false;
};

// A journal read back: checked whole once, then its records read in order.
class JournalReader {
 public:
  // Reads the journal open at FD, which it owns from now on.
  explicit JournalReader(os::FileDescriptor fd) : fd_(std::move(fd)) {}

  // Whether the journal is bound to HEADER and holds at least one checked
  // record.
  bool Check(const JournalHeader& header);

  // Starts a pass at the first record; then the next record, false at the
  // end of those checked or a failed read.
  bool Begin();
  bool Next(JournalRecord& record);

 private:
  bool Fill();

  os::FileDescriptor fd_;
  std::uint64_t records_start_ = 0;  // offset of the first entry
  std::uint64_t checked_end_ = 0;    // offset after the last check that holds
  std::uint64_t offset_ = 0;         // of the pass, in the file
  std::string buffer_;
  std::size_t taken_ = 0;  // bytes of buffer_ handed out
};

}  // namespace multisum::state
