// The state file beside a checksum list, line by line. It is text, so that
// it can be read and copied like the list:
//
//   multisum state 2 COMMAND newline|nul
//   KIND SIZE MODIFIED CHANGED DEVICE INODE VERIFIED NAME      (one per entry)
//   end RECORDS LIST_XXH128 STATE_XXH128
//
// The first line names the format, the command whose lines the list holds
// and how its records end, since the same bytes read otherwise give other
// entries. Then one record for each entry of the list, in the order an
// audit meets them (byte order of the cleaned names, repeats in the order
// of their lines): KIND is u, g or c (StateRecord::Kind), times are
// SECONDS.NANOSECONDS with nine digits, NAME is escaped as in a checksum
// line. The last line counts the records and binds the state to the exact
// bytes of the list it describes and to its own bytes before that line, so
// that a state of another list, a truncated one or a damaged one is told
// from a good one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/state_record.hpp"

namespace multisum::state {

// The state of the list LIST_FILE (an entry name, no directory) is the entry
// LIST_FILE followed by this, in the same directory.
inline constexpr std::string_view kStateSuffix = ".multisum-state";

struct StateHeader {
  std::string command;  // the command of the list's lines, such as sha256sum
  bool zero = false;    // the list's records end with NUL
  bool operator==(const StateHeader&) const = default;
};

struct StateTrailer {
  std::uint64_t records = 0;
  std::string list_digest;   // the binding digest of the list's bytes, lowercase hexadecimal
  std::string state_digest;  // that of the state's bytes before this line
};

// How the list's records end, in the state's and the journal's first
// lines: "newline", or "nul" for ZERO; and back, none for another word.
std::string_view EndingWord(bool zero);
std::optional<bool> ParseEndingWord(std::string_view word);

// Each line with its "\n".
std::string HeaderLine(const StateHeader& header);
std::string RecordLine(const StateRecord& record);
// The record line of RECORD under the name NAME (its own name left aside),
// appended to LINE.
void AppendRecordLine(std::string& line, const StateRecord& record, std::string_view name);
// The record line LINE (without its "\n", as ParseRecord took it, its name
// beginning at NAME_AT) with VERIFIED for its time of reading, appended to
// OUT with its "\n": a record whose reading alone is new keeps the rest of
// its line as it was read, and most records an audit reads are so.
void AppendWithReading(std::string& out, std::string_view line, std::size_t name_at,
                       os::Timestamp verified);
std::string TrailerLine(const StateTrailer& trailer);

// LINE without its "\n"; none, or false, for anything not of the form.
std::optional<StateHeader> ParseHeader(std::string_view line);
bool ParseRecord(std::string_view line, StateRecord& record);
// The same, and where in LINE the record's name begins.
bool ParseRecord(std::string_view line, StateRecord& record, std::size_t& name_at);
std::optional<StateTrailer> ParseTrailer(std::string_view line);
// Whether LINE begins as a trailer does, so that a damaged trailer is told
// from a damaged record.
bool LooksLikeTrailer(std::string_view line);

}  // namespace multisum::state
