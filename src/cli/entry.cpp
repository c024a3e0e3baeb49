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

namespace multisum::cli {
namespace {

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

void RunDigestMode(std::vector<std::string> operands) {
  const digest::DigestRow* row = SelectCommand(operands);
  if (row == nullptr) return;
  if (operands.empty()) {
    digest::DigestStandardInput(*row);
    return;
  }
  for (const std::string& file_name : expand::GetFileList(operands)) {
    digest::PrintChecksumLine(*row, file_name);
  }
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
  } else {
    RunDigestMode(std::move(command_line.operands));
  }
  return 0;
}

}  // namespace multisum::cli
