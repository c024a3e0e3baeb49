// -recursive through the real executable: the files below each directory
// named, compared with a listing that the test makes itself, in trees with
// every kind of entry, loops, great depth and few descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

namespace fs = std::filesystem;

class RecursiveTest : public ::testing::Test {
 protected:
  RecursiveTest() { dir_.MakeDirectory("fx"); }

  std::string Fixture() const { return dir_ / "fx"; }

  // Writes a file whose content names it, so each line shows what was read.
  void File(const std::string& path) const { dir_.WriteFile("fx/" + path, "file " + path + "\n"); }

  Outcome Run(const Names& arguments, const std::string& directory, long descriptors = 0) const {
    Names all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_,
                    .arguments = all,
                    .input = "standard input is never read",
                    .directory = directory,
                    .descriptor_limit = descriptors});
  }

  // The lines expected for -recursive on ROOT from DIRECTORY, found by the
  // standard library's own walk: every entry below ROOT that is a regular
  // file, directly or through a symbolic link, without entering links to
  // directories; each named PREFIX and its path below ROOT, and sorted by
  // bytes.
  static std::string ListedLines(const std::string& directory, const std::string& root,
                                 const std::string& prefix) {
    const fs::path top = fs::path(directory) / root;
    Names names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_regular_file()) continue;
      names.push_back(prefix + entry.path().lexically_relative(top).string());
    }
    std::sort(names.begin(), names.end());
    std::string lines;
    for (const std::string& name : names) {
      lines += Md5Line(name, ReadWholeFile(top / fs::path(name.substr(prefix.size()))));
    }
    return lines;
  }

  static void ExpectPrinted(const Outcome& outcome, const std::string& out) {
    EXPECT_TRUE(outcome.out == out) << "printed:\n" << outcome.out << "expected:\n" << out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.signal, 0);
  }

  TempDir dir_;
  std::string program_ = dir_.LinkProgram("md5sum");
};

// Nested and hidden entries, names that need escapes in a tagged line, links
// to a file, to a directory, to an ancestor and to nothing, and a FIFO whose
// opening would wait for a writer for ever.
class RecursiveFixtureTest : public RecursiveTest {
 protected:
  RecursiveFixtureTest() {
    for (const char* path : {"a", "b/c", "b/.hidden", ".dot/x", "b/d/e/deep", "new\nline",
                             "back\\slash", "B", "a b/\xff\xfe", "other/o"}) {
      File(path);
    }
    dir_.MakeDirectory("fx/empty/inner");
    dir_.MakeSymlink("../a", "fx/b/to_file");
    dir_.MakeSymlink("../other", "fx/b/to_dir");
    dir_.MakeSymlink("..", "fx/b/d/to_parent");
    dir_.MakeSymlink("missing", "fx/dangling");
    dir_.MakeFifo("fx/b/fifo");
  }
};

TEST_F(RecursiveFixtureTest, EveryFileBelowSortedByBytes) {
  const std::string listed = ListedLines(dir_.path(), "fx", "fx/");
  // The listing itself holds what the fixture promises.
  ASSERT_NE(listed.find("  fx/b/to_file\n"), std::string::npos);
  ASSERT_NE(listed.find("  fx/.dot/x\n"), std::string::npos);
  ASSERT_EQ(listed.find("to_dir"), std::string::npos);
  for (const char* flag : {"-r", "-recursive", "--recursive=true"}) {
    SCOPED_TRACE(flag);
    ExpectPrinted(Run({flag, "fx"}, dir_.path()), listed);
  }
}

TEST_F(RecursiveFixtureTest, NamesBuiltFromTheOperandAreCleaned) {
  const std::string parent = dir_.path();
  ExpectPrinted(Run({"-r", "."}, Fixture()), ListedLines(Fixture(), ".", ""));
  ExpectPrinted(Run({"-r", "./"}, Fixture()), ListedLines(Fixture(), ".", ""));
  ExpectPrinted(Run({"-r", "fx/"}, parent), ListedLines(parent, "fx", "fx/"));
  ExpectPrinted(Run({"-r", "fx//b/.."}, parent), ListedLines(parent, "fx", "fx/"));
  ExpectPrinted(Run({"-r", "b/d"}, Fixture()), ListedLines(Fixture(), "b/d", "b/d/"));
  ExpectPrinted(Run({"-r", "../b/d"}, Fixture() + "/other"),
                ListedLines(Fixture(), "b/d", "../b/d/"));
  ExpectPrinted(Run({"-r", Fixture() + "/./b/d"}, "/"),
                ListedLines(Fixture(), "b/d", Fixture() + "/b/d/"));
}

// A tagged line escapes what would break it; the plain line never does.
TEST_F(RecursiveFixtureTest, TaggedLinesEscapeTheNamesTheWalkFinds) {
  const Outcome outcome = Run({"-r", "-tag", "."}, Fixture());
  EXPECT_NE(outcome.out.find("\\MD5 (new\\nline) = " + Md5("file new\nline\n") + "\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\\MD5 (back\\\\slash) = "), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.exit_status, 0);
}

// The walk adds to what the operands yield: a name reached both ways is
// listed once, a file named plainly or through a pattern stays, a link named as the directory to
// walk is followed, and a ".." after a link stays in the names.
TEST_F(RecursiveFixtureTest, MixedWithPatternsAndPlainNames) {
  const std::string b_lines = ListedLines(Fixture(), "b", "b/");
  ExpectPrinted(Run({"-r", "b", "b/d*", "b/c", "a"}, Fixture()),
                Md5Line("a", "file a\n") + b_lines);
  ExpectPrinted(Run({"-r", "?"}, Fixture()),
                Md5Line("B", "file B\n") + Md5Line("a", "file a\n") + b_lines);
  ExpectPrinted(Run({"-r", "b/to_dir"}, Fixture()), Md5Line("b/to_dir/o", "file other/o\n"));
  ExpectPrinted(Run({"-r", "b/to_dir/.."}, Fixture()), ListedLines(Fixture(), ".", "b/to_dir/../"));
  ExpectPrinted(Run({"-r", "b/to_file", "dangling", "missing", "empty"}, Fixture()),
                Md5Line("b/to_file", "file a\n"));
  // Without -recursive a directory still gives nothing.
  ExpectPrinted(Run({"b", "b/d"}, Fixture()), "");
}

TEST_F(RecursiveFixtureTest, RefusedWhenVerifying) {
  dir_.WriteFile("fx/SUMS", Md5Line("a", "file a\n"));
  const Outcome outcome = Run({"-c", "-r", "SUMS"}, Fixture());
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
            "md5sum: -r is meaningless when verifying checksums\n");
  EXPECT_NE(outcome.err.find("\n  -recursive\n"), std::string::npos);
  EXPECT_EQ(outcome.exit_status, 2);
}

// Names whose order a depth-first walk gets wrong unless a directory counts
// as its name and "/": names that agree up to a byte next to "/" in value,
// or above 0x7F. Walks that overlap, a directory named twice, a file named
// and walked, a link to a directory named beside its parent, excludes and a
// names file naming directories: every line comes once, in the order of a
// sort of all the names, with one job and with three.
class RecursiveOrderTest : public RecursiveTest {
 protected:
  RecursiveOrderTest() {
    for (const char* path : {"a.b", "a/x", "a0", "a/b/y", "p-/q", "p./q", "p0/q", "p/q", "p-x",
                             "e\xc3\xa9", "e\xc3/x", "e\xff", "e/x", "link.f", "linka"}) {
      File(path);
    }
    dir_.MakeSymlink("a", "fx/link");
  }

  // The lines of NAMES, sorted by bytes and once each, as read through
  // the fixture.
  std::string LinesOf(Names names) const {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string lines;
    for (const std::string& name : names) {
      lines += Md5Line(name, ReadWholeFile(Fixture() + "/" + name));
    }
    return lines;
  }
};

TEST_F(RecursiveOrderTest, LinesInByteOrderOfTheNamesOnceEach) {
  const Names all = {"a.b", "a/x", "a0", "a/b/y", "p-/q", "p./q", "p0/q", "p/q", "p-x",
                     "e\xc3\xa9", "e\xc3/x", "e\xff", "e/x", "link.f", "linka"};
  const auto with = [&](Names more) {
    more.insert(more.end(), all.begin(), all.end());
    return more;
  };
  dir_.WriteFile("names", "a\ne\xff\n");
  struct Case {
    Names operands;
    Names names;
  };
  const std::vector<Case> cases = {
      {{"."}, all},
      {{".", "a"}, all},
      {{"a", "a/b", "a.b"}, {"a/b/y", "a/x", "a.b"}},
      {{"a", "a", "./a/", "a//"}, {"a/b/y", "a/x"}},
      {{"a/x", "a", "a0"}, {"a/b/y", "a/x", "a0"}},
      {{"p*", "p"}, {"p-/q", "p./q", "p0/q", "p/q", "p-x"}},
      {{".", "link"}, with({"link/b/y", "link/x"})},
      {{"-exclude", "b", "-exclude", "e?", "."},
       {"a.b", "a/x", "a0", "p-/q", "p./q", "p0/q", "p/q", "p-x", "e/x", "link.f", "linka"}},
      {{"-files-from", "../names", "p"}, {"a/b/y", "a/x", "e\xff", "p/q"}},
  };
  for (const Case& c : cases) {
    const std::string expected = LinesOf(c.names);
    for (const char* jobs : {"1", "3"}) {
      Names arguments = {"-jobs", jobs, "-r"};
      arguments.insert(arguments.end(), c.operands.begin(), c.operands.end());
      SCOPED_TRACE(testing::PrintToString(arguments));
      ExpectPrinted(Run(arguments, Fixture()), expected);
    }
  }
}

// The digests begin before the walk has reached the directories after the
// first names: a file made in the last directory while the run waits on a
// FIFO named before it still gets its line, which a list made whole before
// the first digest would lack.
TEST_F(RecursiveTest, WalkGoesOnWhileTheFilesBeforeAreDigested) {
  File("a/f");
  File("z/f");
  dir_.MakeFifo("fx/m");
  const Outcome outcome = Execute(
      {.program = program_,
       .arguments = {"md5sum", "-r", "a", "m", "z"},
       .directory = Fixture(),
       .alongside = [&](pid_t pid) {
         const int fifo = OpenWriter(pid, Fixture() + "/m");
         ASSERT_GE(fifo, 0);
         File("z/late");
         EXPECT_EQ(write(fifo, "piped", 5), 5);
         close(fifo);
       }});
  ExpectPrinted(outcome, Md5Line("a/f", "file a/f\n") + Md5Line("m", "piped") +
                             Md5Line("z/f", "file z/f\n") + Md5Line("z/late", "file z/late\n"));
}

// Root reads every directory, so as root the program runs without the two
// capabilities that let it pass over permissions.
TEST_F(RecursiveTest, UnreadableDirectoryGivesNothing) {
  constexpr char kSetpriv[] = "/usr/bin/setpriv";
  if (geteuid() == 0 && access(kSetpriv, X_OK) != 0) {
    GTEST_SKIP() << "root reads every directory, and there is no setpriv to drop that right";
  }
  File("open/f");
  File("locked/f");
  File("locked_below/inner/f");
  ASSERT_EQ(chmod((Fixture() + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((Fixture() + "/locked_below/inner").c_str(), 0), 0);
  Names arguments = {"md5sum", "-r", "."};
  std::string program = program_;
  if (geteuid() == 0) {
    arguments = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--", program_,
                 "-r", "."};
    program = kSetpriv;
  }
  ExpectPrinted(Execute({.program = program, .arguments = arguments, .directory = Fixture()}),
                Md5Line("open/f", "file open/f\n"));
}

// Undoes a bind mount on every way out of the test, before the temporary
// directory is removed: removing through it would empty what it shows.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    error_ = errno;
  }
  ~BindMount() {
    if (mounted_) umount2(target_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool Mounted() const { return mounted_; }
  std::string Error() const { return std::strerror(error_); }

 private:
  std::string target_;
  bool mounted_ = false;
  int error_ = 0;
};

// A directory mounted again below itself shows the same directory, with the
// same device and inode: the walk does not go round it.
TEST_F(RecursiveTest, BindMountOfAnAncestorIsNotEntered) {
  File("top/f");
  File("top/sub/g");
  dir_.MakeDirectory("fx/top/sub/again");
  const BindMount loop(Fixture() + "/top", Fixture() + "/top/sub/again");
  if (!loop.Mounted()) GTEST_SKIP() << "cannot bind-mount here: " << loop.Error();
  ExpectPrinted(Run({"-r", "top"}, Fixture()),
                Md5Line("top/f", "file top/f\n") + Md5Line("top/sub/g", "file top/sub/g\n"));
  // Walked from inside the mount, its own parent is the loop.
  ExpectPrinted(Run({"-r", "top/sub/again"}, Fixture()),
                Md5Line("top/sub/again/f", "file top/f\n") +
                    Md5Line("top/sub/again/sub/g", "file top/sub/g\n"));
}

// Keeps the working directory of the test process where it was.
class WorkingDirectoryKept {
 public:
  WorkingDirectoryKept() : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectoryKept() {
    if (fchdir(saved_) != 0) ADD_FAILURE() << "cannot return to the working directory";
    close(saved_);
  }
  WorkingDirectoryKept(const WorkingDirectoryKept&) = delete;
  WorkingDirectoryKept& operator=(const WorkingDirectoryKept&) = delete;

 private:
  int saved_;
};

// A chain of directories "d" below ROOT, LEVELS deep, with a file "f" at
// each level in FILE_LEVELS (1 is the first "d"). Its deepest names are far
// longer than any path the system takes, so it is made and removed by moving
// the working directory down it.
class DeepChain {
 public:
  DeepChain(const std::string& root, int levels, const std::vector<int>& file_levels)
      : root_(root), levels_(levels) {
    const WorkingDirectoryKept kept;
    EXPECT_EQ(chdir(root.c_str()), 0);
    for (int level = 1; level <= levels; ++level) {
      EXPECT_EQ(mkdir("d", 0755), 0);
      EXPECT_EQ(chdir("d"), 0);
      if (std::find(file_levels.begin(), file_levels.end(), level) != file_levels.end()) {
        const int fd = open("f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, "deep", 4), 4);
        close(fd);
      }
    }
  }
  ~DeepChain() {
    const WorkingDirectoryKept kept;
    if (chdir(root_.c_str()) != 0) return;
    int depth = 0;
    while (depth < levels_ && chdir("d") == 0) ++depth;
    for (; depth > 0; --depth) {
      unlink("f");
      if (chdir("..") != 0 || rmdir("d") != 0) return;
    }
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  // The name of the file at LEVEL as the walk from ROOT_NAME builds it.
  static std::string FileName(const std::string& root_name, int level) {
    std::string name = root_name;
    for (int i = 0; i < level; ++i) name += "/d";
    return name + "/f";
  }

 private:
  std::string root_;
  int levels_;
};

// 10,000 levels, walked under 32 descriptors. Names longer than the system
// takes for a path (PATH_MAX, 4096 bytes with its end) are reached all the
// same and printed whole, so every file gets its line, and a list of them
// verifies; the run neither overflows nor stops early.
TEST_F(RecursiveTest, TenThousandLevelsUnderThirtyTwoDescriptors) {
  const TempDir memory(InMemoryWhereAvailable());
  memory.MakeDirectory("t");
  const DeepChain chain(memory / "t", 10000, {1, 50, 2046, 2047, 5000, 10000});
  ASSERT_EQ(DeepChain::FileName("t", 2046).size(), 4095u);
  std::string expected;
  std::string verified;
  // Deeper names sort first: "d" comes before "f".
  for (int level : {10000, 5000, 2047, 2046, 50, 1}) {
    expected += Md5Line(DeepChain::FileName("t", level), "deep");
    verified += DeepChain::FileName("t", level) + ": OK\n";
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome digested = Run({"-jobs", jobs, "-r", "t"}, memory.path(), 32);
    ExpectPrinted(digested, expected);
    memory.WriteFile("SUMS", digested.out);
    ExpectPrinted(Run({"-jobs", jobs, "-c", "SUMS"}, memory.path(), 32), verified);
  }
}

// A wide and deep tree under 32 descriptors gives every file: no directory
// stays open while the walk goes on below it.
TEST_F(RecursiveTest, ManyDirectoriesUnderThirtyTwoDescriptors) {
  std::string path = "w";
  for (int level = 0; level < 60; ++level) {
    path += "/l" + std::to_string(level);
    for (int i = 0; i < 5; ++i) File(path + "/s" + std::to_string(i) + "/f");
  }
  ExpectPrinted(Run({"-r", "w"}, Fixture(), 32), ListedLines(Fixture(), "w", "w/"));
}

}  // namespace
}  // namespace multisum::test
