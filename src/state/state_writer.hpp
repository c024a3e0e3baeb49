// A state written as a stream: its header, a record for each entry of the
// list in order, and the trailer that binds it, each through SINK, which
// puts the bytes where they go (the temporary that replaces the state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "state/binding.hpp"
#include "state/state_format.hpp"

namespace multisum::state {

class StateWriter {
 public:
  // Takes BYTES; false once they cannot be written.
  using Sink = std::function<bool(std::string_view bytes)>;

  StateWriter(const StateHeader& header, Sink sink);

  // Each false once the sink refused. The records are gathered and go to
  // the sink, and into the digest, in large pieces: a state holds a line
  // for every listed file.
  bool Add(const StateRecord& record) { return Add(record.name, record); }
  // RECORD under the name NAME, its own name left aside.
  bool Add(std::string_view name, const StateRecord& record);
  // The record whose line LINE (without its "\n") a state holds, copied as
  // it is: a record kept unchanged is not made anew.
  bool AddLine(std::string_view line);
  // The same record with VERIFIED for its time of reading, LINE's name
  // beginning at NAME_AT (AppendWithReading).
  bool AddLine(std::string_view line, std::size_t name_at, os::Timestamp verified);
  // The trailer, for the list whose bytes have LIST_DIGEST. Call once,
  // after the last record.
  bool Finish(std::string_view list_digest);

  std::uint64_t Records() const { return records_; }

 private:
  bool Added();
  bool Put();

  Sink sink_;
  BindingDigest digest_;
  std::string held_;  // the bytes not yet put
  std::uint64_t records_ = 0;
  bool failed_ = false;
};

}  // namespace multisum::state
