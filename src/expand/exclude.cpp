/*
 * Compiles exclusion patterns into rules and tests each name against them until one matches.
 * Compiling drops a final slash, then cuts the rest into elements; whether a slash remains decides
 * if matching uses the whole name or only its last element. A single malformed pattern makes the
 * whole set fail.
 */
#include "expand/exclude.hpp"

namespace multisum::expand {

std::optional<ExcludeRules::Rule> ExcludeRules::CompileRule(std::string_view pattern) {
  Rule rule;
  // A lone "/" keeps its slash and becomes two empty elements.
  if (pattern.size() > 1 && pattern.back() == '/') {
    rule.directories_only = true;
    pattern.remove_suffix(1);
  }
  if (pattern.empty()) return std::nullopt;
  // Tested after the final slash is gone, so "build/" still matches at any depth, while "a/build/"
  // needs the whole name.
  rule.whole_name = pattern.find('/') != std::string_view::npos;
  for (;;) {
    const std::size_t slash = pattern.find('/');
    std::optional<ElementPattern> element = ElementPattern::Compile(pattern.substr(0, slash));
    if (!element) return std::nullopt;
    rule.elements.push_back(std::move(*element));
    if (slash == std::string_view::npos) return rule;
    pattern.remove_prefix(slash + 1);
  }
}

std::optional<ExcludeRules> ExcludeRules::Compile(const std::vector<std::string>& patterns) {
  ExcludeRules rules;
  for (const std::string& pattern : patterns) {
    std::optional<Rule> rule = CompileRule(pattern);
    if (!rule) return std::nullopt;
    rules.rules_.push_back(std::move(*rule));
  }
  return rules;
}

bool ExcludeRules::IsWellFormed(std::string_view pattern) {
  return CompileRule(pattern).has_value();
}

// Each element of NAME against the element of the same place; a name with
// more or fewer elements does not match.
bool ExcludeRules::MatchesElements(Rule& rule, std::string_view name) {
  for (std::size_t index = 0; index < rule.elements.size(); ++index) {
    const std::size_t slash = name.find('/');
    const bool last = index + 1 == rule.elements.size();
    // Pattern and name must run out together: against a/b, the name "a" fails at the first element
    // and "a/b/c" at the second.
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
    // A pattern without an inner slash compiled to exactly one element, so the front one is the
    // whole rule.
    if (rule.whole_name ? MatchesElements(rule, name) : rule.elements.front().Matches(own)) {
      return true;
    }
  }
  return false;
}

}  // namespace multisum::expand
