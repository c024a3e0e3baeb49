// The lines of an audit that starts before its walk and its list are read
// whole, held back until what must come before them is known: the
// directories the walk could not read, told before every line, and the
// order of the list, without which no line is right.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/line_output.hpp"

namespace multisum::audit {

class HeldOutput final : public run::LineOutput {
 public:
  // The most bytes held: a thread that would hold more waits for Release.
  static constexpr std::size_t kMostHeld = std::size_t{4} << 20;

  explicit HeldOutput(run::LineOutput& output) : output_(output) {}

  // Held, in their order across both streams, until Release; then
  // written through. After a result that Release could not write, or
  // after Discard, a result is refused as that one was.
  os::WriteOutcome WriteResult(std::string_view lines) override;
  void WriteNotice(std::string_view lines) override;

  // Writes FIRST (notices), then every line held, and lets the lines after
  // them through.
  void Release(std::string_view first);
  // Drops every line held and refuses the results after it: they were made
  // from a list whose order turned out wrong.
  void Discard();

  // The outcome of the first result refused; not failed while none was.
  os::WriteOutcome Failure();

 private:
  struct Held {
    bool result;
    std::string lines;
  };

  // Under the lock: waits while the lines would fill more than kMostHeld.
  void AwaitRoom(std::unique_lock<std::mutex>& lock, std::size_t bytes);

  run::LineOutput& output_;
  std::mutex mutex_;
  std::condition_variable released_now_;
  bool released_ = false;
  std::vector<Held> held_;
  std::size_t held_bytes_ = 0;
  os::WriteOutcome failure_;
};

}  // namespace multisum::audit
