#include "cli/entry.hpp"

#include <unistd.h>

#include "base/hash_commands.hpp"
#include "base/os.hpp"
#include "cli/author.hpp"
#include "cli/command_name.hpp"
#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_hash.hpp"
#include "digest/file_list.hpp"
#include "digest/stdin_digest.hpp"
#include "install/install_shortcut.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusBadCommandLine = 2;

void WriteUsage(const std::string& argument_zero) {
  for (const std::string& line : UsageLines(argument_zero)) os::WriteLine(STDERR_FILENO, line);
}

// Picks the command from the executable's name, else from the first
// operand, which is then used up. Empty when neither names one.
std::string_view SelectCommand(std::vector<std::string>& operands) {
  if (auto index = FindCommand(GetFileName())) return HashCommands[*index];
  if (operands.empty()) return {};
  auto index = FindCommand(operands.front());
  if (!index) return {};
  operands.erase(operands.begin());
  return HashCommands[*index];
}

void RunDigestMode(std::vector<std::string> operands) {
  const std::string_view command = SelectCommand(operands);
  if (command.empty()) return;
  if (operands.empty()) {
    digest::DigestStandardInput(command);
    return;
  }
  for (const std::string& file_name : digest::GetFileList(operands)) {
    digest::FileHash(command, file_name);
  }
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
    install::InstallShortcut(command_line.install);
  } else {
    RunDigestMode(std::move(command_line.operands));
  }
  return 0;
}

}  // namespace multisum::cli
