#include "sums/file_digest_mode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "digest/stdin_digest.hpp"
#include "expand/names_file.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "run/line_holding.hpp"
#include "sums/file_digests.hpp"

namespace multisum::sums {
namespace {

// A lone "-" names standard input where no file of that name exists (and
// no names file is read from it): the common way to pipe data in, which
// would otherwise give no line at all.
bool NamesStandardInput(const std::vector<std::string>& operands,
                        const expand::NamesFiles& names_files) {
  const auto& paths = names_files.paths;
  struct stat status {};
  return std::find(operands.begin(), operands.end(), expand::kStandardInputName) !=
             operands.end() &&
         std::find(paths.begin(), paths.end(), expand::kStandardInputName) == paths.end() &&
         !os::StatusOfLink(std::string(expand::kStandardInputName), status);
}

// Tells the run's observer of the names as the stream finds them.
class FoundNames final : public expand::NameObserver {
 public:
  explicit FoundNames(run::WorkObserver& observer) : observer_(observer) {}
  void NameFound(std::string_view name) override { observer_.NameFound(name); }
  void RepeatDropped(std::string_view name) override { observer_.RepeatDropped(name); }
  void AllFound() override { observer_.AllNamesFound(); }

 private:
  run::WorkObserver& observer_;
};

}  // namespace

run::Outcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                           const expand::NamesFiles& names_files, lines::LineStyle style,
                           const expand::ExpandOptions& expansion, unsigned jobs,
                           run::LineOutput& output, run::WorkObserver* observer,
                           const std::vector<AlsoList>& also_lists) {
  AlsoLists also(also_lists);
  if (!also.Prepare([&](const std::string& line) { output.WriteNotice(line); })) {
    output.WriteNotice(WithMessagePrefix(also.Error()).append("\n"));
    return {kStatusFailure, {}};
  }
  // Standard input is read once for the run's lines and the lists besides.
  const bool standard_input = NamesStandardInput(operands, names_files);
  if (standard_input) expand::TakeStandardInputOperands(operands);
  std::optional<FoundNames> found;
  expand::ExpandOptions streamed = expansion;
  if (observer != nullptr) streamed.observer = &found.emplace(*observer);
  expand::FileStream list = expand::StreamFileList(operands, names_files, streamed);
  if (list.error != 0) {
    output.WriteNotice(expand::NamesFileFailure(list));
    return {kStatusFailure, {}};
  }
  if (standard_input) list.names.Add(expand::kStandardInputName);
  // Names from a names file make a step of a bigger job, whose lines may
  // go out together where nobody takes them as they come; so may those of
  // several jobs, asked for speed, into a file or the null device, where a
  // line per write is a fifth of the system calls on small files. The
  // default mode writes each line as it is done.
  const bool hold_lines = !names_files.paths.empty()
                              ? run::LineHolding::AllowedFor(STDOUT_FILENO)
                              : jobs > 1 && run::LineHolding::HarmlessFor(STDOUT_FILENO);
  const os::WriteOutcome written =
      WriteChecksumLines(row, list.names, style, jobs, output, observer,
                         {.hyphen_is_standard_input = standard_input,
                          .output = os::RegularFileIdentity(STDOUT_FILENO)},
                         hold_lines, also.empty() ? nullptr : &also);
  // The lists go in place only once every line of the output went out.
  if (written.Failed() || also.empty()) return {0, written};
  if (!also.Error().empty() || !also.Commit()) {
    output.WriteNotice(WithMessagePrefix(also.Error()).append("\n"));
    return {kStatusFailure, written};
  }
  return {0, written};
}

os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        run::LineOutput& output, run::WorkObserver* observer) {
  if (observer != nullptr) observer->MeasureStandardInput();
  const std::optional<std::string> digest = digest::DigestStandardInput(row, observer).digest;
  if (!digest) return {};
  const std::string text = lines::DigestText(*digest, style);
  return output.WriteResult(
      style.tagged ? lines::ChecksumLine(row, text, expand::kStandardInputName, style)
                   : lines::DigestLine(text, style));
}

}  // namespace multisum::sums
