/*
 * Keeps the state file beside a checksum list: it reads the old state in step with the list's
 * entries and writes the new one through a replacement file. Find, Prepare and Check come first,
 * in that order; Fold then merges a journal left by an earlier run, and Create opens the new state
 * and this run's journal. In a pass, BeginPass and then one Next per listed entry give what the
 * old state knew, and Add writes what is known now. Commit puts the new state in place. serving_
 * says whether the old state may be used at all.
 */
#include "audit/list_state.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "audit/merge_walk.hpp"
#include "base/message.hpp"
#include "base/os.hpp"
#include "state/binding.hpp"

namespace multisum::audit {

std::string StatePathOf(const std::string& list_path) {
  return list_path + std::string(state::kStateSuffix);
}

// Names the state and the journal under the list's name as given and, unless LIST_PATH is empty,
// under that path too, so both spellings are covered.
std::vector<std::string> KeptBeside(const std::string& list_name, const std::string& list_path) {
  std::vector<std::string> kept = {list_name, StatePathOf(list_name),
                                   list_name + std::string(state::kJournalSuffix)};
  if (!list_path.empty()) {
    kept.push_back(StatePathOf(list_path));
    kept.push_back(list_path + std::string(state::kJournalSuffix));
  }
  return kept;
}

ListState::ListState(const digest::DigestRow& row, bool zero) : row_(row), zero_(zero) {}

// True when a state is wanted or seems to be there. An error such as EACCES counts as being there,
// so the trouble is not passed over silently; errno is looked at only after the status call
// failed.
bool ListState::Find(const std::string& state_path, bool requested) {
  name_ = state_path;
  struct stat status {};
  // A list whose name is as long as a name may be has no room for one.
  return requested || os::StatusOfLink(name_, status) ||
         (errno != ENOENT && errno != ENAMETOOLONG);
}

bool ListState::Prepare(bool locked) {
  // Before any file of the run is open and any worker started.
  state::ReadyBinding();
  replacement_.emplace();
  if (!replacement_->Prepare(name_, locked)) return false;
  journal_.Find(replacement_->Directory(), JournalEntryOf(replacement_->Entry()));
  os::FileDescriptor fd = os::OpenForReading(name_);
  if (fd.IsOpen()) reader_.emplace(std::move(fd));
  return true;
}

void ListState::Check(const std::optional<std::string>& list_digest, run::LineOutput& output) {
  Check(list_digest);
  Tell(output);
}

void ListState::Check(const std::optional<std::string>& list_digest) {
  if (list_digest) list_digest_ = *list_digest;
  // Without a state there is no problem to tell, yet serving_ stays false because it also needs
  // reader_. Without a digest of the list a state cannot be matched to it and counts as
  // unreadable.
  problem_ = !reader_      ? state::StateProblem::kNone
             : list_digest ? reader_->Check(Header(), *list_digest)
                           : state::StateProblem::kUnreadable;
  serving_ = reader_ && problem_ == state::StateProblem::kNone;
  // Comes after serving_ is set, because the header it compares names the state that serves.
  // Without a list digest the journal is neither used nor removed.
  journal_applies_ = list_digest && journal_.Applies(JournalHeaderNow());
}

void ListState::Tell(run::LineOutput& output) const {
  if (!reader_ || serving_) return;
  output.WriteNotice(Message(name_, std::string(state::ProblemWords(problem_))
                                        .append(": ignored, every listed file is read")));
}

// Binds a journal to the list's digest and to the state its readings add to, or to kNoBase when
// none serves, so that readings made over one state are not applied to another.
state::JournalHeader ListState::JournalHeaderNow() const {
  return {Header(), list_digest_, serving_ ? reader_->Digest() : std::string(state::kNoBase)};
}

// Writes a new state in which the journal's readings override the old state's records. It must run
// before Create, which removes the journal found, and Reopen drops any replacement begun. Both
// sides move forward by entry number: with readings for entries 2 and 5, entries 0, 1, 3 and 4
// keep the old records. It also works when no state serves, as Next still counts the entries.
bool ListState::Fold(ListSource& list) {
  if (!journal_applies_) return true;
  os::ListReplacement folded;
  if (!folded.Prepare(name_, /*locked=*/true) || !folded.Create()) {
    return FoldFailed(folded.Error());
  }
  state::StateWriter writer(Header(),
                            [&folded](std::string_view bytes) { return folded.Write(bytes); });
  state::JournalReader& journal = journal_.Reader();
  state::JournalRecord read;
  bool more = journal.Begin() && journal.Next(read);
  BeginPass();
  const auto list_failed = [&] {
    return FoldFailed(std::string(list.ShownName()).append(": ").append(list.Error()));
  };
  if (!list.Begin()) return list_failed();
  MergeWalk walk({}, list);
  WalkStep step;
  while (walk.Next(step)) {
    if (step.kind != WalkStep::Kind::kListedOnly) continue;
    std::uint64_t entry = 0;
    state::StateRecord record = Next(step.record.name, entry);
    while (more && read.entry < entry) more = journal.Next(read);
    if (more && read.entry == entry) record = read.record;
    if (!writer.Add(step.record.name, record)) return FoldFailed(folded.Error());
  }
  // The walk also ends on a failed read, and a state cut short there must not be committed.
  if (!list.Error().empty()) return list_failed();
  if (!writer.Finish(list_digest_) || !folded.Commit()) return FoldFailed(folded.Error());
  // Only after the commit: until then the journal holds the only copy of its readings.
  journal_.Remove();
  journal_applies_ = false;
  return Reopen();
}

bool ListState::FoldFailed(const std::string& reason) {
  error_ = reason;
  return false;
}

// The state just put in place is the one that serves, and the one the
// run's own replaces.
bool ListState::Reopen() {
  replacement_.emplace();
  if (!replacement_->Prepare(name_, /*locked=*/true)) return FoldFailed(replacement_->Error());
  reader_.reset();
  os::FileDescriptor fd = os::OpenForReading(name_);
  if (!fd.IsOpen()) return FoldFailed(name_ + ": " + std::strerror(errno));
  reader_.emplace(std::move(fd));
  // A state that does not check is no failure here; it just does not serve.
  serving_ = reader_->Check(Header(), list_digest_) == state::StateProblem::kNone;
  return true;
}

void ListState::BeginPass() {
  in_step_ = serving_ && reader_->Begin();
  next_entry_ = 0;
}

state::StateRecord ListState::Next(std::string_view name, std::uint64_t& entry) {
  state::StateRecord record;
  if (NextRead(name, entry)) {
    record.kind = read_.kind;
    record.status = read_.status;
    record.verified = read_.verified;
  }
  return record;
}

// Also keeps the line as read, for Add to copy. An empty line marks an entry the state told
// nothing of. The reference returned points into GIVEN and changes with its next use.
const state::StateRecord& ListState::Next(std::string_view name, std::uint64_t& entry,
                                          GivenRecord& given) {
  state::StateRecord& record = given.record;
  if (NextRead(name, entry)) {
    record.kind = read_.kind;
    record.status = read_.status;
    record.verified = read_.verified;
    given.line.assign(reader_->Line());
    given.name_at = reader_->NameAt();
  } else {
    record = {};
    given.line.clear();
  }
  return record;
}

// Numbers the entry even when the state has no more to tell, since the journal goes by these
// numbers. A state of a, b, d against a list of a, b, c, d serves a and b; c does not match, and d
// then gets nothing either until BeginPass.
bool ListState::NextRead(std::string_view name, std::uint64_t& entry) {
  entry = next_entry_++;
  // Read into a record of its own, whose name keeps its room from one
  // entry to the next; the one handed out carries no name.
  if (in_step_ && reader_->Next(read_) && read_.name == name) return true;
  // Once out of step, the rest of the state tells nothing of the entries.
  in_step_ = false;
  return false;
}

bool ListState::Create() {
  if (!replacement_->Create()) return false;
  // The writer calls back through this object, which must therefore stay where it is while the
  // writer lives.
  writer_.emplace(Header(), [this](std::string_view bytes) { return replacement_->Write(bytes); });
  if (!list_digest_.empty()) journal_.Start(JournalHeaderNow());
  return true;
}

bool ListState::Restart() {
  // The temporary made goes with the replacement it belongs to.
  replacement_.emplace();
  if (!replacement_->Prepare(name_, /*locked=*/true)) return FoldFailed(replacement_->Error());
  BeginPass();
  return Create();
}

bool ListState::Add(std::string_view name, const state::StateRecord& record) {
  return writer_->Add(name, record);
}

// Reuses the old line where it can: whole when nothing changed, with a new verified value when
// only that differs. A changed kind or status, or no old line, has the record written out anew.
// GIVEN must still be as Next filled it for this name.
bool ListState::Add(std::string_view name, const state::StateRecord& record,
                    const GivenRecord& given) {
  const state::StateRecord& was = given.record;
  if (given.line.empty() || record.kind != was.kind || record.status != was.status) {
    return writer_->Add(name, record);
  }
  if (record.verified == was.verified) return writer_->AddLine(given.line);
  return writer_->AddLine(given.line, given.name_at, record.verified);
}

// ENTRY is the number Next gave. Readings should come in rising order, as Fold goes through the
// journal only forward.
void ListState::Note(std::uint64_t entry, const state::StateRecord& record) {
  journal_.Add({entry, record});
}

void ListState::Pass() { journal_.Pass(); }

// A failure returns before the journal is removed, so the readings recorded there are kept.
bool ListState::Commit(std::string_view list_digest) {
  if (!writer_->Finish(list_digest) || !replacement_->Commit()) return false;
  journal_.Remove();
  return true;
}

bool ListState::Finish(std::string_view list_digest) {
  return writer_->Finish(list_digest) && replacement_->Finish();
}

}  // namespace multisum::audit
