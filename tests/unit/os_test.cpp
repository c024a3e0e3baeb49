// The pipe request of the system-call layer, on real pipes and a real file;
// the ownership of descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "base/os.hpp"

namespace multisum::os {
namespace {

#ifdef F_GETPIPE_SZ
class PipeTest : public ::testing::Test {
 protected:
  PipeTest() { EXPECT_EQ(pipe(ends_), 0); }
  ~PipeTest() override {
    close(ends_[0]);
    close(ends_[1]);
  }

  int Capacity() const { return fcntl(ends_[0], F_GETPIPE_SZ); }

  int ends_[2] = {-1, -1};
};

TEST_F(PipeTest, SmallPipeGrowsToTheRequestedSize) {
  ASSERT_LT(Capacity(), 256 * 1024);
  EnlargePipe(ends_[0], 256 * 1024);
  EXPECT_GE(Capacity(), 256 * 1024);
}

TEST_F(PipeTest, LargerPipeIsNeverShrunk) {
  ASSERT_GE(fcntl(ends_[0], F_SETPIPE_SZ, 512 * 1024), 512 * 1024);
  EnlargePipe(ends_[0], 128 * 1024);
  EXPECT_GE(Capacity(), 512 * 1024);
}

TEST_F(PipeTest, BytesAlreadyInThePipeStayReadable) {
  ASSERT_EQ(write(ends_[1], "abc", 3), 3);
  EnlargePipe(ends_[0], 256 * 1024);
  char bytes[4] = {};
  EXPECT_EQ(Read(ends_[0], bytes, sizeof bytes), 3);
  EXPECT_STREQ(bytes, "abc");
}
#endif

TEST(EnlargePipe, RegularFileIsLeftAsItIs) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  const int flags = fcntl(fd, F_GETFL);
  EnlargePipe(fd, 256 * 1024);
  EXPECT_EQ(fcntl(fd, F_GETFL), flags);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
  std::fclose(file);
}

}  // namespace
}  // namespace multisum::os

namespace multisum::os {
namespace {

bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A descriptor replaced by another is closed at once, so that a loop that
// opens one file after another never holds two.
TEST(FileDescriptorTest, MoveAssignmentClosesTheOldDescriptorAtOnce) {
  FileDescriptor held(open("/dev/null", O_RDONLY | O_CLOEXEC));
  FileDescriptor next(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int old_fd = held.Get();
  const int new_fd = next.Get();
  held = std::move(next);
  EXPECT_FALSE(IsOpenDescriptor(old_fd));
  EXPECT_EQ(held.Get(), new_fd);
  EXPECT_FALSE(next.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_TRUE(IsOpenDescriptor(new_fd));
}

}  // namespace
}  // namespace multisum::os
