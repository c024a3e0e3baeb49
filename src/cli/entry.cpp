#include "cli/entry.hpp"

#include <unistd.h>

#include <cstring>
#include <string_view>

#include "base/os.hpp"
#include "cli/author.hpp"
#include "cli/command_name.hpp"
#include "cli/options.hpp"
#include "cli/version.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/stdin_digest.hpp"
#include "expand/file_list.hpp"
#include "install/install_shortcut.hpp"
#include "verify/verify_list.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusFailure = 1;
constexpr int kStatusBadCommandLine = 2;

// Standard error is where failures are told; a failure to write there has
// nowhere left to go.
void Complain(std::string_view line) { static_cast<void>(os::WriteLine(STDERR_FILENO, line)); }

void WriteUsage(const std::string& argument_zero) {
  for (const std::string& line : UsageLines(argument_zero)) Complain(line);
}

// Output that cannot be delivered makes every later result pointless: the
// run has already stopped, and says why.
int EndWithWriteError(const os::WriteOutcome& written) {
  Complain(std::string("multisum: write error: ") + std::strerror(written.error) + "\n");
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

// Stops at the first line that cannot be written: no further file is opened.
os::WriteOutcome RunDigestMode(std::vector<std::string> operands, bool tagged, bool recursive) {
  const digest::DigestRow* row = SelectCommand(operands);
  if (row == nullptr) return {};
  if (operands.empty()) return digest::DigestStandardInput(*row);
  for (const char* file_name : expand::GetFileList(operands, {.recursive = recursive})) {
    if (const os::WriteOutcome written = digest::PrintChecksumLine(*row, file_name, tagged);
        written.Failed()) {
      return written;
    }
  }
  return {};
}

// Each operand that expands to no list is reported, since a list that is
// not there cannot pass.
bool ReportOperandsWithoutList(const std::vector<std::string>& operands) {
  bool all_found = true;
  for (const std::string& operand : operands) {
    if (!expand::GetFileList({operand}).empty()) continue;
    Complain("multisum: " + operand + ": no such checksum list\n");
    all_found = false;
  }
  return all_found;
}

// What the mode that ran leaves: its exit status, unless a line could not be
// written, which ends the run with its own.
struct ModeOutcome {
  int status = 0;
  os::WriteOutcome written;
};

// Verifies the lists that the operands name, or standard input when there
// are none. The command is selected as for a digest; where none is, tagged
// lines name their own algorithms. Stops at the first line that cannot be
// written: no further list or file is opened.
ModeOutcome RunCheckMode(std::vector<std::string> operands, const CommandLine& command_line) {
  const digest::DigestRow* row = SelectCommand(operands);
  verify::ListVerifier verifier(row, {.quiet = command_line.quiet,
                                      .status = command_line.status,
                                      .strict = command_line.strict,
                                      .ignore_missing = command_line.ignore_missing});
  bool passed = true;
  if (operands.empty()) {
    passed = verifier.VerifyStandardInput();
  } else {
    passed = ReportOperandsWithoutList(operands);
    for (const char* list_name : expand::GetFileList(operands)) {
      passed = verifier.VerifyListFile(list_name) && passed;
      if (verifier.WriteFailure().Failed()) break;
    }
  }
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  for (const digest::DigestRow& row : digest::HashCommands) names.push_back(row.command);
  return names;
}

// Runs the one mode the command line chose.
ModeOutcome RunMode(CommandLine& command_line) {
  if (command_line.version) return {0, PrintVersion()};
  if (command_line.author) return {0, AuthorInformation()};
  if (!command_line.install.empty()) {
    return {0, install::InstallShortcut(command_line.install, CommandNames())};
  }
  if (command_line.check) return RunCheckMode(std::move(command_line.operands), command_line);
  return {0, RunDigestMode(std::move(command_line.operands), command_line.tag,
                           command_line.recursive)};
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  const std::string argument_zero = arguments.empty() ? "" : arguments.front();
  const std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
  CommandLine command_line = ParseCommandLine(rest);
  switch (command_line.outcome) {
    case ParseOutcome::kBad:
      Complain(command_line.message + "\n");
      WriteUsage(argument_zero);
      return kStatusBadCommandLine;
    case ParseOutcome::kHelp:
      WriteUsage(argument_zero);
      return 0;
    case ParseOutcome::kRun:
      break;
  }
  const ModeOutcome outcome = RunMode(command_line);
  return outcome.written.Failed() ? EndWithWriteError(outcome.written) : outcome.status;
}

}  // namespace multisum::cli
