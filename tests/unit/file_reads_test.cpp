// The read buffers of the jobs: a job short of memory reads with the buffer
// of a job that is not reading, and the digests stay right.
#include "run/file_reads.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "digest/digest_table.hpp"
#include "reference/whole_buffer.hpp"
#include "support/sanitized.hpp"

namespace multisum::run {
namespace {

// The address space the process takes now, from the kernel's record.
std::size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a child process, under a limit on the address space that holds one
// buffer of 256 MiB and not two: job 1, which has none, reads with job 0's
// while job 0 is idle, and job 0 then reads with it again. The child's exit
// status tells: 0 when all three digests are right.
TEST(FileReadsTest, AJobShortOfMemoryReadsWithTheBufferOfAnIdleJob) {
  if (test::kSanitized) GTEST_SKIP() << "the sanitizers reserve address space beyond any limit";
  char path[] = "/tmp/file-reads-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string content = "the bytes of the file";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  const digest::DigestRow& row = *digest::FindCommand("md5sum");
  const std::string expected = digest::StrHash("md5sum", content);
  constexpr std::size_t kBufferSize = std::size_t{256} << 20;

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = AddressSpaceInUse() + kBufferSize + (kBufferSize / 2);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(3);
    FileReads reads(2, kBufferSize);
    int wrong = 0;
    for (const unsigned job : {0U, 1U, 0U}) {
      const digest::FileDigest result = reads.Digest(job, row, path, nullptr);
      if (!result.digest || digest::RenderDigestText(*result.digest) != expected) ++wrong;
    }
    _exit(wrong == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::remove(path);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace multisum::run
