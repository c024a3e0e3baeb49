// A watched reading: the digest of the whole file whatever its size against
// the buffer, though a read shorter than the buffer may be the last; the
// status it records; and a file that held still told from one written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "reference/whole_buffer.hpp"

namespace multisum::digest {
namespace {

constexpr std::size_t kBuffer = 4096;

const DigestRow& Md5() { return *FindCommand("md5sum"); }

// A file of its own, removed with it.
class ScratchFile {
 public:
  ScratchFile() {
    const int fd = mkstemp(path_);
    EXPECT_GE(fd, 0);
    close(fd);
  }
  ~ScratchFile() { unlink(path_); }
  void Write(const std::string& content) const {
    std::FILE* file = std::fopen(path_, "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    std::fclose(file);
  }
  std::string path() const { return path_; }

 private:
  char path_[32] = "/tmp/reading-watch-XXXXXX";
};

FileDigest Read(const std::string& path, Watch watch) {
  std::vector<char> buffer(kBuffer);
  return DigestFile(Md5(), path, buffer, nullptr, {}, watch);
}

TEST(ReadingWatchTest, DigestsTheWholeFileWhateverItsSize) {
  const ScratchFile file;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kBuffer - 1, kBuffer, kBuffer + 1, 3 * kBuffer + 7}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 % 251);
    file.Write(content);
    const std::string path = file.path();
    // Past the tick of the file's change, so that its status proves it
    // held still.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const Watch watch : {Watch::kAfter, Watch::kBeforeAndAfter}) {
      const FileDigest result = Read(path, watch);
      ASSERT_TRUE(result.digest) << size;
      EXPECT_EQ(RenderDigestText(*result.digest), StrHash("md5sum", content)) << size;
      ASSERT_TRUE(result.watch);
      EXPECT_EQ(result.watch->after.size, size);
      EXPECT_EQ(result.watch->before.has_value(), watch == Watch::kBeforeAndAfter);
      EXPECT_TRUE(result.watch->Steady()) << size;
    }
  }
}

TEST(ReadingWatchTest, StatusTakenAfterTellsAWriteSinceTheReadingBegan) {
  const ScratchFile file;
  file.Write("content");
  const std::string path = file.path();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  FileDigest result = Read(path, Watch::kAfter);
  ASSERT_TRUE(result.watch);
  ReadingWatch watch = *result.watch;
  EXPECT_TRUE(watch.Steady());
  // A change stamped in the reading's tick or later proves nothing.
  watch.after.changed = watch.began;
  EXPECT_FALSE(watch.Steady());
  // With the status before, the two are compared instead.
  watch.before = watch.after;
  EXPECT_TRUE(watch.Steady());
  watch.after.size += 1;
  EXPECT_FALSE(watch.Steady());
}

}  // namespace
}  // namespace multisum::digest
