#include "audit/update_list.hpp"

#include <unistd.h>

#include <span>

#include "base/list_replacement.hpp"
#include "audit/list_source.hpp"
#include "audit/list_state.hpp"
#include "audit/merge_walk.hpp"
#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "check/check_words.hpp"
#include "digest/file_digest.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "lines/record_end.hpp"
#include "lines/report_line.hpp"
#include "run/file_step.hpp"
#include "run/ordered_run.hpp"
#include "state/binding.hpp"
#include "state/trust.hpp"

namespace multisum::audit {
namespace {

// Why an update that would leave a list of checksum lines without any is
// refused, and how to start over on purpose.
constexpr std::string_view kNoLineLeft =
    "the update would leave no checksum line in the list; to start it anew, remove the list";

// Why an update that would add plain lines in base64 is refused where the
// list's form asks for plain lines: no later update or verification would
// read them.
constexpr std::string_view kPlainBase64 =
    "the lines added would be plain, and plain lines in base64 do not read back; give -tag";

struct UpdateItem {
  WalkStep step;
  digest::FileDigest result;  // for kYieldedOnly, and a listed file read
  state::StateRecord entry_state;  // for kBoth, with a state
  GivenRecord given;               // as the state gave it
  std::uint64_t entry = 0;         // the number of that entry, with a state
  bool read = false;          // for kBoth: the file was read
};

// One walk: kept records copied as they are, new names digested by the
// workers, every line written to the replacement in byte order of the
// names.
class UpdateSteps final : public run::Steps<UpdateItem> {
 public:
  UpdateSteps(const digest::DigestRow& row, std::span<const char* const> names, ListSource& list,
              lines::LineStyle style, const UpdateOptions& options,
              ListState* state, const os::PassedOver& passed_over,
              os::ListReplacement& replacement, run::LineOutput& output,
              run::WorkObserver* observer)
      : row_(row),
        walk_(names, list),
        passed_over_(passed_over),
        style_(style),
        options_(options),
        state_(state),
        step_(observer),
        replacement_(replacement),
        batch_(output) {}

  bool Next(UpdateItem& item) override {
    if (!walk_.Next(item.step)) return false;
    const WalkStep::Kind kind = item.step.kind;
    if (state_ != nullptr && (kind == WalkStep::Kind::kBoth || kind == WalkStep::Kind::kListedOnly)) {
      item.entry_state = state_->Next(item.step.record.name, item.entry, item.given);
    }
    return true;
  }

  void Work(UpdateItem& item, run::Worker& worker) override {
    item.read = false;
    if (item.step.kind == WalkStep::Kind::kYieldedOnly) {
      item.result = state_ == nullptr
                        ? step_.Digest(worker, row_, item.step.name, passed_over_)
                        : step_.DigestSteadily(worker, row_, item.step.name, passed_over_);
      return;
    }
    if (item.step.kind != WalkStep::Kind::kBoth || state_ == nullptr || !MustRead(item)) return;
    item.read = true;
    item.result =
        step_.DigestSteadily(worker, *item.step.record.row, item.step.name, passed_over_);
  }

  bool Deliver(UpdateItem& item) override {
    const WalkStep& step = item.step;
    switch (step.kind) {
      case WalkStep::Kind::kRecord:
        return Keep(step.record.raw);
      case WalkStep::Kind::kBoth:
        // Its line stays, as it was or rewritten.
        ++entries_written_;
        if (state_ != nullptr) return DeliverListed(item);
        return Keep(step.record.raw);
      case WalkStep::Kind::kListedOnly:
        return Report(lines::ReportLine(step.record.name, check::kRemoved));
      case WalkStep::Kind::kYieldedOnly:
        // A name that gives no digest gets no line, as in the file digest.
        if (!item.result.digest) return true;
        ++entries_written_;
        if (state_ != nullptr) KeepRecord(step.name, FoundGood(item.result));
        return Add(row_, step.name, lines::DigestText(*item.result.digest, style_)) &&
               Report(lines::ReportLine(step.name, check::kAdded));
    }
    return true;
  }

  bool Flush() override { return batch_.Flush(); }

  os::WriteOutcome Failure() const { return batch_.Failure(); }
  bool ListWriteFailed() const { return list_write_failed_; }
  bool StateWriteFailed() const { return state_write_failed_; }
  // The checksum lines of the new list.
  std::size_t EntriesWritten() const { return entries_written_; }
  // The digest text of the bytes written to the new list; call once, at
  // the end.
  std::string ListDigest() { return list_digest_.FinishText(); }

 private:
  // Whether the listed file of ITEM is read: its status is not what the
  // state proves, or it was found CORRUPT and the user accepts its content.
  // A file found CORRUPT is read too once its status moved, to learn
  // whether it was restored.
  bool MustRead(const UpdateItem& item) const {
    const state::StateRecord& record = item.entry_state;
    if (record.kind == state::StateRecord::Kind::kCorrupt && options_.accept_corrupt) return true;
    const std::optional<os::FileStatus> now = os::StatusOfName(item.step.name);
    if (!now) return true;
    if (record.kind == state::StateRecord::Kind::kCorrupt) {
      return state::DifferencesOf(record.status, *now) != state::kSameStatus;
    }
    return !state::MayTrust(record, *now);
  }

  // The record of a reading that gave RESULT: good when the file
  // held still, unknown when it was written meanwhile.
  static state::StateRecord FoundGood(const digest::FileDigest& result) {
    state::StateRecord record;
    const digest::ReadingWatch& watch = *result.watch;
    if (!watch.Steady()) return record;
    record.kind = state::StateRecord::Kind::kGood;
    record.status = watch.after;
    record.verified = watch.began;
    return record;
  }

  // A listed line with a state: kept unread, kept with its record renewed,
  // kept as it is where a reading cannot judge it or found it CORRUPT, or
  // rewritten for an edit.
  bool DeliverListed(UpdateItem& item) {
    const WalkStep& step = item.step;
    state::StateRecord& record = item.entry_state;
    if (!item.read) return KeepRecord(step.record.name, record, &item.given) && Keep(step.record.raw);
    if (!item.result.digest) {
      // The output's own file is kept as it was listed, unread.
      const bool unreadable = item.result.failure != digest::FileFailure::kPassedOver;
      if (unreadable && !options_.status &&
          !batch_.AddNotice(check::UnreadableNotice(step.name, item.result.error))) {
        return false;
      }
      return KeepRecord(step.record.name, record, &item.given) && Keep(step.record.raw);
    }
    const digest::ReadingWatch& watch = *item.result.watch;
    const std::string digest_text = digest::RenderDigestText(*item.result.digest);
    if (!watch.Steady()) {
      return KeepRecord(step.record.name, record, &item.given) && Keep(step.record.raw) &&
             Report(lines::ReportLine(step.name, check::kChanging));
    }
    const bool matched = digest_text == step.record.digest_text;
    const state::Verdict verdict = state::Judge(record, watch.after, matched);
    const bool corrupt = verdict == state::Verdict::kCorrupt ||
                         (!matched && record.kind == state::StateRecord::Kind::kCorrupt);
    // Accepted, the present content replaces a digest that no record
    // could judge as it replaces one found CORRUPT.
    if (matched || verdict == state::Verdict::kChanged || options_.accept_corrupt) {
      const state::StateRecord found = FoundGood(item.result);
      if (!KeepRecord(step.record.name, found)) return false;
      // Only a reading of a line that stays goes into the journal, which
      // serves the list as it was if this update does not end.
      if (matched) {
        state_->Note(item.entry, found);
        return Keep(step.record.raw);
      }
      return Add(*step.record.row, step.name, lines::DigestText(*item.result.digest, style_)) &&
             Report(lines::ReportLine(step.name, check::kChanged));
    }
    // Its line keeps the good digest until the user says otherwise.
    if (corrupt) {
      record.kind = state::StateRecord::Kind::kCorrupt;
      state_->Note(item.entry, record);
      return KeepRecord(step.record.name, record, &item.given) && Keep(step.record.raw) &&
             Report(lines::ReportLine(step.name, check::kCorrupt));
    }
    return KeepRecord(step.record.name, record, &item.given) && Keep(step.record.raw) &&
           Report(lines::ReportLine(step.name, check::kMismatched));
  }

  bool KeepRecord(std::string_view name, const state::StateRecord& record,
                  const GivenRecord* given = nullptr) {
    if (given != nullptr ? state_->Add(name, record, *given) : state_->Add(name, record)) {
      return true;
    }
    state_write_failed_ = true;
    return false;
  }

  // A kept line gets the record end of the list's lines, as an added one
  // does.
  bool Keep(const std::string& raw) {
    return WriteToList(raw) && WriteToList(lines::RecordEnd(style_.zero, style_.cr_lf));
  }

  bool Add(const digest::DigestRow& row, const char* name, const std::string& digest_text) {
    return WriteToList(lines::ChecksumLine(row, digest_text, name, style_));
  }

  bool WriteToList(std::string_view bytes) {
    list_digest_.Write(bytes);
    if (replacement_.Write(bytes)) return true;
    list_write_failed_ = true;
    return false;
  }

  bool Report(const std::string& line) { return options_.status || batch_.AddResult(line); }

  const digest::DigestRow& row_;  // of the lines added
  MergeWalk walk_;
  const os::PassedOver passed_over_;  // the list's file and that of the output
  lines::LineStyle style_;  // of the lines added, with the list's record end
  const UpdateOptions& options_;
  ListState* state_;
  run::FileStep step_;
  os::ListReplacement& replacement_;
  run::LineBatch batch_;
  bool list_write_failed_ = false;
  bool state_write_failed_ = false;
  std::size_t entries_written_ = 0;
  state::BindingDigest list_digest_;
};

}  // namespace

run::Outcome UpdateList(const digest::DigestRow& row, const std::string& list_name,
                        const std::vector<std::string>& operands, const UpdateOptions& options,
                        unsigned jobs, run::LineOutput& output, run::WorkObserver* observer) {
  const auto fail = [&](const std::string& message) {
    output.WriteNotice(message);
    return run::Outcome{kStatusFailure, {}};
  };
  if (list_name == expand::kStandardInputName) {
    return fail(Message(expand::kStandardInputName, "standard input cannot be updated"));
  }
  os::ListReplacement replacement([&](const std::string& line) { output.WriteNotice(line); });
  const auto replacement_failed = [&] {
    return fail(WithMessagePrefix(replacement.Error()).append("\n"));
  };
  if (!replacement.Prepare(list_name)) return replacement_failed();
  ListSource list(list_name, row, options.zero);
  const bool absent = replacement.ListDescriptor() < 0;
  if (absent) {
    list.OpenEmpty();
  } else if (!list.OpenDescriptor(replacement.ListDescriptor())) {
    return fail(Message(list_name, list.Error()));
  }
  // The report never goes into the list, nor gets a line in it: the file
  // standard output writes to is passed over among the new names.
  const std::optional<os::FileIdentity> own_output = os::RegularFileIdentity(STDOUT_FILENO);
  if (own_output && list.Identity() == own_output) return fail(Message(list_name, kListIsOutput));
  // The state lives beside the file the list's links lead to, under the
  // same lock, and what a killed run left there goes before the names are
  // taken.
  const std::string state_path = StatePathOf(replacement.ReplacedPath());
  ListState kept(row, options.zero);
  const bool keeping = kept.Find(state_path, options.state);
  if (keeping && !kept.Prepare(/*locked=*/true)) {
    return fail(WithMessagePrefix(kept.Error()).append("\n"));
  }
  const ListSurvey& survey = list.Survey();
  // A list this run cannot read whole is never rewritten: the lines it
  // does not understand would be lost.
  if (survey.first_improper != 0) {
    return fail(Message(list_name, std::to_string(survey.first_improper)
                                       .append(": improperly formatted checksum line")));
  }
  lines::LineStyle style = options.style.value_or(survey.form.value_or(options.new_list_style));
  // Base64 only when asked for, whatever the list's first line has, and
  // never in plain lines, which would not read back.
  style.base64 = options.base64;
  if (!lines::ReadsBack(style)) return fail(Message(list_name, kPlainBase64));
  // A list of CR LF lines keeps them, on its added lines too.
  style.cr_lf = survey.cr_lf;
  // The names are taken before the temporary exists, so that it is never
  // one of them.
  const expand::FileList yielded =
      YieldedNames(operands, options.names_files, options.expansion,
                   KeptBeside(list_name, replacement.ReplacedPath()));
  if (yielded.error != 0) return fail(expand::NamesFileFailure(yielded));
  // A name the operands should have yielded and did not would drop its
  // line as if its file were gone: an unmounted disk would empty the list.
  if (!yielded.unmatched.empty() || !yielded.unreadable.empty()) {
    for (const auto& operand : yielded.unmatched) {
      output.WriteNotice(expand::UnmatchedOperandNotice(operand));
    }
    for (const auto& directory : yielded.unreadable) {
      output.WriteNotice(expand::UnreadableDirectoryNotice(directory));
    }
    return {kStatusFailure, {}};
  }
  const auto emptied = [&] { return fail(Message(list_name, kNoLineLeft)); };
  if (survey.entries > 0 && yielded.names.empty()) return emptied();
  const std::span<const char* const> names(yielded.names.begin(), yielded.names.end());
  // Only the unlisted names are digested; finding them for a progress
  // line takes one more pass over the list, which reads no file.
  if (observer != nullptr) {
    std::vector<const char*> unlisted;
    if (!CollectUnlisted(names, list, unlisted)) return fail(Message(list_name, list.Error()));
    observer->MeasureNames(unlisted);
  }
  if (keeping) {
    // A state without its list describes nothing there is.
    kept.Check(absent ? std::optional<std::string>(state::BindingDigest().FinishText())
                      : state::DigestWholeFile(list.FileDescriptor()),
               output);
    if (!kept.Fold(list)) return fail(WithMessagePrefix(kept.Error()).append("\n"));
    kept.BeginPass();
    if (!kept.Create()) return fail(WithMessagePrefix(kept.Error()).append("\n"));
  }
  if (!replacement.Create()) return replacement_failed();
  if (!list.Begin()) return fail(Message(list_name, list.Error()));
  run::Workers workers(jobs, run::kLargeReadSize);
  // The lines added take the digest length of the list's lines, as they
  // take their form, unless -l chose one; the list's lines are all of the
  // row's algorithm.
  const digest::DigestRow& added_row =
      options.length_chosen || survey.row == nullptr ? row : *survey.row;
  UpdateSteps steps(added_row, names, list, style, options, keeping ? &kept : nullptr,
                    {list.Identity(), own_output}, replacement, output, observer);
  const auto state_failed = [&] { return fail(WithMessagePrefix(kept.Error()).append("\n")); };
  if (!run::RunInOrder(steps, workers)) {
    if (steps.StateWriteFailed()) return state_failed();
    if (!steps.ListWriteFailed()) return {kStatusFailure, steps.Failure()};
    return replacement_failed();
  }
  if (!list.Error().empty()) return fail(Message(list_name, list.Error()));
  const std::string list_digest = steps.ListDigest();
  if (survey.entries > 0 && steps.EntriesWritten() == 0) return emptied();
  if (!replacement.Finish()) return replacement_failed();
  // The list goes into place first, then at once its state, both written
  // and flushed before, the ending signals held: only a kill or a crash
  // between the two renames leaves the new list beside the old state,
  // which no longer matches it and is ignored by the next run. A state that
  // cannot be finished leaves the list to go into place alone.
  using Unplaced = os::ListReplacement::Unplaced;
  const bool state_finished = keeping && kept.Finish(list_digest);
  const Unplaced unplaced =
      state_finished ? os::ListReplacement::PlaceTogether(replacement, kept.Replacement())
      : replacement.Place() ? Unplaced::kNone
                            : Unplaced::kFirst;
  if (unplaced == Unplaced::kFirst) return replacement_failed();
  // The state lives in the list's directory: one flush settles both.
  replacement.Settle();
  if (unplaced == Unplaced::kNone && state_finished) kept.Placed();
  if (replacement.SignalHeld() || (keeping && kept.Replacement().SignalHeld())) {
    output.WriteNotice(Message(list_name, "updated, although a signal came as it was put in place"));
  }
  if (keeping && (!state_finished || unplaced == Unplaced::kSecond)) return state_failed();
  return {0, {}};
}

}  // namespace multisum::audit
