// The system-call layer: files, directories, reads and writes, the running
// executable. The rest of base/ holds its other parts: the terminal and its
// signals (terminal.hpp), the processor count (processors.hpp), blocking
// calls broken off from another thread (interruption.hpp), the safe
// replacement of a file (replace_calls.hpp), shared libraries loaded at run
// time (shared_library.hpp). Nothing above base/ calls the system itself;
// it takes only constants and types from the system's headers.
//
// Every call that a signal can interrupt is repeated at once while it fails
// with EINTR, so callers never see that outcome; only a thread told to stop
// (base/interruption.hpp) sees it, from the calls that may block for good.
// Failures are reported as plain values (-1, false, an empty optional, a
// WriteOutcome); nothing here throws, and only the end for lack of memory
// prints anything of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_descriptor.hpp"

namespace multisum::os {

// The calls that open or look up a file by its path (OpenForReading, the
// status calls, OpenDirectory) take a path of any length: one longer than a
// system call takes (PATH_MAX) is reached piece by piece, so that every
// file below a deep tree is reached by its whole name.

// Opens PATH for reading only, close-on-exec; not open when that fails.
// On a thread that heeds a stop (HeedStop) the open does not wait (it is
// made non-blocking), so that a FIFO without a writer cannot hold it: the
// wait for the writer comes with the first read, which ReadOpened makes.
FileDescriptor OpenForReading(const std::string& path);

// Whether reading from a directory's descriptor fails with EISDIR, so that
// a reader needs no status call to refuse a directory: true on Linux, for
// every file system; elsewhere a directory may read as its raw entries.
#ifdef __linux__
inline constexpr bool kReadingDirectoryFails = true;
#else
inline constexpr bool kReadingDirectoryFails = false;
#endif

// Reads up to SIZE bytes. Returns the count (0 at end of input) or -1. On a
// descriptor in non-blocking mode that has no data yet, waits until it has
// some: whoever handed it over still means it to be read to its end. On a
// thread that heeds a stop, which keeps the wake-up signal out of every
// call but its waits, the wait comes first, so that a descriptor that
// blocks (a pipe handed over) is read only once it has something.
ssize_t Read(int fd, void* buffer, std::size_t size);

// Read, for FD as OpenForReading opened it on this thread: on a thread that
// heeds a stop FD never blocks, so the read comes first and a wait only
// when it has nothing yet, which spares a system call per read of a
// regular file. STARTED: something was read of FD before. An end met
// before that is met again after a wait: a FIFO opened without waiting
// reads as ended until a writer has come.
ssize_t ReadOpened(int fd, void* buffer, std::size_t size, bool started);

// Where the next read of FD begins, for a file read twice; -1 where FD has
// no offset (a pipe, a terminal).
off_t OffsetOf(int fd);
// Makes the next read of FD begin at OFFSET; false when it cannot.
bool SeekTo(int fd, off_t offset);

// How a read ended: the count (0 at end of input), or -1 and the error
// number of the failure, taken at once so that no later call can change it.
struct ReadOutcome {
  ssize_t count = 0;
  int error = 0;
};

// Read, with the error number of a failure in the result.
ReadOutcome ReadReporting(int fd, void* buffer, std::size_t size);

// Asks for a pipe buffer of at least SIZE bytes on FD when it is a smaller
// pipe, so that the writer and the program hand over data in fewer, larger
// pieces. Where FD is no pipe, or the system has no such request or refuses
// it, nothing changes.
void EnlargePipe(int fd, std::size_t size);

// What tells one file from every other: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The files a run never reads, so that none of its own gets a line: the
// file its output goes to, the list it reads or writes. Each may be none.
struct PassedOver {
  std::optional<FileIdentity> first;
  std::optional<FileIdentity> second;
  PassedOver() = default;
  // One file, or none.
  PassedOver(std::optional<FileIdentity> one) : first(one) {}  // NOLINT: one converts
  PassedOver(std::optional<FileIdentity> one, std::optional<FileIdentity> other)
      : first(one), second(other) {}
  // And any number more (the lists of -also and their temporaries).
  std::vector<FileIdentity> more;
  bool Any() const { return first || second || !more.empty(); }
  bool Holds(const FileIdentity& identity) const {
    return first == identity || second == identity ||
           std::find(more.begin(), more.end(), identity) != more.end();
  }
};

// The identity of the regular file open at FD; none for anything else (a
// terminal, a pipe, a device) or when its status cannot be taken.
std::optional<FileIdentity> RegularFileIdentity(int fd);

// Status of an open file, of a path following links, of a path itself.
bool StatusOfOpenFile(int fd, struct stat& status);
bool StatusFollowingLinks(const std::string& path, struct stat& status);
bool StatusOfLink(const std::string& path, struct stat& status);

// Whether FD is open for writing (not closed, not open for reading only, as
// a standard stream that HoldStandardDescriptors filled).
bool OpenForWriting(int fd);

// Creates NEW_PATH as a hard link to EXISTING; never replaces anything.
bool Link(const std::string& existing, const std::string& new_path);

// How writing a line ended: every byte written, or the error number of the
// write that failed. Whoever writes to standard output passes a failure up
// to the entry, which ends the run with it.
struct [[nodiscard]] WriteOutcome {
  int error = 0;  // 0 once the whole line is written
  bool Failed() const { return error != 0; }
};

// Writes LINE to FD with one write. A write that a signal interrupts is
// repeated, a write cut short continues with the rest of the line, and a
// descriptor in non-blocking mode that has no room yet is waited for; any
// other failure ends the line and is returned. A closed pipe still raises
// SIGPIPE under its default handling.
WriteOutcome WriteLine(int fd, std::string_view line);

// Calls VISIT with every entry name of the directory at PATH except "." and
// "..". Returns false, with errno set, when the directory cannot be opened
// or its listing fails part-way; the entries already visited stay visited.
bool ListDirectory(const std::string& path,
                   const std::function<void(std::string_view)>& visit);

// What a directory listing tells of an entry without asking for its status.
// kUnknown where the file system does not say.
enum class EntryKind : unsigned char {
  kRegular,
  kDirectory,
  kSymbolicLink,
  kOther,  // FIFO, socket or device
  kUnknown,
};

// Opens the directory at PATH for listing, close-on-exec; not open when PATH
// is no directory or cannot be opened. Unless FOLLOW_FINAL_LINK, a symbolic
// link in the last element is refused rather than followed.
FileDescriptor OpenDirectory(const std::string& path, bool follow_final_link);

// Opens the directory NAME, an entry of the open directory DIRECTORY, for
// listing as OpenDirectory does without following a final link: one step
// down a walk, however long the whole path has grown.
FileDescriptor OpenDirectoryBelow(int directory, const std::string& name);

// A second descriptor of the file open at FD, close-on-exec; not open when
// that fails.
FileDescriptor Duplicate(int fd);

// Another descriptor of the regular file FD reads, opened anew, so that it
// reads from the file's start with an offset of its own; not open where
// the system cannot tell the file's path by its descriptor, or where that
// path leads to another file.
FileDescriptor ReopenRegularFile(int fd);

// Calls VISIT with the name and kind of every entry of the open directory
// DIRECTORY except "." and "..", then closes it. Returns false, with errno
// set, when it cannot be listed at all or the listing fails part-way; the
// entries already visited stay visited.
bool ListOpenDirectory(FileDescriptor directory,
                       const std::function<void(std::string_view, EntryKind)>& visit);

// The path of the running executable's file, as the system records it for
// the process: for a hard link, the link's own path; for a symbolic link,
// its destination. Never carries the mark " (deleted)" that the record gets
// once the file was removed or replaced after the start; the path may then
// name another file or none.
std::optional<std::string> ExecutablePath();

// Whether PATH names the running executable's own file (the same device and
// inode), which a path from ExecutablePath no longer does once that file was
// removed or replaced.
bool IsRunningExecutable(const std::string& path);

// The path the program was started through, exactly as the caller of exec
// gave it and the system recorded it then: the name of a symbolic link is
// kept, and argument zero plays no part. Relative when it was given so; a
// start from an open descriptor records "/dev/fd/N". None where the system
// keeps no such record.
std::optional<std::string> StartPath();

// The working directory: "PWD" when it is absolute and names the same
// directory as ".", otherwise the system's answer.
std::optional<std::string> WorkingDirectory();

// Whether the address space has room, as far as a limit on it (RLIMIT_AS)
// allows, for the stack of one more thread and MARGIN bytes beyond. Only
// asked: nothing is kept.
bool RoomForThread(std::size_t margin);

// Under a limit on the address space (RLIMIT_AS), makes threads share the
// allocator's one pool instead of each setting up its own at its first
// allocation: a pool of its own reserves 64 MiB of address space at once,
// which would take the room that RoomForThread found for the runs. Without
// a limit, does nothing. Called before threads are started.
void ShareAllocatorUnderAddressLimit();

// A descriptor open for writing on the calling thread's table, and the file
// it is open on.
struct OpenDescriptor {
  int fd = -1;
  FileIdentity file;
  bool operator==(const OpenDescriptor&) const = default;
};

// Every descriptor open for writing on the calling thread's table, in
// number order (from the system's list of them, /proc/thread-self/fd on
// Linux); none where that list cannot be read.
std::optional<std::vector<OpenDescriptor>> WritableDescriptors();

// Gives the calling thread a descriptor table of its own, a copy of the
// process's table as it stands, where the system has the call (Linux);
// elsewhere the thread keeps the shared one. Threads that share a table pass
// its lock and its entries between processors on every open, read and
// close, which costs a thread that opens many small files about a fifth of
// its time. After the copy, the thread reaches the descriptors open before
// it (the same open files) and those it opens itself, never one another
// thread opens later; a descriptor it closes stays open for the others.
// Only where the limit on descriptors (RLIMIT_NOFILE) is at least LIMIT, as
// each copy holds as many as are open: below it the thread stays on the
// shared table. Whether it took one.
bool TakeOwnDescriptorTable(std::size_t limit);

// Puts a descriptor on each of standard input, output and error that is
// closed, open on the null device the wrong way round (standard input for
// writing only, the others for reading only): every read or write there
// still fails with EBADF, as on a closed descriptor, but no file the run
// opens can take its number, so a result line never goes to a file being
// read and a file is never read as standard input.
void HoldStandardDescriptors();

// Ends the process with status 1 after the message "out of memory" and a
// line end on standard error. Allocates nothing and runs no destructors, so it
// serves where an allocation has just failed; lines already written stay.
[[noreturn]] void EndOutOfMemory();

// Ends the process as EndOutOfMemory does, after LINE (whole lines, its
// prefix included) on standard error.
[[noreturn]] void EndWithLine(std::string_view line);

}  // namespace multisum::os
