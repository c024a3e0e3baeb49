// The floor of a rescan that reads nothing: the program's own walk of the
// operands, as -r takes them, and one status call per name it yields, by
// the name, on JOBS threads that share the names in turns of 256. What an
// update with a state cannot go below, whatever it does with the statuses.
// Prints the count of names whose status was taken.
//
//   status_floor JOBS OPERAND...
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "expand/file_list.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int jobs = std::atoi(argv[1]);
  const std::vector<std::string> operands(argv + 2, argv + argc);
  const multisum::expand::FileList list =
      multisum::expand::GetFileList(operands, {}, {.recursive = true});
  const std::vector<const char*> names(list.names.begin(), list.names.end());
  constexpr std::size_t kTurn = 256;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> found{0};
  const auto take = [&] {
    std::size_t mine = 0;
    for (;;) {
      const std::size_t first = next.fetch_add(kTurn);
      if (first >= names.size()) break;
      for (std::size_t i = first; i < first + kTurn && i < names.size(); ++i) {
        struct stat status {};
        if (stat(names[i], &status) == 0) ++mine;
      }
    }
    found += mine;
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < jobs; ++i) threads.emplace_back(take);
  take();
  for (std::thread& thread : threads) thread.join();
  std::printf("%zu\n", found.load());
  return 0;
}
