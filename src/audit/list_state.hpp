// The state beside a list as an audit or an update keeps it: found, checked
// against the list's bytes, read record by record beside the list's
// entries, and written anew through a replacement under the list's lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/list_replacement.hpp"
#include "digest/digest_table.hpp"
#include "run/line_output.hpp"
#include "state/state_reader.hpp"
#include "state/state_record.hpp"
#include "state/state_writer.hpp"

namespace multisum::audit {

// The state of the list at LIST_PATH: beside it, its name followed by the
// state's suffix.
std::string StatePathOf(const std::string& list_path);

class ListState {
 public:
  // For lists of ROW's lines whose records end with NUL when ZERO.
  ListState(const digest::DigestRow& row, bool zero);

  // Looks for the state at STATE_PATH. The run keeps a state when one
  // exists or REQUESTED asks for one; false when it keeps none.
  bool Find(const std::string& state_path, bool requested);

  // Readies the state's replacement: waits for the lock of its directory
  // unless LOCKED (the list's replacement holds it) and removes what an
  // earlier run left there; then opens the state to read it. False, with
  // Error(), when the directory cannot be reached or locked.
  bool Prepare(bool locked);

  // Checks the state found against the list, whose bytes have LIST_DIGEST
  // (none: they could not be read). A state that does not serve is told
  // of in one notice on OUTPUT and every record read from it is unknown.
  void Check(const std::optional<std::string>& list_digest, run::LineOutput& output);

  // The state that serves, for a scrub's passes; null when none does.
  state::StateReader* Serving() { return serving_ ? &*reader_ : nullptr; }

  // Starts a pass over the records beside the entries, in the walk's order.
  void BeginPass();
  // The record of the next entry, whose cleaned name is NAME: the state's
  // while it serves and its names follow the entries, unknown otherwise.
  state::StateRecord Next(std::string_view name);

  // Creates the temporary of the new state; false, with Error(), when it
  // cannot. Then Add each entry's record in order, and
  // Commit once the list's bytes are known.
  bool Create();
  bool Add(const state::StateRecord& record);
  bool Commit(std::string_view list_digest);
  // Commit in steps, for a state that goes into place with its list: its
  // last line written and the temporary finished (os::ListReplacement),
  // then placed through Replacement().
  bool Finish(std::string_view list_digest);
  os::ListReplacement& Replacement() { return replacement_; }
  const std::string& Error() const { return replacement_.Error(); }

  // The state's name in messages.
  const std::string& Name() const { return name_; }

 private:
  const digest::DigestRow& row_;
  bool zero_;
  std::string name_;
  std::optional<state::StateReader> reader_;
  bool serving_ = false;
  bool in_step_ = false;  // the pass's records still follow the entries
  os::ListReplacement replacement_;
  std::optional<state::StateWriter> writer_;
};

}  // namespace multisum::audit
