// What a run tells as it goes, for whoever shows its progress; the lines
// themselves go to a LineOutput.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "digest/read_observer.hpp"

namespace multisum::run {

// The totals are told once, before the work starts, on the calling thread;
// the rest from the thread that does the work, by several at once under
// several jobs.
class WorkObserver : public digest::ReadObserver {
 public:
  // The run takes NAMES: the files to digest.
  virtual void MeasureNames(std::span<const char* const> names) = 0;
  // The run digests standard input.
  virtual void MeasureStandardInput() = 0;
  // Instead of MeasureNames, totals that grow while a walk finds the names,
  // or verification reads them from its lists, told from the thread that
  // takes them, one call at a time: NAME is found; NAME is found again and
  // will not be worked on twice; every name is found.
  virtual void NameFound(std::string_view name) = 0;
  virtual void RepeatDropped(std::string_view name) = 0;
  virtual void AllNamesFound() = 0;
  // Work on NAME starts, before it is opened.
  virtual void FileBegun(std::string_view name) = 0;
  // A name is done, whatever came of it; FAILED when it gave no digest, or
  // did not match the listed one.
  virtual void FileEnded(bool failed) = 0;
};

}  // namespace multisum::run
