// The file names of a run, each held once: end to end in large blocks, with
// one pointer per name, so that a list of millions of names costs little
// more than their bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace multisum::expand {

class NameList {
 public:
  using const_iterator = std::vector<const char*>::const_iterator;

  // Copies NAME into the list. A file name holds no NUL byte, which ends
  // each stored name.
  void Add(std::string_view name);

  // Sorts the names by unsigned byte values, a prefix before any longer
  // name, and keeps one of each run of equal names.
  void SortAndDropRepeats();

  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }
  // Each name as a NUL-terminated string, in the list's order.
  const_iterator begin() const { return names_.begin(); }
  const_iterator end() const { return names_.end(); }

 private:
  // Room for BYTES more bytes, in the current block or a new one.
  char* Reserve(std::size_t bytes);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;    // the unused end of the last block
  std::size_t left_ = 0;    // its length
  std::size_t block_size_ = 0;  // of the last block, but for a longer name
  std::vector<const char*> names_;
};

}  // namespace multisum::expand
