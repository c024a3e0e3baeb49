#include "cli/job_count.hpp"

#include <charconv>

#include "cli/digits.hpp"

namespace multisum::cli {

std::optional<unsigned> ParseJobCount(std::string_view text) {
  // from_chars alone would take a leading minus sign; digits only are asked.
  if (!IsDigits(text)) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > kMostJobs) {
    return std::nullopt;
  }
  return value;
}

}  // namespace multisum::cli
