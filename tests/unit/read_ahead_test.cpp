// Reading a file to its end in turn and one piece ahead: every byte handed
// over once, in order, whatever the file's size against the buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/read_ahead.hpp"

namespace multisum::os {
namespace {

constexpr std::size_t kHalf = 4096;

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) % 253);
  return bytes;
}

// A temporary file holding CONTENT, positioned at its start; gone once
// closed.
class ContentFile {
 public:
  explicit ContentFile(const std::string& content) : file_(std::tmpfile()) {
    EXPECT_NE(file_, nullptr);
    EXPECT_EQ(write(fd(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    lseek(fd(), 0, SEEK_SET);
  }
  ~ContentFile() { std::fclose(file_); }
  ContentFile(const ContentFile&) = delete;
  ContentFile& operator=(const ContentFile&) = delete;
  int fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

TEST(ReadAhead, HandsEveryByteOverOnceInOrder) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kHalf - 1, kHalf, kHalf + 1,
                           2 * kHalf, 3 * kHalf + 7, 40 * kHalf + 3}) {
    SCOPED_TRACE(size);
    const std::string content = Bytes(size);
    for (bool ahead : {false, true}) {
      ContentFile file(content);
      std::vector<char> buffer(2 * kHalf);
      std::string seen;
      std::size_t pieces = 0;
      const ConsumePiece collect = [&](const char* bytes, std::size_t count) {
        seen.append(bytes, count);
        ++pieces;
      };
      const bool complete = ahead ? ReadToEndAhead(file.fd(), buffer, collect)
                                  : ReadToEnd(file.fd(), buffer, collect);
      EXPECT_TRUE(complete);
      EXPECT_TRUE(seen == content) << (ahead ? "ahead" : "in turn");
      // Ahead, each piece fills a half of the buffer; in turn, the whole.
      const std::size_t piece = ahead ? kHalf : 2 * kHalf;
      EXPECT_EQ(pieces, (size + piece - 1) / piece);
    }
  }
}

TEST(ReadAhead, AFailedReadIsReported) {
  // Open for writing only: the first read fails.
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<char> buffer(2 * kHalf);
  const ConsumePiece ignore = [](const char*, std::size_t) {};
  EXPECT_FALSE(ReadToEnd(fd, buffer, ignore));
  EXPECT_FALSE(ReadToEndAhead(fd, buffer, ignore));
  close(fd);
}

}  // namespace
}  // namespace multisum::os
