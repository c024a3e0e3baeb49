// What a reading tells as it goes, for whoever shows progress, so that the
// digests know nothing of it.
#pragma once

#include <cstdint>

namespace multisum::digest {

// Told of a reading as it goes, on the thread that reads.
class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  // Whether FileSized is wanted: it costs a status call per file, made only
  // for an observer that shows the size.
  virtual bool WantsFileSizes() const = 0;
  // The open file is a regular file of SIZE bytes.
  virtual void FileSized(std::uint64_t size) = 0;
  // COUNT more bytes were read and digested.
  virtual void BytesRead(std::uint64_t count) = 0;
};

}  // namespace multisum::digest
