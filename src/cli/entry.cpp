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
#include "cli/checksum_modes.hpp"
#include "cli/command_name.hpp"
#include "cli/also_option.hpp"
#include "cli/digest_length.hpp"
#include "cli/expected_digest_option.hpp"
#include "cli/mode_choice.hpp"
#include "cli/options.hpp"
#include "cli/version.hpp"
#include "digest/digest_table.hpp"
#include "install/install_shortcut.hpp"
#include "run/outcome.hpp"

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
const digest::DigestRow* SelectCommand(const std::string& executable_name,
                                       std::vector<std::string>& operands) {
  if (const digest::DigestRow* row = digest::FindCommand(executable_name)) return row;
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

// The version, the author notice or the installer, when MODE is one of
// them.
std::optional<run::Outcome> RunOtherMode(const CommandLine& command_line, Mode mode) {
  switch (mode) {
    case Mode::kVersion: return run::Outcome{0, PrintVersion()};
    case Mode::kAuthor: return run::Outcome{0, AuthorInformation()};
    case Mode::kInstall:
      return run::Outcome{0, install::InstallShortcut(command_line.install, CommandNames())};
    default: return std::nullopt;
  }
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
  // Messages name the command the program runs as, from the first one on.
  const std::string executable_name = CommandNameOfExecutable();
  SetMessageName(executable_name);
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
  // The command is selected before anything is run, though only the
  // checksum modes use it, since the operand it may take decides whether
  // any names are left.
  std::vector<std::string> operands = std::move(command_line.operands);
  const digest::DigestRow* row = SelectCommand(executable_name, operands);
  const ModeChoice choice = ChooseMode(command_line, !operands.empty());
  if (choice.refusal) return RefuseCommandLine(*choice.refusal, argument_zero);
  const Mode mode = choice.mode;
  std::optional<run::Outcome> outcome = RunOtherMode(command_line, mode);
  if (!outcome) {
    if (const std::optional<std::string> refusal = RefuseAlso(command_line)) {
      return RefuseCommandLine(*refusal, argument_zero);
    }
    if (const std::optional<std::string> refusal = RefuseUpdateForm(command_line, mode)) {
      return RefuseCommandLine(*refusal, argument_zero);
    }
    // -l shortens the digests of every command of the run that takes it.
    const bool row_takes_length = row != nullptr && row->form == digest::kLengthOption;
    if (command_line.length_bits && (row_takes_length || !AlsoTakesLength(command_line))) {
      if (const std::optional<std::string> refusal = ChooseLength(row, *command_line.length_bits)) {
        return RefuseCommandLine(*refusal, argument_zero);
      }
    }
    if (mode == Mode::kExpectedDigest) {
      const Expectation expectation = ReadExpectation(command_line, row, operands);
      if (!expectation.digest) return RefuseCommandLine(expectation.refusal, argument_zero);
    }
    outcome = RunChecksumMode(command_line, mode, row, std::move(operands));
  }
  return outcome->written.Failed() ? EndWithWriteError(outcome->written) : outcome->status;
}

}  // namespace multisum::cli
