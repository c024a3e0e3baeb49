// Prints every name of the option table with the kind of its value,
// "NAME KIND" a line in the order of the table, for the build to make the
// shell completion from (cmake/MakeCompletion.cmake).
#include <cstdio>

#include "cli/options.hpp"

int main() {
  for (const multisum::cli::OptionValue& option : multisum::cli::OptionValues()) {
    const std::string_view kind = multisum::cli::ValueKindName(option.kind);
    std::printf("%.*s %.*s\n", static_cast<int>(option.name.size()), option.name.data(),
                static_cast<int>(kind.size()), kind.data());
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
