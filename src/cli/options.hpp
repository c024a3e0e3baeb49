// The command line: options, then operands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/option_table.hpp"

namespace multisum::cli {

// Parses the arguments after argument zero. Pure: writes nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The option name that OPERAND, standing after the first operand, is
// spelled like, when a caller may have meant it as that option: a name of
// the table with one or two hyphens, with or without "=VALUE". None for
// -author and -install: after an operand they have always been names.
std::optional<std::string_view> MisplacedOptionName(std::string_view operand);

// Every name of the option table, without its hyphen, -h and -help
// included: the names the documents must describe.
std::vector<std::string_view> OptionNames();

// The word for KIND in the table that the build makes the completion from:
// "none", "text", "number", "pattern", "list", "file", "directory" or
// "command".
std::string_view ValueKindName(ValueKind kind);

struct OptionValue {
  std::string_view name;  // without its hyphen
  ValueKind kind;         // kNone for an option that takes no value
};

// Every name of the option table, in the order of OptionNames(), with the
// kind of its option's value.
std::vector<OptionValue> OptionValues();

// The lines of the usage text, each ending in "\n": the heading, then two
// lines for each option name in the order of the names; -h and -help, which
// ask for it, have none.
std::vector<std::string> UsageLines(const std::string& argument_zero);

}  // namespace multisum::cli
