// One reading of a file feeding several digests: each block read goes to
// every digest, so that a file is read once however many lists want it.
#pragma once

#include <cstdint>
#include <span>

#include "digest/digest_table.hpp"
#include "digest/read_observer.hpp"

namespace multisum::digest {

// Feeds everything FD (as os::OpenForReading opened it on this thread)
// delivers up to its end to every one of CONTEXTS, in blocks of BUFFER's
// size; each block is told to OBSERVER once. False, with errno, when a read
// fails.
bool FeedAll(int fd, std::span<DigestContext> contexts, std::span<char> buffer,
             ReadObserver* observer);

// The same for a file large enough that each digest other than the first
// pays for a processor of its own: the calling thread reads and feeds the
// first, and a thread per other digest feeds it from the same blocks, which
// are read into a ring while the slowest digest is still at an older one.
// The threads are joined before this returns. Falls back to FeedAll when
// the system starts no thread.
bool FeedOnSeveralProcessors(int fd, std::span<DigestContext> contexts, ReadObserver* observer);

// The size from which a file is read for several digests on several
// processors, where there are.
inline constexpr std::uint64_t kSeveralProcessorsFrom = 4 << 20;

}  // namespace multisum::digest
