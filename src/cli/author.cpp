#include "cli/author.hpp"

#include <unistd.h>

#include <string_view>

#include "base/os.hpp"

namespace multisum::cli {
namespace {

constexpr std::string_view kRule = "----------------------------------------\n";

// Each line is one text, label and value together, so each is one write.
constexpr std::string_view kNotice[] = {
    "welcome to our website https://multisum.example.org\n",
    kRule,
    "腾讯扣扣：0123456789\n",
    "电子邮箱：maintainers@multisum.example.org\n",
    kRule,
};

}  // namespace

os::WriteOutcome AuthorInformation() {
  for (std::string_view line : kNotice) {
    if (const os::WriteOutcome written = os::WriteLine(STDOUT_FILENO, line); written.Failed()) {
      return written;
    }
  }
  return {};
}

}  // namespace multisum::cli
