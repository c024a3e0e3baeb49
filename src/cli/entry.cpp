#include "cli/entry.hpp"

#include <unistd.h>

#include "base/os.hpp"
#include "cli/author.hpp"
#include "cli/command_name.hpp"
#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/stdin_digest.hpp"
#include "expand/file_list.hpp"
#include "install/install_shortcut.hpp"
#include "verify/verify_list.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusBadCommandLine = 2;

void WriteUsage(const std::string& argument_zero) {
  for (const std::string& line : UsageLines(argument_zero)) os::WriteLine(STDERR_FILENO, line);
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

void RunDigestMode(std::vector<std::string> operands, bool tagged) {
  const digest::DigestRow* row = SelectCommand(operands);
  if (row == nullptr) return;
  if (operands.empty()) {
    digest::DigestStandardInput(*row);
    return;
  }
  for (const std::string& file_name : expand::GetFileList(operands)) {
    digest::PrintChecksumLine(*row, file_name, tagged);
  }
}

// Each operand that expands to no list is reported, since a list that is
// not there cannot pass.
bool ReportOperandsWithoutList(const std::vector<std::string>& operands) {
  bool all_found = true;
  for (const std::string& operand : operands) {
    if (!expand::GetFileList({operand}).empty()) continue;
    os::WriteLine(STDERR_FILENO, "multisum: " + operand + ": no such checksum list\n");
    all_found = false;
  }
  return all_found;
}

// Verifies the lists that the operands name, or standard input when there
// are none. The command is selected as for a digest; where none is, tagged
// lines name their own algorithms. Returns the exit status.
int RunCheckMode(std::vector<std::string> operands, const CommandLine& command_line) {
  const digest::DigestRow* row = SelectCommand(operands);
  verify::ListVerifier verifier(row, {.quiet = command_line.quiet,
                                      .status = command_line.status,
                                      .strict = command_line.strict,
                                      .ignore_missing = command_line.ignore_missing});
  if (operands.empty()) return verifier.VerifyStandardInput() ? 0 : kStatusFailed;
  bool passed = ReportOperandsWithoutList(operands);
  for (const std::string& list_name : expand::GetFileList(operands)) {
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  return passed ? 0 : kStatusFailed;
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  for (const digest::DigestRow& row : digest::HashCommands) names.push_back(row.command);
  return names;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  const std::string argument_zero = arguments.empty() ? "" : arguments.front();
  const std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
  CommandLine command_line = ParseCommandLine(rest);
  switch (command_line.outcome) {
    case ParseOutcome::kBad:
      os::WriteLine(STDERR_FILENO, command_line.message + "\n");
      WriteUsage(argument_zero);
      return kStatusBadCommandLine;
    case ParseOutcome::kHelp:
      WriteUsage(argument_zero);
      return 0;
    case ParseOutcome::kRun:
      break;
  }
  if (command_line.author) {
    AuthorInformation();
  } else if (!command_line.install.empty()) {
    install::InstallShortcut(command_line.install, CommandNames());
  } else if (command_line.check) {
    return RunCheckMode(std::move(command_line.operands), command_line);
  } else {
    RunDigestMode(std::move(command_line.operands), command_line.tag);
  }
  return 0;
}

}  // namespace multisum::cli
