// The pipe request of the system-call layer, on real pipes and a real file.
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
