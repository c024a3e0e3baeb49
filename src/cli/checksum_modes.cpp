#include "cli/checksum_modes.hpp"

#include <optional>
#include <utility>

#include "audit/audit_list.hpp"
#include "audit/update_list.hpp"
#include "check/check_options.hpp"
#include "cli/also_option.hpp"
#include "cli/digest_length.hpp"
#include "base/message.hpp"
#include "base/processors.hpp"
#include "base/terminal.hpp"
#include "digest/digest_table.hpp"
#include "expand/exclude.hpp"
#include "expand/file_list.hpp"
#include "lines/checksum_line.hpp"
#include "merge/merge_mode.hpp"
#include "progress/progress.hpp"
#include "run/line_output.hpp"
#include "run/work_observer.hpp"
#include "sums/file_digest_mode.hpp"
#include "verify/expect_file.hpp"
#include "verify/verify_mode.hpp"

namespace multisum::cli {
namespace {

// Where a mode writes, and who watches its work, if anyone.
struct Sinks {
  run::LineOutput& output;
  run::WorkObserver* observer;
};

// What a mode that walks or reads names files takes from the command line.
struct Names {
  expand::ExpandOptions expansion;
  expand::NamesFiles names_files;
};

// The files digested at once: one unless -jobs says otherwise, 0 standing
// for one per processor this process may run on.
unsigned JobsOf(const CommandLine& command_line) {
  const unsigned jobs = command_line.jobs.value_or(1);
  return jobs == 0 ? os::UsableProcessors() : jobs;
}

// The lines of files are tagged when asked, and for a row whose plain lines
// would not tell it from another algorithm unless plain ones are asked for;
// the digest of standard input, a line without a name, only when asked.
lines::LineStyle StyleOf(const CommandLine& command_line, const digest::DigestRow* row = nullptr) {
  const bool tagged_by_form = row != nullptr && row->form == digest::kTaggedLines &&
                              !command_line.text && !command_line.binary;
  return {.tagged = command_line.tag || tagged_by_form,
          .binary = command_line.binary && !command_line.text,
          .zero = command_line.zero,
          .base64 = command_line.base64};
}

// The form of the lines an update adds when an option asks for one; none
// leaves the list's own form.
std::optional<lines::LineStyle> UpdateStyleOf(const CommandLine& command_line) {
  if (!command_line.tag && !command_line.binary && !command_line.text) return std::nullopt;
  return StyleOf(command_line);
}

check::CheckOptions CheckOptionsOf(const CommandLine& command_line) {
  return {.quiet = command_line.quiet,
          .status = command_line.status,
          .strict = command_line.strict,
          .ignore_missing = command_line.ignore_missing,
          .warn = command_line.warn,
          .zero = command_line.zero};
}

// The walk's exclude patterns compiled; none when there are none. The
// parser has refused a malformed pattern.
std::optional<expand::ExcludeRules> CompileExcludes(const std::vector<std::string>& excludes) {
  std::optional<expand::ExcludeRules> rules = expand::ExcludeRules::Compile(excludes);
  if (rules && rules->empty()) rules.reset();
  return rules;
}

// The names as an audit or an update takes them, RULES steering the walk.
Names NamesOf(const CommandLine& command_line, std::optional<expand::ExcludeRules>& rules) {
  return {{.recursive = command_line.recursive, .excludes = rules ? &*rules : nullptr},
          {command_line.files_from, command_line.zero}};
}

// The lists of -also, each with its command's row (of the length -l
// chooses, where it takes one) and the form its lines take under the
// command line; the parser and RefuseAlso have made sure they read.
std::vector<sums::AlsoList> AlsoListsOf(const CommandLine& command_line) {
  std::vector<sums::AlsoList> lists;
  for (const std::string& text : command_line.also) {
    const AlsoRequest request = *SplitAlso(text);
    const digest::DigestRow* row = digest::FindCommand(request.command);
    if (command_line.length_bits && row->form == digest::kLengthOption) {
      static_cast<void>(ChooseLength(row, *command_line.length_bits));
    }
    // Each list's command may load a library of its own, which is loaded
    // here, on the calling thread before any worker starts, as the mode's
    // own is (RunChecksumMode).
    digest::ReadyEngines(row);
    lists.push_back({row, std::string(request.file), StyleOf(command_line, row)});
  }
  return lists;
}

run::Outcome RunFileDigest(const CommandLine& command_line, const digest::DigestRow& row,
                           std::vector<std::string> operands, unsigned jobs, Sinks sinks) {
  std::optional<expand::ExcludeRules> rules = CompileExcludes(command_line.exclude);
  Names names = NamesOf(command_line, rules);
  // Every name is opened anyway, and one that does not open gives no line.
  names.names_files.look_up = false;
  return sums::RunFileDigest(row, std::move(operands), names.names_files,
                             StyleOf(command_line, &row), names.expansion, jobs, sinks.output,
                             sinks.observer, AlsoListsOf(command_line));
}

run::Outcome RunAudit(const CommandLine& command_line, const digest::DigestRow& row,
                      const std::vector<std::string>& operands, unsigned jobs, Sinks sinks) {
  std::optional<expand::ExcludeRules> rules = CompileExcludes(command_line.exclude);
  Names names = NamesOf(command_line, rules);
  const audit::AuditOptions options{.check = CheckOptionsOf(command_line),
                                    .expansion = names.expansion,
                                    .names_files = std::move(names.names_files),
                                    .state = command_line.state,
                                    .trust = command_line.trust,
                                    .scrub = command_line.scrub};
  return audit::AuditList(row, command_line.audit, operands, options, jobs, sinks.output,
                          sinks.observer);
}

run::Outcome RunUpdate(const CommandLine& command_line, const digest::DigestRow& row,
                       const std::vector<std::string>& operands, unsigned jobs, Sinks sinks) {
  std::optional<expand::ExcludeRules> rules = CompileExcludes(command_line.exclude);
  Names names = NamesOf(command_line, rules);
  const audit::UpdateOptions options{.status = command_line.status,
                                     .zero = command_line.zero,
                                     .expansion = names.expansion,
                                     .names_files = std::move(names.names_files),
                                     .style = UpdateStyleOf(command_line),
                                     .new_list_style = StyleOf(command_line, &row),
                                     .base64 = command_line.base64,
                                     .length_chosen = command_line.length_bits.has_value(),
                                     .state = command_line.state,
                                     .accept_corrupt = command_line.accept_corrupt};
  return audit::UpdateList(row, command_line.update, operands, options, jobs, sinks.output,
                           sinks.observer);
}

// Hands MODE the values it needs; the digest modes have a ROW.
run::Outcome Dispatch(const CommandLine& command_line, Mode mode, const digest::DigestRow* row,
                      std::vector<std::string> operands, unsigned jobs, Sinks sinks) {
  switch (mode) {
    case Mode::kExpectedDigest:
      // The command line has been read with the same row (ReadExpectation).
      return verify::CheckExpectedDigest(
          *lines::ParseExpectedDigest(*command_line.expect, row).digest, operands.front(),
          CheckOptionsOf(command_line), sinks.output, sinks.observer);
    case Mode::kVerification:
      return verify::RunVerification(row, std::move(operands), CheckOptionsOf(command_line),
                                     jobs, sinks.output, sinks.observer);
    case Mode::kFileDigest:
      return RunFileDigest(command_line, *row, std::move(operands), jobs, sinks);
    case Mode::kMerge:
      return merge::RunMerge(row, operands, command_line.zero, sinks.output);
    case Mode::kStandardInputDigest:
      return {0, sums::RunStandardInputDigest(*row, StyleOf(command_line), sinks.output,
                                              sinks.observer)};
    case Mode::kAudit:
      return RunAudit(command_line, *row, operands, jobs, sinks);
    case Mode::kUpdate:
      return RunUpdate(command_line, *row, operands, jobs, sinks);
    case Mode::kVersion:
    case Mode::kAuthor:
    case Mode::kInstall:
      break;
  }
  return {};
}

}  // namespace

std::optional<std::string> RefuseUpdateForm(const CommandLine& command_line, Mode mode) {
  const std::optional<lines::LineStyle> style = UpdateStyleOf(command_line);
  if (mode != Mode::kUpdate || !style || lines::ReadsBack(*style)) return std::nullopt;
  return WithMessagePrefix(
      "-base64 with -update needs tagged lines, as plain lines in base64 do not read back; "
      "give -tag");
}

run::Outcome RunChecksumMode(const CommandLine& command_line, Mode mode,
                             const digest::DigestRow* row, std::vector<std::string> operands) {
  if (mode != Mode::kVerification && mode != Mode::kMerge && row == nullptr) return {};
  const unsigned jobs = mode == Mode::kStandardInputDigest ? 1 : JobsOf(command_line);
  // Merging digests nothing.
  if (mode != Mode::kMerge) digest::ReadyEngines(row);
  run::StreamOutput streams;
  if (!command_line.progress || !progress::CanDrawOnStandardError()) {
    return Dispatch(command_line, mode, row, std::move(operands), jobs, {streams, nullptr});
  }
  progress::Progress progress(streams, mode, jobs, progress::StandardErrorScreen(),
                              os::MonotonicNanoseconds);
  return Dispatch(command_line, mode, row, std::move(operands), jobs, {progress, &progress});
}

}  // namespace multisum::cli
