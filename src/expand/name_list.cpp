#include "expand/name_list.hpp"

#include <algorithm>
#include <cstring>

namespace multisum::expand {
namespace {

// The blocks double from the first to the largest. The first is small
// enough to come from the heap's own memory, so that a run of a few names
// maps no block of its own (a call to map it, one to unmap it and a fault
// on its first page, a few microseconds of the start-up of a run on one
// file); the largest is large enough that the blocks' own bookkeeping does
// not count, small enough that the unused end of the last one stays a
// small share.
constexpr std::size_t kFirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t kLargestBlockSize = std::size_t{1} << 20;

}  // namespace

char* NameList::Reserve(std::size_t bytes) {
  if (bytes > left_) {
    const std::size_t block = blocks_.empty() ? kFirstBlockSize
                                              : std::min(2 * block_size_, kLargestBlockSize);
    block_size_ = block;
    const std::size_t size = std::max(bytes, block);
    // Not value-initialised: pages of the block that no name reaches are
    // never touched, so they take no memory.
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    free_ = blocks_.back().get();
    left_ = size;
  }
  char* room = free_;
  free_ += bytes;
  left_ -= bytes;
  return room;
}

void NameList::Add(std::string_view name) {
  char* stored = Reserve(name.size() + 1);
  std::memcpy(stored, name.data(), name.size());
  stored[name.size()] = '\0';
  names_.push_back(stored);
}

void NameList::SortAndDropRepeats() {
  // strcmp compares the bytes as unsigned char, and the shorter of two names
  // that agree up to its end sorts first: the plain byte order.
  const auto before = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
  const auto equal = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
  // Names from a names file mostly come in order already (a listing, a
  // tree walk, a list made before): one pass tells, and spares the sort.
  if (!std::is_sorted(names_.begin(), names_.end(), before)) {
    std::sort(names_.begin(), names_.end(), before);
  }
  names_.erase(std::unique(names_.begin(), names_.end(), equal), names_.end());
}

}  // namespace multisum::expand
