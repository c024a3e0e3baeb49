#include "audit/list_journal.hpp"

#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::audit {

std::string JournalEntryOf(const std::string& state_entry) {
  std::string entry = state_entry;
  if (entry.ends_with(state::kStateSuffix)) entry.resize(entry.size() - state::kStateSuffix.size());
  return entry.append(state::kJournalSuffix);
}

void ListJournal::Find(int directory, std::string entry) {
  directory_ = directory;
  entry_ = std::move(entry);
  os::FileDescriptor fd = os::OpenRegularAt(directory_, entry_);
  if (fd.IsOpen()) reader_.emplace(std::move(fd));
}

bool ListJournal::Applies(const state::JournalHeader& header) {
  if (!reader_) return false;
  if (reader_->Check(header)) return true;
  Remove();
  return false;
}

void ListJournal::Start(const state::JournalHeader& header) {
  Remove();
  // Made with the first piece of readings, so that a run without any
  // leaves none.
  writer_.emplace(header, [this](std::string_view bytes) {
    if (!fd_.IsOpen()) fd_ = os::CreateExclusiveAt(directory_, entry_);
    return fd_.IsOpen() && !os::WriteLine(fd_.Get(), bytes).Failed();
  });
}

void ListJournal::Add(const state::JournalRecord& record) {
  if (writer_) writer_->Add(record);
}

void ListJournal::Pass() {
  if (writer_) writer_->FlushWhenDue();
}

void ListJournal::Remove() {
  // What is held goes nowhere: nothing is written after this.
  if (writer_) writer_->Drop();
  writer_.reset();
  // One this run cannot read (another user's, left by a run ended early)
  // goes as well.
  if (directory_ >= 0) os::RemoveAt(directory_, entry_);
  fd_ = os::FileDescriptor();
  reader_.reset();
}

}  // namespace multisum::audit
