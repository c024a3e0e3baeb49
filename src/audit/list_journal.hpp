// The journal beside a list's state as a run keeps it (state/journal.hpp):
// found and checked under the list's lock, read back by the run that folds
// it into the state, written as readings are delivered, and removed once a
// state holds what it recorded.
#pragma once

#include <optional>
#include <string>

#include "base/file_descriptor.hpp"
#include "state/journal.hpp"

namespace multisum::audit {

// The journal's entry beside the state whose entry is STATE_ENTRY.
std::string JournalEntryOf(const std::string& state_entry);

class ListJournal {
 public:
  // Finds the journal ENTRY of the directory open at DIRECTORY, which stays
  // open for as long as this does, and opens it to read when it is there.
  void Find(int directory, std::string entry);

  // Whether the journal found is bound to HEADER and holds readings; one
  // that is not is removed, as what a run ended at another moment left.
  bool Applies(const state::JournalHeader& header);
  // The journal that applies, to read.
  state::JournalReader& Reader() { return *reader_; }

  // Starts a journal of this run's readings, bound to HEADER, in place of
  // any there. One that cannot be made records nothing: that costs only
  // the readings a run ended early would have kept.
  void Start(const state::JournalHeader& header);
  // Records a reading (a no-op where the journal could not be made).
  void Add(const state::JournalRecord& record);
  // A reading not recorded (state::JournalWriter::FlushWhenDue).
  void Pass();

  // Removes the journal, once a state in place holds what it recorded.
  void Remove();

 private:
  int directory_ = -1;
  std::string entry_;
  std::optional<state::JournalReader> reader_;
  os::FileDescriptor fd_;
  std::optional<state::JournalWriter> writer_;
};

}  // namespace multisum::audit
