#include "cli/entry.hpp"

#include <unistd.h>

#include <cstring>
#include <string_view>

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
os::WriteOutcome RunDigestMode(std::vector<std::string> operands) {
  const digest::DigestRow* row = SelectCommand(operands);
  if (row == nullptr) return {};
  if (operands.empty()) return digest::DigestStandardInput(*row);
  for (const std::string& file_name : expand::GetFileList(operands)) {
    if (const os::WriteOutcome written = digest::PrintChecksumLine(*row, file_name);
        written.Failed()) {
      return written;
    }
  }
  return {};
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  for (const digest::DigestRow& row : digest::HashCommands) names.push_back(row.command);
  return names;
}

// Runs the one mode the command line chose.
os::WriteOutcome RunMode(CommandLine& command_line) {
  if (command_line.author) return AuthorInformation();
  if (!command_line.install.empty()) {
    return install::InstallShortcut(command_line.install, CommandNames());
  }
  return RunDigestMode(std::move(command_line.operands));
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
  const os::WriteOutcome written = RunMode(command_line);
  return written.Failed() ? EndWithWriteError(written) : 0;
}

}  // namespace multisum::cli
