// Reading a descriptor to its end, optionally one piece ahead on a second
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace multisum::os {

using ConsumePiece = std::function<void(const char* bytes, std::size_t size)>;

// Reads FD to its end through BUFFER, a buffer's size at a time, and hands
// each piece to CONSUME in order. False when a read fails; the pieces before
// it have been handed over.
bool ReadToEnd(int fd, std::span<char> buffer, const ConsumePiece& consume);

// The same through the two halves of BUFFER in turn: once the first read
// fills a half, a second thread reads the next piece while CONSUME works on
// the last, so that the kernel's copy of the data overlaps the work on it.
// Without a second thread to be had, it reads in turn like ReadToEnd.
bool ReadToEndAhead(int fd, std::span<char> buffer, const ConsumePiece& consume);

}  // namespace multisum::os
