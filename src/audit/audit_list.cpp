#include "audit/audit_list.hpp"

#include <unistd.h>

#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "audit/early_start.hpp"
#include "audit/fresh_digests.hpp"
#include "base/list_replacement.hpp"
#include "audit/list_source.hpp"
#include "audit/list_state.hpp"
#include "audit/merge_walk.hpp"
#include "base/exit_status.hpp"
#include "base/file_place.hpp"
#include "base/message.hpp"
#include "check/list_check.hpp"
#include "digest/file_digest.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "run/file_step.hpp"
#include "run/line_holding.hpp"
#include "run/ordered_run.hpp"
#include "state/binding.hpp"
#include "state/scrub_share.hpp"
#include "state/trust.hpp"

namespace multisum::audit {
namespace {

// A listed name that the operands no longer yield.
struct MissingEntry {
  std::string name;
  std::string digest_text;
  const digest::DigestRow* row = nullptr;  // of its line, with the line's digest length
  bool moved = false;  // paired with an unlisted name of the same digest
};

// What differs between the names and the list, found before any line is
// written: memory in proportion to the changes, not to the list.
struct Changes {
  std::vector<const char*> fresh;  // yielded, not listed, in byte order
  std::vector<std::optional<std::string>> fresh_digests;
  std::vector<std::string> moved_from;  // for each fresh name: OLD, or empty
  std::vector<MissingEntry> missing;    // in byte order
};

// The error of the directory that could not be read and that NAME lies
// below; 0 when there is none. Such a name was not looked for, so it is
// not missing: it could not be read.
int UnreadableAbove(std::string_view name,
                    const std::vector<expand::UnreadableDirectory>& unreadable) {
  for (const expand::UnreadableDirectory& directory : unreadable) {
    if (name.starts_with(directory.prefix)) return directory.error;
  }
  return 0;
}

// The first pass: the walk without a file read.
bool CollectChanges(std::span<const char* const> names, ListSource& list,
                    const std::vector<expand::UnreadableDirectory>& unreadable, Changes& changes) {
  if (!list.Begin()) return false;
  MergeWalk walk(names, list);
  WalkStep step;
  while (walk.Next(step)) {
    if (step.kind == WalkStep::Kind::kYieldedOnly) changes.fresh.push_back(step.name);
    if (step.kind == WalkStep::Kind::kListedOnly && UnreadableAbove(step.record.name, unreadable) == 0) {
      changes.missing.push_back({step.record.name, step.record.digest_text, step.record.row});
    }
  }
  return list.Error().empty();
}

// The row the unlisted names are digested with, which serve only to be
// paired with missing entries: that of the first missing line, whose
// digest length (under b2sum) may be another than ROW's; ROW when nothing
// is missing.
const digest::DigestRow& FreshRow(const digest::DigestRow& row, const Changes& changes) {
  return changes.missing.empty() ? row : *changes.missing.front().row;
}

// Pairs each missing entry, in byte order, with the first unpaired
// unlisted name of the same digest, in byte order.
void PairMoves(Changes& changes) {
  std::unordered_map<std::string_view, std::deque<std::size_t>> by_digest;
  for (std::size_t i = 0; i < changes.fresh.size(); ++i) {
    if (changes.fresh_digests[i]) by_digest[*changes.fresh_digests[i]].push_back(i);
  }
  changes.moved_from.assign(changes.fresh.size(), {});
  for (MissingEntry& entry : changes.missing) {
    const auto found = by_digest.find(entry.digest_text);
    if (found == by_digest.end() || found->second.empty()) continue;
    changes.moved_from[found->second.front()] = entry.name;
    found->second.pop_front();
    entry.moved = true;
  }
}

// How a listed file is taken, with a state.
enum class Reading {
  kRead,         // read, whatever its status
  kMayTrust,     // read unless its status proves it unchanged
  kTrusted,      // not read: its status proves it unchanged
  kWaiting,      // not read: a later scrub reads it
};

struct AuditItem {
  WalkStep step;
  digest::FileDigest result;     // for kBoth, once worked on
  bool matched = false;          // for kBoth: the listed digest
  state::StateRecord entry_state;  // for kBoth and kListedOnly, with a state
  GivenRecord given;               // as the state gave it
  std::uint64_t entry = 0;         // the number of that entry, with a state
  Reading reading = Reading::kRead;  // for kBoth, with a state
  const std::optional<std::string>* fresh_digest = nullptr;  // for kYieldedOnly
  std::string_view moved_from;   // for kYieldedOnly
  bool moved = false;            // for kListedOnly
};

// What the audit counts besides the lines and listed files that every check
// of a list counts (check::CheckCounts).
struct Counts {
  std::size_t missing = 0;
  std::size_t fresh = 0;
  std::size_t moved = 0;
  std::size_t corrupt = 0;
  std::size_t changed = 0;
  std::size_t changing = 0;
  std::size_t trusted = 0;
  std::size_t waiting = 0;
  bool state_unwritten = false;  // the new state could not be written
};

// What the audit keeps of a state: where its records come from and go, how
// listed files are taken, and the share a scrub reads.
struct StateKeeping {
  ListState* state = nullptr;  // none: the audit keeps no state
  bool trust = false;
  state::ScrubShare* scrub = nullptr;
};

// The last pass: the walk again, the listed and yielded files digested by
// the workers, every line delivered in byte order of the names.
class AuditSteps final : public run::Steps<AuditItem> {
 public:
  AuditSteps(MergeWalk walk, std::string_view list_name, const Changes& changes,
             const AuditOptions& options, StateKeeping keeping, const os::PassedOver& own_output,
             const std::vector<expand::UnreadableDirectory>& unreadable, run::LineOutput& output,
             run::WorkObserver* observer, bool hold_lines)
      : walk_(walk),
        list_name_(list_name),
        unreadable_(unreadable),
        own_output_(own_output),
        changes_(changes),
        options_(options),
        keeping_(keeping),
        step_(observer),
        batch_(output),
        check_(options_.check, list_name_, batch_),
        holding_(hold_lines) {}

  // Begun before the changes are known (EarlyStart): the pass goes until
  // its first change, where it ends, AHEAD reading ahead meanwhile; once
  // the changes are known (ChangesKnown), a run again goes on from there.
  void StartEarly(EarlyStart& ahead) {
    ahead_ = &ahead;
    changes_known_ = false;
  }
  void ChangesKnown() {
    ahead_ = nullptr;
    changes_known_ = true;
  }
  // Whether the pass ended at its first change, the changes unknown.
  bool Stopped() const { return stopped_at_.has_value(); }

  bool Next(AuditItem& item) override {
    if (stopped_at_) {
      item.step = std::move(*stopped_at_);
      stopped_at_.reset();
    } else if (!walk_.Next(item.step)) {
      return false;
    }
    const WalkStep& step = item.step;
    if (!changes_known_ && (step.kind == WalkStep::Kind::kYieldedOnly ||
                            step.kind == WalkStep::Kind::kListedOnly)) {
      stopped_at_ = std::move(item.step);
      return false;
    }
    if (step.kind == WalkStep::Kind::kYieldedOnly) FillFresh(item);
    if (step.kind == WalkStep::Kind::kListedOnly) FillMissing(item);
    if (keeping_.state != nullptr && step.kind != WalkStep::Kind::kRecord &&
        step.kind != WalkStep::Kind::kYieldedOnly) {
      item.entry_state = keeping_.state->Next(step.record.name, item.entry, item.given);
      item.reading = ReadingOf(item.entry_state);
    }
    return true;
  }

  void Work(AuditItem& item, run::Worker& worker) override {
    if (item.step.kind != WalkStep::Kind::kBoth) return;
    item.result = {};
    item.matched = false;
    if (keeping_.state == nullptr) {
      // Each line is checked with its own digest length, which a list of
      // BLAKE2b lines may choose.
      run::FileStep::Checked checked = step_.Check(worker, *item.step.record.row, item.step.name,
                                                   item.step.record.digest_text, own_output_);
      item.result = std::move(checked.result);
      item.matched = checked.matched;
      return;
    }
    if (item.reading == Reading::kWaiting) return;
    if (item.reading == Reading::kMayTrust) {
      const std::optional<os::FileStatus> now = os::StatusOfName(item.step.name);
      if (now && state::MayTrust(item.entry_state, *now)) {
        item.reading = Reading::kTrusted;
        return;
      }
    }
    item.result = step_.DigestSteadily(worker, *item.step.record.row, item.step.name, own_output_);
    item.matched = item.result.digest &&
                   digest::RenderDigestText(*item.result.digest) == item.step.record.digest_text;
  }

  bool Deliver(AuditItem& item) override {
    switch (item.step.kind) {
      case WalkStep::Kind::kRecord: return DeliverRecord(item.step.record);
      case WalkStep::Kind::kBoth:
        return keeping_.state == nullptr ? DeliverListed(item) : DeliverWithState(item);
      case WalkStep::Kind::kListedOnly:
        if (keeping_.state != nullptr) KeepRecord(item);
        return DeliverMissing(item);
      case WalkStep::Kind::kYieldedOnly: return DeliverFresh(item);
    }
    return true;
  }

  bool Ahead() override { return ahead_ != nullptr && ahead_->Step(); }

  bool Flush() override {
    if (holding_.MayWait(batch_.HeldBytes())) return true;
    holding_.Released();
    return batch_.Flush();
  }

  // Writes the lines still held at the end of the run.
  bool FlushHeld() { return batch_.Flush(); }

  const Counts& counts() const { return counts_; }
  const check::CheckCounts& check_counts() const { return check_.counts(); }
  os::WriteOutcome Failure() const { return batch_.Failure(); }

 private:
  // The walk meets the changes in the order the first pass found them.
  void FillFresh(AuditItem& item) {
    item.fresh_digest = nullptr;
    item.moved_from = {};
    const std::size_t at = next_fresh_;
    if (at >= changes_.fresh.size() || std::strcmp(changes_.fresh[at], item.step.name) != 0) {
      return;
    }
    ++next_fresh_;
    item.fresh_digest = &changes_.fresh_digests[at];
    item.moved_from = changes_.moved_from[at];
  }

  void FillMissing(AuditItem& item) {
    item.moved = false;
    const std::size_t at = next_missing_;
    if (at >= changes_.missing.size() || changes_.missing[at].name != item.step.record.name) {
      return;
    }
    ++next_missing_;
    item.moved = changes_.missing[at].moved;
  }

  bool DeliverRecord(const ListRecord& record) {
    if (record.kind != ListRecord::Kind::kImproper) return true;
    return check_.Improper(record.line_number);
  }

  bool DeliverListed(const AuditItem& item) {
    // The file the report itself goes to gets no line.
    if (!item.result.digest && item.result.failure == digest::FileFailure::kPassedOver) {
      return true;
    }
    return check_.Listed(item.step.name, item.result, item.matched);
  }

  // How a listed file of the record RECORD is taken: a scrub reads its
  // share; a trusting audit reads what its status does not prove.
  Reading ReadingOf(const state::StateRecord& record) {
    const bool chosen = keeping_.scrub == nullptr || keeping_.scrub->Reads(record);
    if (chosen && keeping_.scrub != nullptr) return Reading::kRead;
    if (keeping_.trust) return Reading::kMayTrust;
    return chosen ? Reading::kRead : Reading::kWaiting;
  }

  // The record of an entry goes into the new state as it is, or as the
  // reading found it; a state that cannot be written leaves the report
  // whole.
  void KeepRecord(const AuditItem& item) {
    if (!counts_.state_unwritten &&
        !keeping_.state->Add(item.step.record.name, item.entry_state, item.given)) {
      counts_.state_unwritten = true;
    }
  }

  // Records the reading of ITEM in the journal. Begun early, the pass may
  // walk a list out of order, whose entries it numbers otherwise than the
  // state does: until the changes are known (the list then known in order)
  // only a reading whose entry the state's record names goes in, since
  // the entries before it named theirs too.
  //
  // Outside a scrub a reading that only moves the time of a good record is
  // left out: the next such audit reads the file again anyway, and an
  // audit of a tree of small files would otherwise write a journal of
  // three quarters the state's size. Ended early, such a run loses only
  // those times (a later scrub reads those files sooner); every binding
  // it made and every CORRUPT it found is kept.
  void Note(const AuditItem& item) {
    if (changes_known_ || !item.given.line.empty()) {
      keeping_.state->Note(item.entry, item.entry_state);
    }
  }

  bool DeliverWithState(AuditItem& item) {
    const char* name = item.step.name;
    state::StateRecord& record = item.entry_state;
    if (item.reading == Reading::kTrusted) {
      ++counts_.trusted;
      KeepRecord(item);
      return check_.ReportUnlessQuiet(name, check::kUnchanged);
    }
    if (item.reading == Reading::kWaiting) {
      ++counts_.waiting;
      KeepRecord(item);
      return true;
    }
    if (!item.result.digest) {
      KeepRecord(item);
      return DeliverListed(item);
    }
    const digest::ReadingWatch& watch = *item.result.watch;
    if (!watch.Steady()) {
      ++counts_.changing;
      KeepRecord(item);
      return check_.Report(name, check::kChanging);
    }
    switch (state::Judge(record, watch.after, item.matched)) {
      case state::Verdict::kMatched: {
        const bool time_only =
            record.kind == state::StateRecord::Kind::kGood && record.status == watch.after;
        record.kind = state::StateRecord::Kind::kGood;
        record.status = watch.after;
        record.verified = watch.began;
        KeepRecord(item);
        if (!time_only || keeping_.scrub != nullptr) {
          Note(item);
        } else {
          keeping_.state->Pass();
        }
        return check_.Matched(name);
      }
      case state::Verdict::kCorrupt:
        ++counts_.corrupt;
        record.kind = state::StateRecord::Kind::kCorrupt;
        KeepRecord(item);
        Note(item);
        return check_.Report(name, check::kCorrupt);
      case state::Verdict::kChanged:
        ++counts_.changed;
        KeepRecord(item);
        return check_.Report(name, check::kChanged);
      case state::Verdict::kMismatched:
        break;
    }
    KeepRecord(item);
    return check_.Mismatched(name);
  }

  bool DeliverMissing(const AuditItem& item) {
    if (item.moved) return true;
    const std::string& name = item.step.record.name;
    if (const int error = UnreadableAbove(name, unreadable_); error != 0) {
      return check_.Unreadable(name, error);
    }
    if (options_.check.ignore_missing) return true;
    ++counts_.missing;
    return check_.Report(name, check::kMissing);
  }

  // An unlisted name that gives no digest (a directory a pattern matched,
  // a file that cannot be read) gets no line, as in the file digest.
  bool DeliverFresh(const AuditItem& item) {
    if (item.fresh_digest == nullptr || !*item.fresh_digest) return true;
    if (!item.moved_from.empty()) {
      ++counts_.moved;
      return check_.Report(item.step.name, check::kMovedFrom, item.moved_from);
    }
    ++counts_.fresh;
    return check_.Report(item.step.name, check::kNew);
  }

  MergeWalk walk_;
  std::string_view list_name_;
  const std::vector<expand::UnreadableDirectory>& unreadable_;  // below the operands
  const os::PassedOver own_output_;  // the file standard output writes to
  const Changes& changes_;
  const AuditOptions& options_;
  StateKeeping keeping_;
  run::FileStep step_;
  run::LineBatch batch_;
  check::ListCheck check_;
  run::LineHolding holding_;
  std::size_t next_fresh_ = 0;
  std::size_t next_missing_ = 0;
  Counts counts_;
  EarlyStart* ahead_ = nullptr;
  bool changes_known_ = true;
  std::optional<WalkStep> stopped_at_;  // the first change, while unknown
};

// The counts on standard error after those of every check of a list
// (CHECKED); whether the audit passed.
bool Conclude(const check::CheckCounts& checked, const Counts& counts,
              const AuditOptions& options, run::LineOutput& output) {
  const check::CheckOptions& check = options.check;
  const bool passed = check::Conclude(checked, check, output);
  check::Warn(counts.corrupt, check::kCorruptCount, check, output);
  check::Warn(counts.changed, check::kChangedCount, check, output);
  check::Warn(counts.changing, check::kChangingCount, check, output);
  check::Warn(counts.missing, check::kMissingCount, check, output);
  check::Warn(counts.fresh, check::kNewCount, check, output);
  check::Warn(counts.moved, check::kMovedCount, check, output);
  if (!check.status && counts.trusted > 0) {
    output.WriteNotice(check::CountNotice(counts.trusted, check::kTrustedCount));
  }
  if (!check.status && counts.waiting > 0) {
    output.WriteNotice(check::CountNotice(counts.waiting, check::kWaitingCount));
  }
  return passed && counts.missing == 0 && counts.fresh == 0 && counts.moved == 0 &&
         counts.changed == 0 && counts.changing == 0;
}

// The share a scrub reads, found in passes over the state that serves; with
// none, every record is unknown and every file is read.
void FindScrubShare(ListState& kept, std::uint64_t share, std::optional<state::ScrubShare>& scrub) {
  state::StateReader* reader = kept.Serving();
  const state::StateFacts facts = reader != nullptr ? reader->Survey() : state::StateFacts{};
  scrub.emplace(facts.good_bytes, facts.earliest, facts.latest, share);
  while (reader != nullptr && scrub->WantsPass() && reader->Begin()) {
    state::StateRecord record;
    while (reader->Next(record)) {
      if (record.kind == state::StateRecord::Kind::kGood) {
        scrub->Count(state::NanosecondsOf(record.verified), record.status.size);
      }
    }
    scrub->EndPass();
  }
}

// Where the list LIST_NAME lives, and its state beside it: the file its
// links lead to; empty for standard input or a list that cannot be found.
std::string ListPathFor(const std::string& list_name) {
  if (list_name == expand::kStandardInputName) return {};
  os::FilePlace place;
  if (os::FindFilePlace(list_name, place) != os::PlaceFailure::kNone || !place.exists) return {};
  return place.path;
}

}  // namespace

run::Outcome AuditList(const digest::DigestRow& row, const std::string& list_name,
                       const std::vector<std::string>& operands, const AuditOptions& options,
                       unsigned jobs, run::LineOutput& output, run::WorkObserver* observer) {
  ListSource list(list_name, row, options.check.zero);
  list.Keep(ListSource::Kept::kAllButRaw);
  const auto list_failed = [&] {
    output.WriteNotice(Message(list.ShownName(), list.Error()));
    return run::Outcome{kStatusFailure, {}};
  };
  const bool state_asked = options.state || options.trust || options.scrub;
  if (state_asked && list_name == expand::kStandardInputName) {
    output.WriteNotice(Message(kStandardInputSubject, "a list read from standard input keeps no state"));
    return {kStatusFailure, {}};
  }
  // With a state the list's lock is taken, as an update takes it, and the
  // list read is the file locked; the state beside it is then locked too,
  // and what a killed run left there removed, before the names are taken:
  // neither it nor its temporary is one.
  std::string list_path = ListPathFor(list_name);
  ListState kept(row, options.check.zero);
  bool keeping = !list_path.empty() && kept.Find(StatePathOf(list_path), state_asked);
  os::ListReplacement list_lock([&](const std::string& line) { output.WriteNotice(line); });
  if (keeping) {
    if (!list_lock.Prepare(list_name)) {
      output.WriteNotice(WithMessagePrefix(list_lock.Error()).append("\n"));
      return {kStatusFailure, {}};
    }
    list_path = list_lock.ReplacedPath();
    keeping = list_lock.ListDescriptor() >= 0 && kept.Find(StatePathOf(list_path), state_asked);
  }
  if (keeping && !kept.Prepare(/*locked=*/true)) {
    output.WriteNotice(WithMessagePrefix(kept.Error()).append("\n"));
    return {kStatusFailure, {}};
  }
  // A list in order is read twice, not three times: the first pass finds
  // out whether it is.
  const bool opened = keeping ? list.OpenDescriptor(list_lock.ListDescriptor(), /*survey=*/false)
                              : list.Open(/*survey=*/false);
  if (!opened) return list_failed();
  // The report never reads itself: the file it goes to gets no line, and
  // one that is the list is refused before a line is read.
  const std::optional<os::FileIdentity> own_output = os::RegularFileIdentity(STDOUT_FILENO);
  if (own_output && list.Identity() == own_output) {
    output.WriteNotice(Message(list.ShownName(), kListIsOutput));
    return {kStatusFailure, {}};
  }
  std::vector<std::string> left_out;
  if (list_name != expand::kStandardInputName) {
    left_out = KeptBeside(list_name, list_path);
  }
  // One set of workers for every pass that reads files.
  run::Workers workers(jobs, run::kLargeReadSize);
  // Several jobs, asked for speed, may hold their lines where nobody takes
  // them as they come, as the file digest does.
  const bool hold_lines = jobs > 1 && run::LineHolding::HarmlessFor(STDOUT_FILENO);
  Changes changes;
  std::optional<AuditSteps> steps;
  bool went = false;
  // The state is checked against the list first, and told of where a run
  // that begins late would tell it.
  std::optional<std::string> list_digest;
  if (keeping) {
    list_digest = state::DigestWholeFile(list.FileDescriptor());
    kept.Check(list_digest);
  }
  // There the last pass may begin before the walk and the list are read
  // whole, and go on until its first change (EarlyStart); with a state,
  // only where it serves as it is, with no journal to fold in and no share
  // of a scrub to find, so that only a list out of order makes the pass
  // begin again, and the state's pass with it.
  const bool early_state = !keeping || (kept.Serving() != nullptr && !kept.JournalApplies() &&
                                        !options.scrub);
  std::optional<EarlyStart> early;
  if (hold_lines && early_state && observer == nullptr && options.expansion.observer == nullptr &&
      MayStream(operands, options.names_files)) {
    early.emplace(operands, options.expansion, left_out, output);
    const bool read_again = list.FileDescriptor() >= 0 &&
                            early->Open(list, list.FileDescriptor(), row, options.check.zero);
    if (!read_again || workers.Start() == 0 || !list.Begin()) early.reset();
  }
  StateKeeping keeping_state;
  bool state_begun = false;  // the state's pass and the new state made
  if (early && keeping) {
    kept.BeginPass();
    if (!kept.Create()) {
      output.WriteNotice(WithMessagePrefix(kept.Error()).append("\n"));
      return {kStatusFailure, {}};
    }
    keeping_state = {&kept, options.trust, nullptr};
    state_begun = true;
  }
  if (early) {
    steps.emplace(MergeWalk(early->names(), list), list.ShownName(), changes, options,
                  keeping_state, own_output, early->names().Unreadable(), early->output(),
                  observer, hold_lines);
    steps->StartEarly(*early);
    went = run::RunInOrder(*steps, workers);
    // The list out of order: its lines are dropped, and the audit begins
    // again with the names found.
    if (!early->Finish()) steps.reset();
    const os::WriteOutcome held_failure = early->output().Failure();
    if (steps && held_failure.Failed()) return {kStatusFailure, held_failure};
  }
  const expand::FileList yielded =
      early ? expand::FileList{}
            : YieldedNames(operands, options.names_files, options.expansion, left_out);
  if (yielded.error != 0) {
    output.WriteNotice(expand::NamesFileFailure(yielded));
    return {kStatusFailure, {}};
  }
  const std::vector<expand::UnreadableDirectory>& unreadable =
      early ? early->names().Unreadable() : yielded.unreadable;
  const std::span<const char* const> names =
      early ? early->names().All()
            : std::span<const char* const>(yielded.names.begin(), yielded.names.end());
  if (steps && went && steps->Stopped()) {
    // Begun early and ended at the first change: the changes are found
    // now, through the second reading of the list, which is in order.
    early->list().Keep(ListSource::Kept::kAllButRaw);
    if (!CollectChanges(names, early->list(), unreadable, changes)) {
      output.WriteNotice(Message(list.ShownName(), early->list().Error()));
      return {kStatusFailure, {}};
    }
    changes.fresh_digests = DigestNames(FreshRow(row, changes), changes.fresh, workers, observer,
                                        {list.Identity(), own_output});
    PairMoves(changes);
    steps->ChangesKnown();
    went = run::RunInOrder(*steps, workers);
  }
  if (!steps) {
    for (const expand::UnreadableDirectory& directory : unreadable) {
      output.WriteNotice(expand::UnreadableDirectoryNotice(directory));
    }
    // Each yielded name is digested once: the unlisted ones first, the
    // others as their lines come.
    if (observer != nullptr) observer->MeasureNames(names);
    if (!CollectChanges(names, list, unreadable, changes)) return list_failed();
    if (list.OrderBroken()) {
      changes = {};
      if (!list.HoldNow() || !CollectChanges(names, list, unreadable, changes)) {
        return list_failed();
      }
    }
    changes.fresh_digests = DigestNames(FreshRow(row, changes), changes.fresh, workers, observer,
                                        {list.Identity(), own_output});
    PairMoves(changes);
  }
  std::optional<state::ScrubShare> scrub;
  if (keeping && state_begun && !steps) {
    // Begun early over a list out of order, the pass begins again, and
    // the state with it.
    if (!kept.Restart()) {
      output.WriteNotice(WithMessagePrefix(kept.Error()).append("\n"));
      return {kStatusFailure, {}};
    }
  } else if (keeping && !state_begun) {
    kept.Tell(output);
    if (!kept.Fold(list)) {
      output.WriteNotice(WithMessagePrefix(kept.Error()).append("\n"));
      return {kStatusFailure, {}};
    }
    if (options.scrub) FindScrubShare(kept, *options.scrub, scrub);
    kept.BeginPass();
    if (!kept.Create()) {
      output.WriteNotice(WithMessagePrefix(kept.Error()).append("\n"));
      return {kStatusFailure, {}};
    }
    keeping_state = {&kept, options.trust, scrub ? &*scrub : nullptr};
  }
  if (!steps) {
    if (!list.Begin()) return list_failed();
    steps.emplace(MergeWalk(names, list), list.ShownName(), changes, options, keeping_state,
                  own_output, unreadable, output, observer, hold_lines);
    went = run::RunInOrder(*steps, workers);
  }
  if (!went || !steps->FlushHeld()) return {kStatusFailure, steps->Failure()};
  if (!list.Error().empty()) return list_failed();
  bool state_written = true;
  if (keeping) {
    state_written = !steps->counts().state_unwritten && list_digest && kept.Commit(*list_digest);
    if (!state_written) {
      output.WriteNotice(kept.Error().empty()
                             ? Message(kept.Name(), "not written: the list could not be read again")
                             : WithMessagePrefix(kept.Error()).append("\n"));
    }
  }
  // A directory that could not be read hides what may be new in it.
  const bool passed = Conclude(steps->check_counts(), steps->counts(), options, output) &&
                      state_written && unreadable.empty();
  if (steps->counts().corrupt > 0) return {kStatusCorrupt, {}};
  return {passed ? 0 : kStatusFailure, {}};
}

}  // namespace multisum::audit
