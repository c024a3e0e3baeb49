// The entries that a walk passes over: -exclude patterns, in the program's
// own pattern syntax, matched against what the walk finds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expand/pattern.hpp"

namespace multisum::expand {

class ExcludeRules {
 public:
  // The rules of PATTERNS, or none when one of them is malformed (see
  // FindError). A pattern without "/"
  // matches an entry's own name at any depth; one with "/" matches the whole
  // name as the walk prints it, element by element (so `*` never spans a
  // "/"); a pattern that ends in "/" matches directories only, by the text
  // before that "/".
  static std::optional<ExcludeRules> Compile(const std::vector<std::string>& patterns);

  // What makes PATTERN malformed, none when it compiles: it is empty, or
  // one of its elements is a malformed pattern (the position counts from
  // the start of PATTERN).
  static std::optional<PatternError> FindError(std::string_view pattern);

  // Whether the entry whose printed name is NAME, its own name being the text
  // after the last "/", is passed over. DIRECTORY tells whether it is one.
  // Not const: matching reuses scratch space kept in the patterns.
  bool Excludes(std::string_view name, bool directory);

  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::vector<ElementPattern> elements;  // one for a pattern without "/"
    bool whole_name = false;               // matched against every element of the name
    bool directories_only = false;         // the pattern ended in "/"
  };

  static std::variant<Rule, PatternError> CompileRule(std::string_view pattern);
  static bool MatchesElements(Rule& rule, std::string_view name);

  std::vector<Rule> rules_;
};

}  // namespace multisum::expand
