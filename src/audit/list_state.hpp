// The state beside a list as an audit or an update keeps it: found, checked
// against the list's bytes, read record by record beside the list's
// entries, and written anew through a replacement under the list's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/list_journal.hpp"
#include "audit/list_source.hpp"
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

// What a run of the list LIST_NAME, whose file is at LIST_PATH (where its
// links lead), never takes among its names: the list and the files kept
// beside it, its state and its journal, named as the list is named and
// where the links lead.
std::vector<std::string> KeptBeside(const std::string& list_name, const std::string& list_path);

// A record as the state gave it for an entry, with its line, so that a
// record that goes into the new state unchanged is copied as it was read
// rather than made anew: most records of a state are.
struct GivenRecord {
  state::StateRecord record;
  std::string line;  // empty where the state gave none
  std::size_t name_at = 0;  // where in LINE the name begins
};

class ListState {
 public:
  // For lists of ROW's lines whose records end with NUL when ZERO.
  ListState(const digest::DigestRow& row, bool zero);

  // Looks for the state at STATE_PATH. The run keeps a state when one
  // exists or REQUESTED asks for one; false when it keeps none.
  bool Find(const std::string& state_path, bool requested);

  // Readies the state's replacement: waits for the lock of its directory
  // unless LOCKED (the list's replacement holds it) and removes what an
  // earlier run left there; then opens the state and its journal to read
  // them. False, with Error(), when the directory cannot be reached or
  // locked.
  bool Prepare(bool locked);

  // Checks the state found against the list, whose bytes have LIST_DIGEST
  // (none: they could not be read). A state that does not serve is told
  // of in one notice on OUTPUT and every record read from it is unknown.
  // A journal bound to the state found (or to none, where none serves) is
  // then folded in by Fold; any other is removed.
  void Check(const std::optional<std::string>& list_digest, run::LineOutput& output);
  // Check in its two steps, for a run that must know before it tells:
  // Check finds, Tell writes the notice of a state that does not serve.
  void Check(const std::optional<std::string>& list_digest);
  void Tell(run::LineOutput& output) const;
  // Whether a journal that applies waits to be folded in.
  bool JournalApplies() const { return journal_applies_; }

  // Folds the readings of the journal that applies, which a run ended
  // before writing its state recorded, into the state: written anew, in
  // a pass over the entries of LIST, and put in place, the journal removed;
  // that state serves from then on. True where there is nothing to fold;
  // false, with Error(), when the state cannot be written.
  bool Fold(ListSource& list);

  // The state that serves, for a scrub's passes; null when none does.
  state::StateReader* Serving() { return serving_ ? &*reader_ : nullptr; }

  // Starts a pass over the records beside the entries, in the walk's order.
  void BeginPass();
  // The record of the next entry, whose cleaned name is NAME: the state's
  // while it serves and its names follow the entries, unknown otherwise;
  // without its name, which is the entry's. ENTRY: the entry's number in
  // the pass, which Note takes.
  state::StateRecord Next(std::string_view name, std::uint64_t& entry);
  // The same, the record and its line put into GIVEN, which is returned.
  const state::StateRecord& Next(std::string_view name, std::uint64_t& entry, GivenRecord& given);

  // Creates the temporary of the new state, and the journal of the run's
  // readings beside it; false, with Error(), when the state cannot be
  // made. Then Add each entry's record in order, and Commit once the
  // list's bytes are known.
  bool Create();
  // Begins the pass and the new state again, from their first record: the
  // records and the journal made since Create are dropped.
  bool Restart();
  bool Add(std::string_view name, const state::StateRecord& record);
  // Add, RECORD copied as GIVEN's line where it is GIVEN's record unchanged,
  // or but for its time of reading.
  bool Add(std::string_view name, const state::StateRecord& record, const GivenRecord& given);
  // Records in the journal a reading that gave entry ENTRY of the list
  // read the record RECORD, as soon as it is delivered: a run ended before
  // its Commit loses only the last second of them.
  void Note(std::uint64_t entry, const state::StateRecord& record);
  // A reading the run leaves out of the journal: the readings noted before
  // it still go out within their second.
  void Pass();
  bool Commit(std::string_view list_digest);
  // Commit in steps, for a state that goes into place with its list: its
  // last line written and the temporary finished (os::ListReplacement),
  // then placed through Replacement(), and Placed called.
  bool Finish(std::string_view list_digest);
  os::ListReplacement& Replacement() { return *replacement_; }
  void Placed() { journal_.Remove(); }
  const std::string& Error() const { return error_.empty() ? replacement_->Error() : error_; }

  // The state's name in messages.
  const std::string& Name() const { return name_; }

 private:
  state::StateHeader Header() const { return {std::string(row_.command), zero_}; }
  state::JournalHeader JournalHeaderNow() const;
  bool FoldFailed(const std::string& reason);
  // Reads the record of the next entry, named NAME, into read_: false
  // where the state tells nothing of it.
  bool NextRead(std::string_view name, std::uint64_t& entry);
  bool Reopen();

  const digest::DigestRow& row_;
  bool zero_;
  std::string name_;
  std::optional<state::StateReader> reader_;
  bool serving_ = false;
  bool in_step_ = false;  // the pass's records still follow the entries
  std::uint64_t next_entry_ = 0;  // of the pass
  state::StateRecord read_;       // the record read last
  std::optional<os::ListReplacement> replacement_;
  std::optional<state::StateWriter> writer_;
  std::string list_digest_;  // of the list the state and the journal are bound to
  ListJournal journal_;
  bool journal_applies_ = false;
  state::StateProblem problem_ = state::StateProblem::kNone;  // of the state found
  std::string error_;
};

}  // namespace multisum::audit
