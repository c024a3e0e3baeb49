// Sole owner of an open file descriptor.
#pragma once

#include <utility>

namespace multisum::os {

// Closes FD; the outcome is of no interest to any caller. Never repeated on
// EINTR: the system releases the descriptor even then, and a second close
// could hit a descriptor that has been handed out again meanwhile.
void Close(int fd);

// Closes the descriptor it holds on every way out of its scope. Move-only,
// so that exactly one owner closes each descriptor, exactly once.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  // Closes the descriptor held so far at once, not when OTHER goes.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) Close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) Close(fd_);
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }

  // Hands the descriptor to a new owner that closes it itself.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace multisum::os
