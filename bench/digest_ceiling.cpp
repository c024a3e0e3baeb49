// Throughput of each digest through DigestContext, fed from a buffer that
// stays in the cache: the most that the command can reach for an algorithm
// on this CPU. Two block sizes show what feeding 8192 bytes at a time (the
// file digest's read size) costs against large blocks.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "digest/digest_table.hpp"

namespace {

using multisum::digest::DigestContext;
using multisum::digest::DigestRow;

// Bytes digested per iteration, the same for every block size so that the
// figures compare directly.
constexpr std::size_t kBytesPerIteration = 1 << 20;

void DigestBlocks(benchmark::State& state, const DigestRow* row) {
  const auto block_size = static_cast<std::size_t>(state.range(0));
  const std::string block(block_size, '\x5a');
  DigestContext context(*row);
  for (auto _ : state) {
    for (std::size_t done = 0; done < kBytesPerIteration; done += block_size) {
      context.Write(block.data(), block.size());
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(context.Finish());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBytesPerIteration));
}

void RegisterDigests() {
  for (const DigestRow& row : multisum::digest::HashCommands) {
    benchmark::RegisterBenchmark(std::string(row.command).c_str(), DigestBlocks, &row)
        ->Arg(8192)
        ->Arg(static_cast<std::int64_t>(kBytesPerIteration))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();  // wall-clock, like the command-line figures
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterDigests();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
