#include "cli/entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/message.hpp"
#include "base/os.hpp"
#include "cli/author.hpp"
#include "base/processors.hpp"
#include "cli/command_name.hpp"
#include "cli/modes.hpp"
#include "cli/options.hpp"
#include "cli/version.hpp"
#include "digest/digest_table.hpp"
#include "install/install_shortcut.hpp"
#include "progress/progress.hpp"

namespace multisum::cli {
namespace {

// Standard error is where failures are told; a failure to write there has
// nowhere left to go.
void Complain(std::string_view line) { static_cast<void>(os::WriteLine(STDERR_FILENO, line)); }

void WriteUsage(const std::string& argument_zero) {
  for (const std::string& line : UsageLines(argument_zero)) Complain(line);
}

// Output that cannot be delivered makes every later result pointless: the
// run has already stopped, and says why.
int EndWithWriteError(const os::WriteOutcome& written) {
  Complain(Message("write error", std::strerror(written.error)));
  return kStatusFailure;
}

// Picks the command from the executable's name, else from the first
// operand, which is then used up. Null when neither names one.
const digest::DigestRow* SelectCommand(std::vector<std::string>& operands) {
  if (const digest::DigestRow* row = digest::FindCommand(CommandNameOfExecutable())) return row;
  if (operands.empty()) return nullptr;
  const digest::DigestRow* row = digest::FindCommand(operands.front());
  if (row != nullptr) operands.erase(operands.begin());
  return row;
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  for (const digest::DigestRow& row : digest::HashCommands) names.push_back(row.command);
  return names;
}

// The version, the author notice or the installer, when the command line
// asks for one of them; they come before every checksum mode.
std::optional<ModeOutcome> RunOtherMode(const CommandLine& command_line) {
  if (command_line.version) return ModeOutcome{0, PrintVersion()};
  if (command_line.author) return ModeOutcome{0, AuthorInformation()};
  if (!command_line.install.empty()) {
    return ModeOutcome{0, install::InstallShortcut(command_line.install, CommandNames())};
  }
  return std::nullopt;
}

Mode ChecksumMode(const CommandLine& command_line, const std::vector<std::string>& operands) {
  if (!command_line.audit.empty()) return Mode::kAudit;
  if (!command_line.update.empty()) return Mode::kUpdate;
  if (command_line.merge) return Mode::kMerge;
  if (command_line.check) return Mode::kVerification;
  // Names from a names file are files to digest, even when it holds none.
  if (!command_line.files_from.empty()) return Mode::kFileDigest;
  return operands.empty() ? Mode::kStandardInputDigest : Mode::kFileDigest;
}

// The files digested at once: one unless -jobs says otherwise, 0 standing
// for one per processor this process may run on.
unsigned JobsOf(const CommandLine& command_line) {
  const unsigned jobs = command_line.jobs.value_or(1);
  return jobs == 0 ? os::UsableProcessors() : jobs;
}

progress::Mode ProgressModeOf(Mode mode) {
  switch (mode) {
    case Mode::kStandardInputDigest: return progress::Mode::kStandardInput;
    case Mode::kVerification: return progress::Mode::kVerification;
    case Mode::kFileDigest:
    case Mode::kMerge:
    case Mode::kAudit:
    case Mode::kUpdate:
    case Mode::kOther: break;
  }
  return progress::Mode::kFiles;
}

// The form of the lines an update adds when an option asks for one; none
// leaves the list's own form.
std::optional<lines::LineStyle> UpdateStyleOf(const CommandLine& command_line) {
  if (!command_line.tag && !command_line.binary && !command_line.text) return std::nullopt;
  return lines::LineStyle{.tagged = command_line.tag,
                          .binary = command_line.binary && !command_line.text,
                          .zero = command_line.zero};
}

// Runs the checksum mode that the command line and the operands left after
// the command's selection choose. Without a command, a digest mode ends
// quietly; verification and merging go on with the algorithms that tags
// name.
ModeOutcome RunChecksumMode(const CommandLine& command_line, Mode mode,
                            const digest::DigestRow* row, std::vector<std::string> operands) {
  if (mode != Mode::kVerification && mode != Mode::kMerge && row == nullptr) return {};
  const unsigned jobs = mode == Mode::kStandardInputDigest ? 1 : JobsOf(command_line);
  // Finished, its line cleared, when the mode returns: before the entry
  // says why a run stopped.
  progress::Progress progress(command_line.progress, ProgressModeOf(mode), jobs);
  ProgressReport report(progress);
  const lines::LineStyle style{.tagged = command_line.tag,
                               .binary = command_line.binary && !command_line.text,
                               .zero = command_line.zero};
  switch (mode) {
    case Mode::kVerification:
      return RunVerification(row, std::move(operands),
                             {.quiet = command_line.quiet,
                              .status = command_line.status,
                              .strict = command_line.strict,
                              .ignore_missing = command_line.ignore_missing,
                              .warn = command_line.warn,
                              .zero = command_line.zero},
                             jobs, report);
    case Mode::kFileDigest:
      return RunFileDigest(*row, std::move(operands),
                           {command_line.files_from, command_line.zero, /*look_up=*/false},
                           style, {.recursive = command_line.recursive}, command_line.exclude,
                           jobs, report);
    case Mode::kMerge:
      return RunMerge(row, std::move(operands), command_line.zero, report);
    case Mode::kStandardInputDigest:
      return {0, RunStandardInputDigest(*row, style, report)};
    case Mode::kAudit:
      return RunAudit(*row, command_line.audit, operands,
                      {.quiet = command_line.quiet,
                       .status = command_line.status,
                       .strict = command_line.strict,
                       .ignore_missing = command_line.ignore_missing,
                       .warn = command_line.warn,
                       .zero = command_line.zero,
                       .expansion = {.recursive = command_line.recursive},
                       .names_files = {command_line.files_from, command_line.zero}},
                      command_line.exclude, jobs, report);
    case Mode::kUpdate:
      return RunUpdate(*row, command_line.update, operands,
                       {.status = command_line.status,
                        .zero = command_line.zero,
                        .expansion = {.recursive = command_line.recursive},
                        .names_files = {command_line.files_from, command_line.zero},
                        .style = UpdateStyleOf(command_line)},
                       command_line.exclude, jobs, report);
    case Mode::kOther:
      break;
  }
  return {};
}

// The first operand after the first that is spelled like an option and
// names no file: "sha256sum SUMS -c && deploy" would otherwise digest SUMS,
// pass over "-c" as a missing file and succeed. A file of that name is
// still the file it always was, and after "--" every operand is a name.
std::optional<std::string> FindMisplacedOption(const CommandLine& command_line) {
  if (command_line.operands_after_double_hyphen) return std::nullopt;
  const std::vector<std::string>& operands = command_line.operands;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::optional<std::string_view> name = MisplacedOptionName(operands[i]);
    struct stat status {};
    if (name && !os::StatusOfLink(operands[i], status)) return std::string(*name);
  }
  return std::nullopt;
}

int RefuseCommandLine(const std::string& message, const std::string& argument_zero) {
  Complain(message + "\n");
  WriteUsage(argument_zero);
  return kStatusBadCommandLine;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  const std::string argument_zero = arguments.empty() ? "" : arguments.front();
  const std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
  CommandLine command_line = ParseCommandLine(rest);
  switch (command_line.outcome) {
    case ParseOutcome::kBad:
      return RefuseCommandLine(command_line.message, argument_zero);
    case ParseOutcome::kHelp:
      WriteUsage(argument_zero);
      return 0;
    case ParseOutcome::kRun:
      break;
  }
  if (const std::optional<std::string> misplaced = FindMisplacedOption(command_line)) {
    return RefuseCommandLine(
        WithMessagePrefix("-" + *misplaced + " follows an operand; options go before the operands"),
        argument_zero);
  }
  std::optional<ModeOutcome> outcome = RunOtherMode(command_line);
  if (!outcome) {
    std::vector<std::string> operands = std::move(command_line.operands);
    const digest::DigestRow* row = SelectCommand(operands);
    const Mode mode = ChecksumMode(command_line, operands);
    if (const std::optional<std::string> refusal = RefuseOptionsOutside(command_line, mode)) {
      return RefuseCommandLine(*refusal, argument_zero);
    }
    outcome = RunChecksumMode(command_line, mode, row, std::move(operands));
  }
  return outcome->written.Failed() ? EndWithWriteError(outcome->written) : outcome->status;
}

}  // namespace multisum::cli
