#include "cli/job_count.hpp"

#include <algorithm>
#include <charconv>

namespace multisum::cli {

std::optional<unsigned> ParseJobCount(std::string_view text) {
  // from_chars alone would take a leading minus sign; digits only are asked.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > kMostJobs) {
    return std::nullopt;
  }
  return value;
}

}  // namespace multisum::cli
