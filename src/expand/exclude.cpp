/*
 * Compiles exclusion patterns into rules, one element pattern per "/"-separated part, and tests
 * entry names against them. CompileRule serves both entry points: Compile gives up at the first
 * malformed pattern, while FindError hands back the error itself. Excludes tries the rules in
 * order and stops at the first that matches.
 */
#include "expand/exclude.hpp"

namespace multisum::expand {

std::variant<ExcludeRules::Rule, PatternError> ExcludeRules::CompileRule(
    std::string_view pattern) {
  Rule rule;
  // Cut before the search for "/" below, so "build/" becomes "build" and still matches an entry's
  // own name at any depth.
  if (pattern.size() > 1 && pattern.back() == '/') {
    rule.directories_only = true;
    pattern.remove_suffix(1);
  }
  if (pattern.empty()) return PatternError{PatternFault::kEmptyPattern, 0};
  rule.whole_name = pattern.find('/') != std::string_view::npos;
  for (std::size_t start = 0;;) {
    const std::size_t slash = pattern.find('/', start);
    std::variant<ElementPattern, PatternError> element =
        ElementPattern::Parse(pattern.substr(start, slash - start));
    if (PatternError* error = std::get_if<PatternError>(&element)) {
      // Parse counts from the start of the element: offset 0 in the second element of "src/[a"
      // becomes 4.
      error->position += start;
      return *error;
    }
    rule.elements.push_back(std::move(std::get<ElementPattern>(element)));
    if (slash == std::string_view::npos) return rule;
    start = slash + 1;
  }
}

std::optional<ExcludeRules> ExcludeRules::Compile(const std::vector<std::string>& patterns) {
  ExcludeRules rules;
  for (const std::string& pattern : patterns) {
    std::variant<Rule, PatternError> rule = CompileRule(pattern);
    if (!std::holds_alternative<Rule>(rule)) return std::nullopt;
    rules.rules_.push_back(std::move(std::get<Rule>(rule)));
  }
  return rules;
}

std::optional<PatternError> ExcludeRules::FindError(std::string_view pattern) {
  std::variant<Rule, PatternError> rule = CompileRule(pattern);
  if (const PatternError* error = std::get_if<PatternError>(&rule)) return *error;
  return std::nullopt;
}

// Each element of NAME against the element of the same place; a name with
// more or fewer elements does not match.
bool ExcludeRules::MatchesElements(Rule& rule, std::string_view name) {
  for (std::size_t index = 0; index < rule.elements.size(); ++index) {
    const std::size_t slash = name.find('/');
    const bool last = index + 1 == rule.elements.size();
    if (last != (slash == std::string_view::npos)) return false;
    if (!rule.elements[index].Matches(name.substr(0, slash))) return false;
    name.remove_prefix(last ? name.size() : slash + 1);
  }
  return true;
}

bool ExcludeRules::Excludes(std::string_view name, bool directory) {
  const std::size_t slash = name.rfind('/');
  const std::string_view own = slash == std::string_view::npos ? name : name.substr(slash + 1);
  for (Rule& rule : rules_) {
    if (rule.directories_only && !directory) continue;
    // CompileRule stores at least one element in every rule it returns, so front() exists.
    if (rule.whole_name ? MatchesElements(rule, name) : rule.elements.front().Matches(own)) {
      return true;
    }
  }
  return false;
}

}  // namespace multisum::expand
