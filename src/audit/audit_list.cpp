#include "audit/audit_list.hpp"

#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "audit/fresh_digests.hpp"
#include "audit/list_source.hpp"
#include "audit/merge_walk.hpp"
#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "digest/file_digest.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "run/file_step.hpp"
#include "run/ordered_run.hpp"

namespace multisum::audit {
namespace {

// A listed name that the operands no longer yield.
struct MissingEntry {
  std::string name;
  std::string digest_text;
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

// The first pass: the walk without a file read.
bool CollectChanges(std::span<const char* const> names, ListSource& list, Changes& changes) {
  if (!list.Begin()) return false;
  MergeWalk walk(names, list);
  WalkStep step;
  while (walk.Next(step)) {
    if (step.kind == WalkStep::Kind::kYieldedOnly) changes.fresh.push_back(step.name);
    if (step.kind == WalkStep::Kind::kListedOnly) {
      changes.missing.push_back({step.record.name, step.record.digest_text});
    }
  }
  return list.Error().empty();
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

struct AuditItem {
  WalkStep step;
  digest::FileDigest result;     // for kBoth, once worked on
  bool matched = false;          // for kBoth: the listed digest
  const std::optional<std::string>* fresh_digest = nullptr;  // for kYieldedOnly
  std::string_view moved_from;   // for kYieldedOnly
  bool moved = false;            // for kListedOnly
};

struct Counts {
  std::size_t improper = 0;
  std::size_t unreadable = 0;
  std::size_t mismatched = 0;
  std::size_t missing = 0;
  std::size_t fresh = 0;
  std::size_t moved = 0;
};

// The last pass: the walk again, the listed and yielded files digested by
// the workers, every line delivered in byte order of the names.
class AuditSteps final : public run::OrderedSteps<AuditItem> {
 public:
  AuditSteps(const digest::DigestRow& row, std::span<const char* const> names, ListSource& list,
             const Changes& changes, const AuditOptions& options, unsigned jobs,
             run::LineOutput& output, run::WorkObserver* observer)
      : row_(row),
        walk_(names, list),
        list_name_(list.ShownName()),
        changes_(changes),
        options_(options),
        step_(jobs, run::kLargeReadSize, observer),
        batch_(output) {}

  bool Next(AuditItem& item) override {
    if (!walk_.Next(item.step)) return false;
    const WalkStep& step = item.step;
    if (step.kind == WalkStep::Kind::kYieldedOnly) FillFresh(item);
    if (step.kind == WalkStep::Kind::kListedOnly) FillMissing(item);
    return true;
  }

  void Work(AuditItem& item, unsigned worker) override {
    if (item.step.kind != WalkStep::Kind::kBoth) return;
    run::FileStep::Checked checked =
        step_.Check(worker, row_, item.step.name, item.step.record.digest_text);
    item.result = std::move(checked.result);
    item.matched = checked.matched;
  }

  bool Deliver(AuditItem& item) override {
    switch (item.step.kind) {
      case WalkStep::Kind::kRecord: return DeliverRecord(item.step.record);
      case WalkStep::Kind::kBoth: return DeliverListed(item);
      case WalkStep::Kind::kListedOnly: return DeliverMissing(item);
      case WalkStep::Kind::kYieldedOnly: return DeliverFresh(item);
    }
    return true;
  }

  bool Flush() override { return batch_.Flush(); }

  const Counts& counts() const { return counts_; }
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
    ++counts_.improper;
    if (!options_.check.warn || options_.check.status) return true;
    return batch_.AddNotice(lines::ImproperLineNotice(list_name_, record.line_number));
  }

  bool DeliverListed(const AuditItem& item) {
    const char* name = item.step.name;
    if (!item.result.digest) {
      if (item.result.failure == digest::FileFailure::kMissing && options_.check.ignore_missing) {
        return true;
      }
      ++counts_.unreadable;
      if (!options_.check.status &&
          !batch_.AddNotice(lines::UnreadableNotice(name, item.result.error))) {
        return false;
      }
      return Report(lines::ReportLine(name, lines::kUnreadable));
    }
    if (item.matched) {
      return options_.check.quiet || Report(lines::ReportLine(name, lines::kMatched));
    }
    ++counts_.mismatched;
    return Report(lines::ReportLine(name, lines::kMismatched));
  }

  bool DeliverMissing(const AuditItem& item) {
    if (item.moved || options_.check.ignore_missing) return true;
    ++counts_.missing;
    return Report(lines::ReportLine(item.step.record.name, "MISSING"));
  }

  // An unlisted name that gives no digest (a directory a pattern matched,
  // a file that cannot be read) gets no line, as in the file digest.
  bool DeliverFresh(const AuditItem& item) {
    if (item.fresh_digest == nullptr || !*item.fresh_digest) return true;
    if (!item.moved_from.empty()) {
      ++counts_.moved;
      return Report(lines::ReportLine(item.step.name, "MOVED from", item.moved_from));
    }
    ++counts_.fresh;
    return Report(lines::ReportLine(item.step.name, "NEW"));
  }

  bool Report(const std::string& line) { return options_.check.status || batch_.AddResult(line); }

  const digest::DigestRow& row_;
  MergeWalk walk_;
  std::string_view list_name_;
  const Changes& changes_;
  const AuditOptions& options_;
  run::FileStep step_;
  run::LineBatch batch_;
  std::size_t next_fresh_ = 0;
  std::size_t next_missing_ = 0;
  Counts counts_;
};

// The counts on standard error, in the style of verification; whether the
// audit passed.
bool Conclude(const Counts& counts, const AuditOptions& options, run::LineOutput& output) {
  if (!options.check.status) {
    const auto warn = [&](std::size_t count, lines::CountWording wording) {
      if (count > 0) output.WriteNotice(lines::CountWarning(count, wording));
    };
    warn(counts.improper, lines::kImproperCount);
    warn(counts.unreadable, lines::kUnreadableCount);
    warn(counts.mismatched, lines::kMismatchedCount);
    warn(counts.missing, lines::kMissingCount);
    warn(counts.fresh, lines::kNewCount);
    warn(counts.moved, lines::kMovedCount);
  }
  return counts.unreadable == 0 && counts.mismatched == 0 && counts.missing == 0 &&
         counts.fresh == 0 && counts.moved == 0 && !(options.check.strict && counts.improper > 0);
}

}  // namespace

run::Outcome AuditList(const digest::DigestRow& row, const std::string& list_name,
                       const std::vector<std::string>& operands, const AuditOptions& options,
                       unsigned jobs, run::LineOutput& output, run::WorkObserver* observer) {
  ListSource list(list_name, row, options.check.zero);
  const auto list_failed = [&] {
    output.WriteNotice(Message(list.ShownName(), list.Error()));
    return run::Outcome{kStatusFailure, {}};
  };
  // A list in order is read twice, not three times: the first pass finds
  // out whether it is.
  if (!list.Open(/*survey=*/false)) return list_failed();
  const std::string left_out = list_name == expand::kStandardInputName ? "" : list_name;
  const expand::FileList yielded =
      YieldedNames(operands, options.names_files, options.expansion, left_out);
  if (yielded.error != 0) {
    output.WriteNotice(expand::NamesFileFailure(yielded));
    return {kStatusFailure, {}};
  }
  const std::span<const char* const> names(yielded.names.begin(), yielded.names.end());
  // Each yielded name is digested once: the unlisted ones first, the
  // others as their lines come.
  if (observer != nullptr) observer->MeasureNames(names);
  Changes changes;
  if (!CollectChanges(names, list, changes)) return list_failed();
  if (list.OrderBroken()) {
    changes = {};
    if (!list.HoldNow() || !CollectChanges(names, list, changes)) return list_failed();
  }
  changes.fresh_digests = DigestNames(row, changes.fresh, jobs, observer, list.Identity());
  PairMoves(changes);
  if (!list.Begin()) return list_failed();
  AuditSteps steps(row, names, list, changes, options, jobs, output, observer);
  if (!run::RunInOrder(steps, jobs)) return {kStatusFailure, steps.Failure()};
  if (!list.Error().empty()) return list_failed();
  const bool passed = Conclude(steps.counts(), options, output);
  return {passed ? 0 : kStatusFailure, {}};
}

}  // namespace multisum::audit
