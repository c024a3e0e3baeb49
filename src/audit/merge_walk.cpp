/*
 * Joins the yielded names and the list's records, both in byte order, into steps that say which
 * side has a name. MergeWalk holds at most one record and one position among the names, and moves
 * on only the side that comes first. YieldedNames prepares names in the order the walk needs;
 * CollectUnlisted runs a whole walk to pick out those without a record.
 */
#include "audit/merge_walk.hpp"

#include <algorithm>
#include <string_view>

#include "base/path_clean.hpp"
#include "expand/file_list.hpp"

namespace multisum::audit {

// STEP is filled only as its kind needs, so its name or record may be left from an earlier step.
// Callers stop at the first false: after a failed read, another call would take the list as ended
// and give the names left as unlisted.
bool MergeWalk::Next(WalkStep& step) {
  for (;;) {
    if (!holding_record_ && !list_ended_) {
      holding_record_ = list_.Next(record_);
      list_ended_ = !holding_record_;
      if (list_ended_ && !list_.Error().empty()) return false;
    }
    const char* next = NameAt(next_name_);
    const bool names_left = next != nullptr;
    if (holding_record_ && record_.kind != ListRecord::Kind::kEntry) {
      step.kind = WalkStep::Kind::kRecord;
      swap(step.record, record_);
      holding_record_ = false;
      return true;
    }
    // A name already matched is passed once the records of its name are
    // over; repeated entries of one name all meet it.
    const int order = !holding_record_ ? 1
                      : !names_left    ? -1
                                       : std::string_view(record_.name).compare(next);
    if (!holding_record_ && !names_left) return false;
    if (order < 0) {
      step.kind = WalkStep::Kind::kListedOnly;
      swap(step.record, record_);
      holding_record_ = false;
      return true;
    }
    if (order == 0) {
      step.kind = WalkStep::Kind::kBoth;
      step.name = next;
      swap(step.record, record_);
      holding_record_ = false;
      name_listed_ = true;
      return true;
    }
    // A held record stays for the next name. With names a, c and records a, a, b, both records
    // meet a; b then passes a without a step, comes out as listed only, and c follows as yielded
    // only.
    ++next_name_;
    if (std::exchange(name_listed_, false)) continue;
    step.kind = WalkStep::Kind::kYieldedOnly;
    step.name = next;
    return true;
  }
}

bool CollectUnlisted(std::span<const char* const> names, ListSource& list,
                     std::vector<const char*>& unlisted) {
  if (!list.Begin()) return false;
  MergeWalk walk(names, list);
  WalkStep step;
  while (walk.Next(step)) {
    if (step.kind == WalkStep::Kind::kYieldedOnly) unlisted.push_back(step.name);
  }
  // The walk ends alike at the end and on a failed read; after a failure UNLISTED keeps the names
  // found so far.
  return list.Error().empty();
}

expand::FileList YieldedNames(const std::vector<std::string>& operands,
                              const expand::NamesFiles& names_files,
                              expand::ExpandOptions expansion,
                              const std::vector<std::string>& left_out) {
  std::vector<std::string> left_out_cleaned;
  for (const std::string& name : left_out) left_out_cleaned.push_back(CleanPathAcrossLinks(name));
  const auto is_left_out = [&](std::string_view name) {
    return std::find(left_out_cleaned.begin(), left_out_cleaned.end(), name) !=
           left_out_cleaned.end();
  };
  expand::FileList list = expand::GetFileList(operands, names_files, expansion);
  if (list.error != 0) return list;
  // Most runs yield clean names only, and not the list: they are used as
  // they are, without a copy.
  const bool as_they_are =
      std::all_of(list.names.begin(), list.names.end(),
                  [&](const char* name) { return IsCleanPath(name) && !is_left_out(name); });
  if (as_they_are) return list;
  expand::NameList cleaned;
  for (const char* name : list.names) {
    std::string clean = CleanPathAcrossLinks(name);
    if (!is_left_out(clean)) cleaned.Add(clean);
  }
  // Cleaning can change a name's place in the order or make two names equal, and the walk's
  // comparison relies on neither happening.
  cleaned.SortAndDropRepeats();
  list.names = std::move(cleaned);
  return list;
}

}  // namespace multisum::audit
