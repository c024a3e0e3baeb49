#include <new>
#include <string>
#include <vector>

#include "base/os.hpp"
#include "cli/entry.hpp"

int main(int argc, char** argv) {
  // Every allocation that fails ends the run in the same way, without
  // unwinding and without allocating again.
  std::set_new_handler(multisum::os::EndOutOfMemory);
  multisum::os::HoldStandardDescriptors();
  try {
    // Some starters pass no arguments at all, not even argument zero.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    return multisum::cli::RunProgram(arguments);
  } catch (const std::bad_alloc&) {
    // Only a library that throws for itself, without asking the handler,
    // gets here.
    multisum::os::EndOutOfMemory();
  }
}
