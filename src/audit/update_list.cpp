#include "audit/update_list.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <span>

#include "audit/list_replacement.hpp"
#include "audit/list_source.hpp"
#include "audit/merge_walk.hpp"
#include "lines/report_line.hpp"
#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "digest/file_digest.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "run/file_step.hpp"
#include "run/ordered_run.hpp"

namespace multisum::audit {
namespace {

struct UpdateItem {
  WalkStep step;
  digest::FileDigest result;  // for kYieldedOnly, once worked on
};

// One walk: kept records copied as they are, new names digested by the
// workers, every line written to the replacement in byte order of the
// names.
class UpdateSteps final : public run::OrderedSteps<UpdateItem> {
 public:
  UpdateSteps(const digest::DigestRow& row, std::span<const char* const> names, ListSource& list,
              lines::LineStyle style, bool cr_lf, const UpdateOptions& options, unsigned jobs,
              ListReplacement& replacement, run::LineOutput& output,
              run::WorkObserver* observer)
      : row_(row),
        walk_(names, list),
        passed_over_(list.Identity()),
        style_(style),
        line_end_(options.zero ? std::string(1, '\0') : cr_lf ? "\r\n" : "\n"),
        options_(options),
        step_(jobs, run::kLargeReadSize, observer),
        replacement_(replacement),
        batch_(output) {}

  bool Next(UpdateItem& item) override { return walk_.Next(item.step); }

  void Work(UpdateItem& item, unsigned worker) override {
    if (item.step.kind != WalkStep::Kind::kYieldedOnly) return;
    item.result = step_.Digest(worker, row_, item.step.name, passed_over_);
  }

  bool Deliver(UpdateItem& item) override {
    const WalkStep& step = item.step;
    switch (step.kind) {
      case WalkStep::Kind::kRecord:
      case WalkStep::Kind::kBoth:
        return Keep(step.record.raw);
      case WalkStep::Kind::kListedOnly:
        return Report(lines::ReportLine(step.record.name, "REMOVED"));
      case WalkStep::Kind::kYieldedOnly:
        // A name that gives no digest gets no line, as in the file digest.
        if (!item.result.digest) return true;
        return Add(step.name, digest::RenderDigestText(*item.result.digest)) &&
               Report(lines::ReportLine(step.name, "ADDED"));
    }
    return true;
  }

  bool Flush() override { return batch_.Flush(); }

  os::WriteOutcome Failure() const { return batch_.Failure(); }
  bool ListWriteFailed() const { return list_write_failed_; }

 private:
  bool Keep(const std::string& raw) {
    return WriteToList(raw) && WriteToList(line_end_);
  }

  bool Add(const char* name, const std::string& digest_text) {
    std::string line = lines::ChecksumLine(row_, digest_text, name, style_);
    // A list of CR LF lines gets them on its added lines too.
    if (!style_.zero && line_end_ == "\r\n") {
      line.back() = '\r';
      line += '\n';
    }
    return WriteToList(line);
  }

  bool WriteToList(std::string_view bytes) {
    if (replacement_.Write(bytes)) return true;
    list_write_failed_ = true;
    return false;
  }

  bool Report(const std::string& line) { return options_.status || batch_.AddResult(line); }

  const digest::DigestRow& row_;
  MergeWalk walk_;
  const std::optional<os::FileIdentity>& passed_over_;
  lines::LineStyle style_;
  std::string line_end_;
  const UpdateOptions& options_;
  run::FileStep step_;
  ListReplacement& replacement_;
  run::LineBatch batch_;
  bool list_write_failed_ = false;
};

// Whether LIST_NAME names nothing at all yet, so that the update creates it.
bool ListAbsent(const std::string& list_name) {
  struct stat status {};
  return !os::StatusFollowingLinks(list_name, status) && errno == ENOENT;
}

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
  ListReplacement replacement;
  const auto replacement_failed = [&] {
    return fail(WithMessagePrefix(replacement.Error()).append("\n"));
  };
  if (!replacement.Prepare(list_name)) return replacement_failed();
  ListSource list(list_name, row, options.zero);
  if (ListAbsent(list_name)) {
    list.OpenEmpty();
  } else if (!list.Open()) {
    return fail(Message(list_name, list.Error()));
  }
  const ListSurvey& survey = list.Survey();
  // A list this run cannot read whole is never rewritten: the lines it
  // does not understand would be lost.
  if (survey.first_improper != 0) {
    return fail(Message(list_name, std::to_string(survey.first_improper)
                                       .append(": improperly formatted checksum line")));
  }
  const lines::LineStyle style =
      options.style.value_or(survey.form.value_or(lines::LineStyle{.zero = options.zero}));
  // The names are taken before the temporary exists, so that it is never
  // one of them.
  const expand::FileList yielded =
      YieldedNames(operands, options.names_files, options.expansion, {list_name});
  if (yielded.error != 0) return fail(expand::NamesFileFailure(yielded));
  const std::span<const char* const> names(yielded.names.begin(), yielded.names.end());
  // Only the unlisted names are digested; finding them for a progress
  // line takes one more pass over the list, which reads no file.
  if (observer != nullptr) {
    std::vector<const char*> unlisted;
    if (!CollectUnlisted(names, list, unlisted)) return fail(Message(list_name, list.Error()));
    observer->MeasureNames(unlisted);
  }
  if (!replacement.Create()) return replacement_failed();
  if (!list.Begin()) return fail(Message(list_name, list.Error()));
  UpdateSteps steps(row, names, list, style, survey.cr_lf, options, jobs, replacement, output,
                    observer);
  if (!run::RunInOrder(steps, jobs)) {
    if (!steps.ListWriteFailed()) return {kStatusFailure, steps.Failure()};
    return replacement_failed();
  }
  if (!list.Error().empty()) return fail(Message(list_name, list.Error()));
  if (!replacement.Commit()) return replacement_failed();
  return {0, {}};
}

}  // namespace multisum::audit
