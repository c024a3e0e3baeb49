// What the workers of a run tell as they go, for whoever shows the run's
// progress; the lines themselves go to a LineOutput.
#pragma once

#include <cstdint>
#include <string_view>

#include "digest/read_observer.hpp"

namespace multisum::run {

// Called from the thread that does the work, by several at once under
// several jobs.
class WorkObserver : public digest::ReadObserver {
 public:
  // Work on NAME starts, before it is opened.
  virtual void FileBegun(std::string_view name) = 0;
  // A name is done, whatever came of it; FAILED when it gave no digest, or
  // in verification did not match.
  virtual void FileEnded(bool failed) = 0;
  // COUNT more bytes of a checksum list were read, line ends included.
  virtual void ListBytesRead(std::uint64_t count) = 0;
};

}  // namespace multisum::run
