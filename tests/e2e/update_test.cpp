// -update through the real executable: the list written anew, its kept
// lines untouched and their files unread, and the old list whole after
// every fault: a write refused, a directory that cannot be written, a kill,
// a second update at the same time.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

bool HoldsTemporary(const std::string& directory) {
  for (const std::string& name : Entries(directory)) {
    if (name.starts_with(".SUMS.multisum-")) return true;
  }
  return false;
}

class UpdateTest : public ::testing::Test {
 protected:
  Outcome Update(const TempDir& dir, const Names& arguments,
                 std::vector<std::string> environment = {},
                 std::function<void(pid_t)> alongside = {}) const {
    Names all{"md5sum", "-update", "SUMS"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_,
                    .arguments = all,
                    .directory = dir.path(),
                    .environment = std::move(environment),
                    .alongside = std::move(alongside)});
  }

  // The program under the name md5sum, away from the trees it digests.
  TempDir bin_;
  std::string program_ = bin_.LinkProgram("md5sum");
};

// A listed file is not read: its line stays as it was even though the file
// changed, and a listed FIFO is never opened.
TEST_F(UpdateTest, KeepsListedLinesAddsNewDropsGone) {
  TempDir dir;
  dir.WriteFile("a", "changed since the list was made");
  dir.MakeFifo("kept");
  dir.WriteFile("n", "N");
  const std::string old_a = "  " + Md5Line("a", "A").substr(0, 32) + "  a";  // blanks before it
  dir.WriteFile("SUMS",
                "# photos\n" + old_a + "\n" + Md5Line("c", "C") + Md5Line("kept", "K") + "\n");
  bool fifo_opened = false;
  const Outcome outcome = Update(dir, {"a", "kept", "n"}, {}, [&](pid_t pid) {
    const int fd = OpenWriter(pid, dir / "kept");
    fifo_opened = fd >= 0;
    if (fd >= 0) close(fd);
  });
  EXPECT_FALSE(fifo_opened);
  EXPECT_EQ(outcome.out, "c: REMOVED\nn: ADDED\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
            "# photos\n" + old_a + "\n" + Md5Line("kept", "K") + "\n" + Md5Line("n", "N"));
}

// Names files and excludes yield the tree as in the file digest: a name
// from a file is taken as written, and what the walk passes over is neither
// added nor, when listed, kept.
TEST_F(UpdateTest, NamesFilesAndExcludesYieldTheTree) {
  TempDir dir;
  for (const char* name : {"a", "b[1]", "cache/x", "d/keep", "d/skip.tmp"}) {
    dir.WriteFile(name, name);
  }
  dir.WriteFile("NAMES", "b[1]\n");
  dir.WriteFile("SUMS", Md5Line("cache/x", "cache/x"));
  const Outcome outcome =
      Update(dir, {"-r", "-exclude", "cache", "-exclude", "*.tmp", "-files-from", "NAMES", "a", "d"});
  EXPECT_EQ(outcome.out, "a: ADDED\nb[1]: ADDED\ncache/x: REMOVED\nd/keep: ADDED\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
            Md5Line("a", "a") + Md5Line("b[1]", "b[1]") + Md5Line("d/keep", "d/keep"));
}

// With several jobs the new lines are written to the temporary by whichever
// job delivers them, and the list comes out as with one job.
TEST_F(UpdateTest, SeveralJobsWriteTheListOfOneJob) {
  std::string lists[2];
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    std::string listed;
    for (int n = 0; n < 300; ++n) {
      const std::string name = std::string("f").append(std::to_string(n));
      dir.WriteFile(name, name);
      if (n % 3 == 0) listed += Md5Line(name, name);
    }
    dir.WriteFile("SUMS", listed);
    const Outcome outcome = Update(dir, {"-jobs", i == 0 ? "1" : "4", "-r", "."});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    lists[i] = ReadWholeFile(dir / "SUMS");
  }
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_NE(lists[0].find(Md5Line("f299", "f299")), std::string::npos);
}

// Added lines take the form the options ask for, else the list's own.
TEST_F(UpdateTest, FormOfAddedLines) {
  struct FormCase {
    std::string old_list;  // absent when "none"
    Names options;
    std::string added;
  };
  const std::vector<FormCase> cases = {
      {Md5Line("a", "A"), {}, Md5Line("n", "N")},
      {Md5Line("a", "A", {.binary = true}), {}, Md5Line("n", "N", {.binary = true})},
      {Md5Line("a", "A", {.tagged = true}), {}, Md5Line("n", "N", {.tagged = true})},
      {Md5Line("a", "A"), {"-tag"}, Md5Line("n", "N", {.tagged = true})},
      {Md5Line("a", "A", {.tagged = true}), {"-t"}, Md5Line("n", "N")},
      {"none", {}, Md5Line("n", "N")},
      {"none", {"-b"}, Md5Line("n", "N", {.binary = true})},
      {Md5Line("a", "A", {.zero = true}), {"-z"}, Md5Line("n", "N", {.zero = true})},
      {Md5Line("a", "A").insert(32 + 3, "\r"), {}, Md5Line("n", "N").insert(32 + 3, "\r")},
  };
  for (const FormCase& form : cases) {
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("n", "N");
    const bool absent = form.old_list == "none";
    if (!absent) dir.WriteFile("SUMS", form.old_list);
    Names arguments = form.options;
    arguments.insert(arguments.end(), {"-status", "-r", "."});
    const Outcome outcome = Update(dir, arguments);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
              (absent ? Md5Line("a", "A", {.binary = form.options == Names{"-b"}})
                      : form.old_list) +
                  form.added)
        << "from " << form.old_list;
  }
}

// The form is the one the first checksum line matched, also where that line
// names its algorithm by the other tag or has a digest of another length
// than the lines added.
TEST_F(UpdateTest, AddedLinesTakeTheFormTheFirstLineMatched) {
  struct FirstLineCase {
    const char* command;
    std::string first_line;
    lines::LineStyle added;
    const digest::DigestRow* row = nullptr;  // of the lines added; null: the command's
  };
  const std::string sha256 = digest::StrHash("sha256sum", "A");
  const std::vector<FirstLineCase> cases = {
      {"sha256sum", "SHA2-256 (a) = " + sha256 + "\n", {.tagged = true}},
      {"sha256sum", "SHA2-256(a)= " + sha256 + "\n", {.tagged = true}},
      // A BLAKE2b digest of 256 bits: the lines added have 256 too.
      {"b2sum", sha256 + " *a\n", {.binary = true},
       digest::WithLength(*digest::FindCommand("b2sum"), 32)},
  };
  for (const FirstLineCase& form : cases) {
    SCOPED_TRACE(form.first_line);
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("n", "N");
    dir.WriteFile("SUMS", form.first_line);
    const Outcome outcome = Execute({.program = bin_.LinkProgramOnce(form.command),
                                     .arguments = {form.command, "-update", "SUMS", "a", "n"},
                                     .directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    const digest::DigestRow& row =
        form.row != nullptr ? *form.row : *digest::FindCommand(form.command);
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
              form.first_line +
                  lines::ChecksumLine(row, digest::DigestTextOf(row, "N"), "n", form.added));
  }
}

// Under b2sum the lines added take the digest length of the list's first
// line, plain or tagged, as they take its form, unless -l asks for another.
TEST_F(UpdateTest, AddedLinesTakeTheListsDigestLength) {
  const digest::DigestRow& b2sum = *digest::FindCommand("b2sum");
  const digest::DigestRow& b2sum256 = *digest::WithLength(b2sum, 32);
  const digest::DigestRow& b2sum128 = *digest::WithLength(b2sum, 16);
  const auto line = [](const digest::DigestRow& row, const char* name, const char* content,
                       lines::LineStyle style = {}) {
    return lines::ChecksumLine(row, digest::DigestTextOf(row, content), name, style);
  };
  const struct {
    std::string list;
    Names options;
    std::string added;
  } kCases[] = {
      {line(b2sum256, "a", "A"), {}, line(b2sum256, "n", "N")},
      {line(b2sum128, "a", "A", {.tagged = true}), {}, line(b2sum128, "n", "N", {.tagged = true})},
      {line(b2sum256, "a", "A"), {"-l", "0"}, line(b2sum, "n", "N")},
      {line(b2sum256, "a", "A"), {"-l", "128", "-tag"}, line(b2sum128, "n", "N", {.tagged = true})},
      {line(b2sum, "a", "A"), {}, line(b2sum, "n", "N")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list + ::testing::PrintToString(c.options));
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("n", "N");
    dir.WriteFile("SUMS", c.list);
    Names arguments{"b2sum", "-update", "SUMS"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"a", "n"});
    const Outcome outcome = Execute({.program = bin_.LinkProgramOnce("b2sum"),
                                     .arguments = arguments,
                                     .directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"), c.list + c.added);
  }
}

// With a state, a listed file read again is digested with its line's own
// length: a file touched but the same is no edit, and an edited one gets a
// line of that length, which verifies.
TEST_F(UpdateTest, ListedFilesReadAgainKeepTheirLinesLength) {
  const digest::DigestRow& b2sum256 = *digest::WithLength(*digest::FindCommand("b2sum"), 32);
  TempDir dir;
  dir.WriteFile("a", "A");
  dir.WriteFile("b", "B");
  dir.WriteFile("SUMS", lines::ChecksumLine(b2sum256, digest::DigestTextOf(b2sum256, "A"), "a",
                                            {.tagged = true}) +
                            lines::ChecksumLine(b2sum256, digest::DigestTextOf(b2sum256, "B"),
                                                "b", {.tagged = true}));
  const std::string program = bin_.LinkProgramOnce("b2sum");
  const auto update = [&] {
    return Execute({.program = program,
                    .arguments = {"b2sum", "-update", "SUMS", "-state", "a", "b"},
                    .directory = dir.path()});
  };
  const Outcome first = update();
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.exit_status, 0) << first.err;
  const std::string listed = ReadWholeFile(dir / "SUMS");
  // Another modification time and size, so that the state cannot vouch
  // for either file.
  dir.WriteFile("a", "A");
  dir.WriteFile("b", "BB");
  const Outcome second = update();
  EXPECT_EQ(second.out, "b: CHANGED\n");
  EXPECT_EQ(second.exit_status, 0) << second.err;
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
            listed.substr(0, listed.find('\n') + 1) +
                lines::ChecksumLine(b2sum256, digest::DigestTextOf(b2sum256, "BB"), "b",
                                    {.tagged = true}));
  const Outcome check = Execute(
      {.program = program, .arguments = {"b2sum", "-c", "SUMS"}, .directory = dir.path()});
  EXPECT_EQ(check.out, "a: OK\nb: OK\n");
}

// A list without lines gets the lines the command writes by default: tagged
// for xxh3sum unless -t or -b asks otherwise, plain for the others.
TEST_F(UpdateTest, NewListTakesTheCommandsOwnForm) {
  struct NewListCase {
    const char* command;
    Names options;
    lines::LineStyle form;
  };
  const std::vector<NewListCase> cases = {
      {"xxh3sum", {}, {.tagged = true}},
      {"xxh3sum", {"-t"}, {}},
      {"xxh3sum", {"-b"}, {.binary = true}},
      {"xxh3sum", {"-z"}, {.tagged = true, .zero = true}},
      {"xxh64sum", {}, {}},
      {"b2sum", {}, {}},
  };
  for (const NewListCase& form : cases) {
    SCOPED_TRACE(std::string(form.command) + " " + (form.options.empty() ? "" : form.options[0]));
    TempDir dir;
    dir.WriteFile("a", "A");
    Names arguments{form.command, "-update", "SUMS"};
    arguments.insert(arguments.end(), form.options.begin(), form.options.end());
    arguments.push_back("a");
    const Outcome outcome = Execute({.program = bin_.LinkProgramOnce(form.command),
                                     .arguments = arguments,
                                     .directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    const digest::DigestRow& row = *digest::FindCommand(form.command);
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"),
              lines::ChecksumLine(row, digest::StrHash(form.command, "A"), "a", form.form));
  }
}

// A new list gets the bits of any new file; an old list keeps its own, and
// nothing but the list is left beside it.
TEST_F(UpdateTest, PermissionBitsAndNothingLeftBehind) {
  TempDir dir;
  dir.WriteFile("a", "A");
  ASSERT_EQ(Update(dir, {"a"}).exit_status, 0);
  const mode_t mask = umask(0);
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat((dir / "SUMS").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
  ASSERT_EQ(chmod((dir / "SUMS").c_str(), 0640), 0);
  dir.WriteFile("b", "B");
  const Outcome outcome = Update(dir, {"a", "b"});
  EXPECT_EQ(outcome.out, "b: ADDED\n");
  ASSERT_EQ(stat((dir / "SUMS").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640U);
  EXPECT_EQ(Entries(dir.path()), (Names{"SUMS", "a", "b"}));
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
}

// A list reached through a symbolic link is replaced where it lives.
TEST_F(UpdateTest, SymbolicLinkStays) {
  TempDir dir;
  dir.WriteFile("a", "A");
  dir.WriteFile("lists/real.md5", Md5Line("a", "A"));
  dir.MakeSymlink("lists/real.md5", "SUMS");
  dir.WriteFile("b", "B");
  ASSERT_EQ(Update(dir, {"a", "b"}).exit_status, 0);
  struct stat status {};
  ASSERT_EQ(lstat((dir / "SUMS").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(ReadWholeFile(dir / "lists/real.md5"), Md5Line("a", "A") + Md5Line("b", "B"));
  EXPECT_EQ(Entries(dir / "lists"), (Names{"real.md5"}));
}

// An update never drops what it cannot read.
TEST_F(UpdateTest, ImproperListRefused) {
  TempDir dir;
  dir.WriteFile("a", "A");
  const std::string list = Md5Line("a", "A") + "not a checksum line\n";
  dir.WriteFile("SUMS", list);
  const Outcome outcome = Update(dir, {"a", "SUMS"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "md5sum: SUMS: 2: improperly formatted checksum line\n");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"), list);
}

// An update never empties a list by accident: names the operands should
// have yielded and did not fail it, untouched, with what is missing named;
// the file digest stays silent about the same operands. A directory that
// cannot be read needs a user other than root, who reads everything.
TEST_F(UpdateTest, NeverEmptiesAListByAccident) {
  struct EmptyingCase {
    std::string title;
    Names arguments;  // after "md5sum"
    std::string err;  // its first line, for a refused command line
    int status;
    bool as_other_user = false;
  };
  const std::string list = Md5Line("a", "A") + Md5Line("d/x", "X") + Md5Line("d/sub/y", "Y");
  const std::vector<EmptyingCase> cases = {
      {"MissingOperand", {"-update", "SUMS", "-r", "gone"},
       "md5sum: gone: No such file or directory\n", 1},
      {"PatternMatchingNothing", {"-update", "SUMS", "a", "z*"}, "md5sum: z*: no match\n", 1},
      {"NoOperandAtAll", {"-update", "SUMS"},
       "md5sum: -update without an operand or -files-from would empty the list\n", 2},
      {"UnreadableDirectoryBelow", {"-update", "SUMS", "-r", "a", "d"},
       "md5sum: d/sub: Permission denied\n", 1, true},
      {"NoChecksumLineLeft", {"-update", "SUMS", "-r", "empty"},
       "md5sum: SUMS: the update would leave no checksum line in the list; to start it anew, "
       "remove the list\n",
       1},
      {"NoChecksumLineLeftOfNamesThatGiveNone", {"-update", "SUMS", "empty"},
       "md5sum: SUMS: the update would leave no checksum line in the list; to start it anew, "
       "remove the list\n",
       1},
      {"FileDigestStaysSilent", {"-r", "gone", "z*", "a"}, "", 0},
  };
  for (const EmptyingCase& c : cases) {
    if (c.as_other_user && geteuid() != 0) continue;
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("d/x", "X");
    dir.WriteFile("d/sub/y", "Y");
    dir.MakeDirectory("empty");
    dir.WriteFile("SUMS", list);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(bin_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "d/sub").c_str(), 0), 0);
    Names arguments{"md5sum"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = Execute({.program = program_,
                                     .arguments = arguments,
                                     .directory = dir.path(),
                                     .user = c.as_other_user ? 65534U : 0U,
                                     .group = c.as_other_user ? 65534U : 0U});
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.err) << c.title;
    EXPECT_EQ(outcome.exit_status, c.status) << c.title;
    if (c.status == 2) {
      EXPECT_NE(outcome.err.find("Usage of md5sum:"), std::string::npos);
    }
    // Found only once the names were digested: the lines printed by then
    // say what would have changed.
    if (c.title == "NoChecksumLineLeftOfNamesThatGiveNone") {
      EXPECT_EQ(outcome.out, "a: REMOVED\nd/sub/y: REMOVED\nd/x: REMOVED\n");
    } else if (c.status != 0) {
      EXPECT_EQ(outcome.out, "") << c.title;
    }
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"), list) << c.title;
  }
}

class UpdateFaultTest : public UpdateTest {
 protected:
  void SetUp() override {
    if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  }

  // A list of more than one write's worth of lines, and its files.
  std::string LongList() const {
    std::string list;
    for (int i = 100; i < 500; ++i) {
      const std::string name = "file-" + std::to_string(i) + std::string(200, 'x');
      dir_.WriteFile(name, name);
      list += Md5Line(name, name);
    }
    dir_.WriteFile("SUMS", list);
    dir_.WriteFile("new", "N");
    return list;
  }

  TempDir dir_;
};

TEST_F(UpdateFaultTest, WriteRefusedPartWay) {
  const std::string list = LongList();
  const Outcome outcome =
      Update(dir_, {"-r", "."}, {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_WRITE=2"});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), list);
  EXPECT_FALSE(HoldsTemporary(dir_.path()));
}

TEST_F(UpdateFaultTest, DirectoryThatCannotBeWritten) {
  const std::string list = LongList();
  const Outcome outcome =
      Update(dir_, {"-r", "."}, {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_CREATE=1"});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "md5sum: SUMS: Read-only file system\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), list);
  EXPECT_FALSE(HoldsTemporary(dir_.path()));
}

// How the temporary is made: without a name, as where the file system
// has such files, or named, as where it has none (the fault shim refuses
// them).
std::vector<std::string> TemporaryKind(bool named) {
  if (!named) return {};
  return {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_NO_TMPFILE=1"};
}

// A FIFO among the new files holds the update in the middle, its temporary
// written, until the signal comes.
class UpdateSignalTest : public UpdateTest,
                         public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(UpdateSignalTest, ListStaysWhole) {
  // Plain copies: a lambda may not capture a structured binding in C++20.
  const int signal_number = std::get<0>(GetParam());
  const bool named = std::get<1>(GetParam());
  if (named && !kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  TempDir dir;
  const std::string list = Md5Line("a", "A");
  dir.WriteFile("SUMS", list);
  dir.WriteFile("a", "A");
  dir.WriteFile("b", "B");
  dir.MakeFifo("c");
  dir.WriteFile("d", "D");
  const Outcome outcome = Update(dir, {"a", "b", "c", "d"}, TemporaryKind(named), [&](pid_t pid) {
    EXPECT_TRUE(WaitFor([&] { return WaitingCall(pid) == SYS_openat; }));
    kill(pid, signal_number);
  });
  EXPECT_EQ(outcome.signal, signal_number);
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"), list);
  // A kill leaves a named temporary, which the next update removes; any
  // other end leaves nothing, nor does a kill of an unnamed one.
  EXPECT_EQ(HoldsTemporary(dir.path()), named && signal_number == SIGKILL);
  ASSERT_EQ(unlink((dir / "c").c_str()), 0);
  ASSERT_EQ(Update(dir, {"a", "b", "d"}).exit_status, 0);
  EXPECT_EQ(Entries(dir.path()), (Names{"SUMS", "a", "b", "d"}));
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"), list + Md5Line("b", "B") + Md5Line("d", "D"));
}

// The signal by its name, and how the temporary was made.
std::string SignalCaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  const auto [signal_number, named] = info.param;
  return std::string(sigabbrev_np(signal_number)) + (named ? "_Named" : "_Unnamed");
}

INSTANTIATE_TEST_SUITE_P(Signals, UpdateSignalTest,
                         ::testing::Combine(::testing::Values(SIGKILL, SIGTERM, SIGINT, SIGHUP,
                                                              SIGQUIT, SIGALRM, SIGUSR1),
                                            ::testing::Bool()),
                         SignalCaseName);

// The directory DEPTH directories of long names below BASE, made and
// opened one step at a time, as no single call takes its whole path; -1
// when a step fails. Its path from BASE is PATH.
int MakeDeepDirectory(const std::string& base, int depth, std::string& path) {
  const std::string element(200, 'd');
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    mkdirat(fd, element.c_str(), 0700);
    const int next = openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    path += element + "/";
  }
  return fd;
}

// The entries of the directory open at FD that are temporaries of SUMS.
int TemporariesAt(int fd) {
  DIR* listing = fdopendir(dup(fd));
  int found = 0;
  while (const dirent* entry = readdir(listing)) {
    found += std::string_view(entry->d_name).starts_with(".SUMS.multisum-");
  }
  closedir(listing);
  return found;
}

// Whatever else ends the run leaves the old list and no temporary: a
// reader of its output gone (SIGPIPE), the limit of a file's size
// (SIGXFSZ), a signal to an update of a list whose directory's path is
// longer than a call takes.
TEST_F(UpdateTest, NoTemporaryLeftWhateverEndsTheRun) {
  struct EndCase {
    std::string title;
    int signal_number;
    bool deep = false;
    bool output_unread = false;
    long file_size_limit = 0;
  };
  const std::string list = Md5Line("a", "A");
  const std::vector<EndCase> cases = {
      {"ReaderGone", SIGPIPE, false, true},
      {"FileSizeLimit", SIGXFSZ, false, false, static_cast<long>(list.size() + 10)},
      {"LongDirectoryPath", SIGTERM, true},
  };
  for (const bool named : {false, true}) {
    if (named && !kFaultShimReachesProgram) continue;
    for (const EndCase& end : cases) {
      TempDir dir;
      dir.WriteFile("a", "A");
      dir.WriteFile("b", "B");
      dir.MakeFifo("c");
      std::string list_path;
      const int list_directory = MakeDeepDirectory(dir.path(), end.deep ? 25 : 0, list_path);
      ASSERT_GE(list_directory, 0);
      list_path += "SUMS";
      const int fd = openat(list_directory, "SUMS", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(write(fd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
      close(fd);
      const Outcome outcome = Execute(
          {.program = program_,
           .arguments = {"md5sum", "-update", list_path, "a", "b", "c"},
           .directory = dir.path(),
           .environment = TemporaryKind(named),
           .file_size_limit = end.file_size_limit,
           .output_unread = end.output_unread,
           .alongside = [&](pid_t pid) {
             const int writer = OpenWriter(pid, dir / "c");
             if (writer >= 0) close(writer);
             if (end.signal_number == SIGTERM) kill(pid, SIGTERM);
           }});
      EXPECT_EQ(outcome.signal, end.signal_number) << end.title << " named " << named;
      EXPECT_EQ(TemporariesAt(list_directory), 0) << end.title << " named " << named;
      char kept[64] = {};
      const int read_fd = openat(list_directory, "SUMS", O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(read(read_fd, kept, sizeof kept), static_cast<ssize_t>(list.size()));
      EXPECT_EQ(kept, list) << end.title;
      close(read_fd);
      close(list_directory);
    }
  }
}

// A signal that comes as the new list goes into place waits: the run ends
// as one that put its list there, with status 0 and a line that says so,
// never killed with the new list in place. Whether the list existed or
// not, whatever the temporary, with one job or with workers, which a
// signal sent to the process never reaches: SIGPIPE and SIGXFSZ, which a
// worker's own writes raise while it serves a run, included.
TEST_F(UpdateTest, SignalAsTheListGoesIntoPlaceLeavesASucceededRun) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  for (const int signal_number : {SIGTERM, SIGPIPE, SIGXFSZ}) {
    for (const char* jobs : {"1", "3"}) {
      for (const bool named : {false, true}) {
        for (const bool list_exists : {true, false}) {
          TempDir dir;
          dir.WriteFile("a", "A");
          dir.WriteFile("b", "B");
          if (list_exists) dir.WriteFile("SUMS", Md5Line("a", "A"));
          std::vector<std::string> environment = TemporaryKind(named);
          if (environment.empty()) environment.push_back("LD_PRELOAD=" FAULT_SHIM);
          environment.push_back("MULTISUM_SHIM_SIGNAL_AT_RENAME=" + std::to_string(signal_number));
          const Outcome outcome = Update(dir, {"-jobs", jobs, "a", "b"}, environment);
          EXPECT_EQ(outcome.signal, 0) << "signal " << signal_number << ", named " << named
                                       << ", list " << list_exists << ", jobs " << jobs;
          EXPECT_EQ(outcome.exit_status, 0);
          EXPECT_EQ(outcome.err,
                    "md5sum: SUMS: updated, although a signal came as it was put in place\n");
          EXPECT_EQ(ReadWholeFile(dir / "SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
          EXPECT_EQ(Entries(dir.path()), (Names{"SUMS", "a", "b"}));
        }
      }
    }
  }
}

// Kills at moments spread over whole updates never leave anything but the
// old list or the new one, and at most one named temporary, which the
// next update removes.
TEST_F(UpdateTest, KillsAtAnyMomentLeaveTheOldListOrTheNew) {
  TempDir dir;
  std::string old_list;
  std::string new_list;
  for (int n = 100; n < 400; ++n) {
    std::string name(1, 'f');
    name += std::to_string(n);
    dir.WriteFile(name, name);
    if (n % 2 == 0) old_list += Md5Line(name, name);
    new_list += Md5Line(name, name);
  }
  const auto run = [&](std::function<void(pid_t)> alongside) {
    dir.WriteFile("SUMS", old_list);
    return Update(dir, {"-r", "."}, {}, std::move(alongside));
  };
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run({}).exit_status, 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ReadWholeFile(dir / "SUMS"), new_list);
  constexpr int kKills = 40;
  for (int kill_at = 0; kill_at < kKills; ++kill_at) {
    const Outcome outcome = run([&](pid_t pid) {
      std::this_thread::sleep_for(whole * kill_at / kKills);
      kill(pid, SIGKILL);
    });
    const std::string left = ReadWholeFile(dir / "SUMS");
    EXPECT_TRUE(left == old_list || left == new_list) << "killed at " << kill_at;
    EXPECT_LE(Entries(dir.path()).size(), 300U + 2U);
  }
  ASSERT_EQ(run({}).exit_status, 0);
  EXPECT_FALSE(HoldsTemporary(dir.path()));
}

// The second update waits for the first and reads what it wrote: the FIFO
// the first one added is removed again by the second, whose operands leave
// it out.
TEST_F(UpdateTest, SecondUpdateWaitsForTheFirst) {
  TempDir dir;
  dir.WriteFile("SUMS", "");
  dir.WriteFile("a", "A");
  dir.MakeFifo("f");
  pid_t first_pid = 0;
  Outcome first;
  std::thread first_run([&] {
    first = Update(dir, {"a", "f"}, {}, [&](pid_t pid) { __atomic_store_n(&first_pid, pid, __ATOMIC_RELEASE); });
  });
  ASSERT_TRUE(WaitFor([&] {
    const pid_t pid = __atomic_load_n(&first_pid, __ATOMIC_ACQUIRE);
    return pid != 0 && WaitingCall(pid) == SYS_openat;
  }));
  Outcome second;
  pid_t second_pid = 0;
  std::thread second_run([&] {
    second = Update(dir, {"a"}, {}, [&](pid_t pid) { __atomic_store_n(&second_pid, pid, __ATOMIC_RELEASE); });
  });
  ASSERT_TRUE(WaitFor([&] {
    const pid_t pid = __atomic_load_n(&second_pid, __ATOMIC_ACQUIRE);
    return pid != 0 && State(pid) == 'S';
  }));
  const int writer = OpenWriter(__atomic_load_n(&first_pid, __ATOMIC_ACQUIRE), dir / "f");
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "F", 1), 1);
  close(writer);
  first_run.join();
  second_run.join();
  EXPECT_EQ(first.out, "a: ADDED\nf: ADDED\n");
  EXPECT_EQ(second.out, "f: REMOVED\n");
  EXPECT_EQ(ReadWholeFile(dir / "SUMS"), Md5Line("a", "A"));
  EXPECT_EQ(Entries(dir.path()), (Names{"SUMS", "a", "f"}));
}

}  // namespace
}  // namespace multisum::test
