#include <string>
#include <vector>

#include "cli/entry.hpp"

int main(int argc, char** argv) {
  // Some starters pass no arguments at all, not even argument zero.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  return multisum::cli::RunProgram(arguments);
}
