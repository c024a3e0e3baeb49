// -update and the file it replaces: only a regular file, found once by the
// program through links it may follow, locked, and replaced only while it
// is still the file that was read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

namespace fs = std::filesystem;
// The user and group of the tests that need another owner than root.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct stat LinkStatus(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A socket file at PATH, left bound; the descriptor is closed.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

class UpdateListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("a", "A");
    dir_.WriteFile("b", "B");
  }

  Outcome Update(const std::string& list, const Names& operands,
                 std::function<void(pid_t)> alongside = {}, uid_t user = 0) const {
    Names all{"md5sum", "-update", list};
    all.insert(all.end(), operands.begin(), operands.end());
    return Execute({.program = program_,
                    .arguments = all,
                    .directory = dir_.path(),
                    .user = user,
                    .group = user == 0 ? 0 : kOtherGroup,
                    .alongside = std::move(alongside)});
  }

  // The program under the name md5sum, away from the trees it digests.
  TempDir bin_;
  std::string program_ = bin_.LinkProgram("md5sum");
  TempDir dir_;
};

// What is not a regular file is refused with its kind, and left as it was:
// the FIFO is never opened, the device node keeps its numbers. Nodes made
// here, never the system's own.
TEST_F(UpdateListFileTest, OnlyARegularFileIsReplaced) {
  struct KindCase {
    std::string kind;
    std::function<void(const std::string&)> make;
    mode_t type;
  };
  const std::vector<KindCase> cases = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       S_IFIFO},
      {"a character device",
       [](const std::string& path) {
         ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
       },
       S_IFCHR},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
       S_IFDIR},
      {"a socket", MakeSocket, S_IFSOCK},
  };
  for (const KindCase& kind : cases) {
    for (const std::string list : {"SUMS", "LINK"}) {
      const std::string node = dir_ / "SUMS";
      kind.make(node);
      if (list == "LINK") dir_.MakeSymlink("SUMS", "LINK");
      bool opened = false;
      const Outcome outcome = Update(list, {"a", "b"}, [&](pid_t pid) {
        if (kind.type != S_IFIFO) return;
        const int fd = OpenWriter(pid, node);
        opened = fd >= 0;
        if (fd >= 0) close(fd);
      });
      EXPECT_FALSE(opened) << kind.kind;
      EXPECT_EQ(outcome.err, "md5sum: " + list + ": not a regular file (" + kind.kind +
                                 "): only a regular file is replaced\n");
      EXPECT_EQ(outcome.exit_status, 1);
      EXPECT_EQ(outcome.out, "");
      const struct stat status = LinkStatus(node);
      EXPECT_EQ(status.st_mode & S_IFMT, kind.type) << kind.kind;
      if (kind.type == S_IFCHR) {
        EXPECT_EQ(status.st_rdev, makedev(1, 3));
      }
      fs::remove_all(node);
      fs::remove(dir_ / "LINK");
    }
  }
}

// A link in a sticky directory that everyone may write is followed only
// for its owner or when the directory's owner owns it, at any step of the
// chain: another user's link there never steers root's update.
TEST_F(UpdateListFileTest, LinkPlantedInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  struct PlantedCase {
    std::string title;
    uid_t link_owner;
    uid_t directory_owner;
    bool through_another_link;  // the list names a link that leads to the planted one
    bool followed;
  };
  const std::vector<PlantedCase> cases = {
      {"AnotherUsersLink", kOtherUser, 0, false, false},
      {"AnotherUsersLinkFurtherOn", kOtherUser, 0, true, false},
      {"OwnLink", 0, 0, false, true},
      {"TheDirectoryOwnersLink", kOtherUser, kOtherUser, false, true},
  };
  for (const PlantedCase& planted : cases) {
    const std::string target_list = Md5Line("a", "A");
    dir_.WriteFile("target", target_list);
    dir_.MakeDirectory("shared");
    ASSERT_EQ(chmod((dir_ / "shared").c_str(), 01777), 0);
    ASSERT_EQ(chown((dir_ / "shared").c_str(), planted.directory_owner, 0), 0);
    dir_.MakeSymlink("../target", "shared/SUMS");
    ASSERT_EQ(lchown((dir_ / "shared/SUMS").c_str(), planted.link_owner, kOtherGroup), 0);
    if (planted.through_another_link) dir_.MakeSymlink("shared/SUMS", "LINK");
    const std::string list = planted.through_another_link ? "LINK" : "shared/SUMS";
    const Outcome outcome = Update(list, {"a", "b"});
    if (planted.followed) {
      EXPECT_EQ(outcome.exit_status, 0) << planted.title << outcome.err;
      EXPECT_EQ(ReadWholeFile(dir_ / "target"), target_list + Md5Line("b", "B")) << planted.title;
    } else {
      EXPECT_EQ(outcome.err, "md5sum: " + list +
                                 ": a symbolic link in a sticky world-writable directory, owned "
                                 "by neither the directory's owner nor you, is not followed\n")
          << planted.title;
      EXPECT_EQ(outcome.exit_status, 1) << planted.title;
      EXPECT_EQ(ReadWholeFile(dir_ / "target"), target_list) << planted.title;
    }
    EXPECT_TRUE(S_ISLNK(LinkStatus(dir_ / "shared/SUMS").st_mode)) << planted.title;
    fs::remove_all(dir_ / "shared");
    fs::remove(dir_ / "LINK");
  }
}

// A dangling link makes the list where it points, and stays a link.
TEST_F(UpdateListFileTest, DanglingLinkCreatesItsTarget) {
  dir_.MakeDirectory("lists");
  dir_.MakeSymlink("lists/real.md5", "SUMS");
  const Outcome outcome = Update("SUMS", {"a"});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "a: ADDED\n");
  EXPECT_TRUE(S_ISLNK(LinkStatus(dir_ / "SUMS").st_mode));
  EXPECT_EQ(ReadWholeFile(dir_ / "lists/real.md5"), Md5Line("a", "A"));
}

// Another writer during the update (an append, a file renamed into its
// place, a list made where there was none) makes it fail and leaves the
// list as that writer left it. The update waits in a FIFO among the new
// names while the other writer acts.
TEST_F(UpdateListFileTest, AnotherWriterDuringTheUpdateWins) {
  struct WriterCase {
    std::string title;
    bool list_exists;
    std::function<void(const TempDir&)> write;
    std::string left;
    std::string reason;
  };
  const std::string old_list = Md5Line("a", "A");
  const std::string other = "other writer\n";
  const std::vector<WriterCase> cases = {
      {"Append", true,
       [&](const TempDir& dir) {
         const int fd = open((dir / "SUMS").c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
         close(fd);
       },
       old_list + other, "changed"},
      {"RenamedIntoPlace", true,
       [&](const TempDir& dir) {
         dir.WriteFile("new", other);
         ASSERT_EQ(rename((dir / "new").c_str(), (dir / "SUMS").c_str()), 0);
       },
       other, "changed"},
      {"MadeWhereThereWasNone", false, [&](const TempDir& dir) { dir.WriteFile("SUMS", other); },
       other, "made"},
  };
  for (const WriterCase& writer : cases) {
    if (writer.list_exists) dir_.WriteFile("SUMS", old_list);
    dir_.MakeFifo("fifo");
    const Outcome outcome = Update("SUMS", {"a", "b", "fifo"}, [&](pid_t pid) {
      ASSERT_TRUE(WaitFor([&] { return WaitingCall(pid) == SYS_openat; }));
      writer.write(dir_);
      const int fd = OpenWriter(pid, dir_ / "fifo");
      if (fd >= 0) close(fd);
    });
    EXPECT_EQ(outcome.err, "md5sum: SUMS: " + writer.reason +
                               " by another process during the update, and left as it is\n")
        << writer.title;
    EXPECT_EQ(outcome.exit_status, 1) << writer.title;
    EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), writer.left) << writer.title;
    fs::remove(dir_ / "SUMS");
    fs::remove(dir_ / "fifo");
  }
}

// The link is followed once the lock is held: a link moved while the
// update waits for the lock leads it to the list it now names, which it
// reads and replaces; the list it named before is left alone.
TEST_F(UpdateListFileTest, LinkMovedDuringTheWaitLeadsToTheListItNowNames) {
  dir_.WriteFile("first.md5", Md5Line("a", "A"));
  dir_.WriteFile("second.md5", Md5Line("b", "B"));
  dir_.MakeSymlink("first.md5", "SUMS");
  const int held = open((dir_ / "first.md5").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Outcome outcome = Update("SUMS", {"a", "b"}, [&](pid_t pid) {
    EXPECT_TRUE(WaitFor([&] {
      const long call = WaitingCall(pid);
      return call == SYS_flock || call == SYS_clock_nanosleep || call == SYS_nanosleep;
    }));
    fs::remove(dir_ / "SUMS");
    dir_.MakeSymlink("second.md5", "SUMS");
    close(held);
  });
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "a: ADDED\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "first.md5"), Md5Line("a", "A"));
  EXPECT_EQ(ReadWholeFile(dir_ / "second.md5"), Md5Line("a", "A") + Md5Line("b", "B"));
}

// An update that waits for the lock sleeps in the lock itself from the
// start and is woken once, after about a second, to say so; then it waits
// on and reads what the holder left. A wait that looked at the lock again
// and again would be woken for each look.
TEST_F(UpdateListFileTest, LongWaitForTheLockIsTold) {
  dir_.WriteFile("SUMS", Md5Line("a", "A"));
  const int held = open((dir_ / "SUMS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  long woken = -1;
  const Outcome outcome = Update("SUMS", {"a", "b"}, [&](pid_t pid) {
    long asleep = -1;
    // Counted while it sleeps there, before and after the count.
    EXPECT_TRUE(WaitFor([&] {
      if (WaitingCall(pid) != SYS_flock) return false;
      asleep = VoluntarySwitches(pid);
      return WaitingCall(pid) == SYS_flock;
    }));
    // Back in the lock after a wake-up: the notice has been told.
    EXPECT_TRUE(WaitFor([&] {
      woken = VoluntarySwitches(pid) - asleep;
      return woken > 0 && WaitingCall(pid) == SYS_flock;
    }));
    close(held);
  });
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(outcome.err, "md5sum: SUMS: another process holds the list's lock; waiting\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
}

// A lock given back before the notice is due is taken at once, untold.
TEST_F(UpdateListFileTest, LockGivenBackSoonIsTakenUntold) {
  dir_.WriteFile("SUMS", Md5Line("a", "A"));
  const int held = open((dir_ / "SUMS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Outcome outcome = Update("SUMS", {"a", "b"}, [&](pid_t pid) {
    EXPECT_TRUE(WaitFor([&] { return WaitingCall(pid) == SYS_flock; }));
    close(held);
  });
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
}

// A list whose name is as long as an entry may be gets a temporary whose
// name is cut to fit.
TEST_F(UpdateListFileTest, ListOfTheLongestNameIsUpdated) {
  const std::string list(255, 'L');
  dir_.WriteFile(list, Md5Line("a", "A"));
  const Outcome outcome = Update(list, {"a", "b"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / list), Md5Line("a", "A") + Md5Line("b", "B"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

// The directory need not be read: one that may only be searched and
// written holds a list another user updates.
TEST_F(UpdateListFileTest, DirectoryThatMayNotBeReadHoldsAListToUpdate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (const std::string* path : {&bin_.path(), &dir_.path()}) {
    ASSERT_EQ(chmod(path->c_str(), 0755), 0);
  }
  dir_.MakeDirectory("lists");
  dir_.WriteFile("lists/SUMS", Md5Line("a", "A"));
  ASSERT_EQ(chown((dir_ / "lists/SUMS").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod((dir_ / "lists").c_str(), 0333), 0);
  const Outcome outcome = Update("lists/SUMS", {"a", "b"}, {}, kOtherUser);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, "b: ADDED\n");
  ASSERT_EQ(chmod((dir_ / "lists").c_str(), 0755), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "lists/SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
}

// Root's update keeps the owner and group of another user's list; a user
// who replaces a list of another owner never gets its setuid and setgid
// bits on a file of theirs.
TEST_F(UpdateListFileTest, OwnersKeptAndNoSetIdBitsGivenAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  struct OwnerCase {
    std::string title;
    uid_t list_owner;
    gid_t list_group;
    mode_t list_mode;
    uid_t updater;
    uid_t new_owner;
    gid_t new_group;
    mode_t new_mode;
  };
  const std::vector<OwnerCase> cases = {
      {"RootKeepsTheOwners", kOtherUser, kOtherGroup, 0640, 0, kOtherUser, kOtherGroup, 0640},
      {"RootKeepsSetIdBits", kOtherUser, kOtherGroup, 06750, 0, kOtherUser, kOtherGroup, 06750},
      {"AnotherUserGetsNoSetIdBits", 0, 0, 06755, kOtherUser, kOtherUser, kOtherGroup, 0755},
  };
  for (const std::string* path : {&bin_.path(), &dir_.path()}) {
    ASSERT_EQ(chmod(path->c_str(), 0755), 0);
  }
  dir_.MakeDirectory("lists");
  ASSERT_EQ(chmod((dir_ / "lists").c_str(), 0777), 0);
  for (const OwnerCase& owner : cases) {
    const std::string list = dir_ / "lists/SUMS";
    dir_.WriteFile("lists/SUMS", Md5Line("a", "A"));
    ASSERT_EQ(chown(list.c_str(), owner.list_owner, owner.list_group), 0);
    ASSERT_EQ(chmod(list.c_str(), owner.list_mode), 0);
    const Outcome outcome = Update("lists/SUMS", {"a", "b"}, {}, owner.updater);
    EXPECT_EQ(outcome.exit_status, 0) << owner.title << outcome.err;
    const struct stat status = LinkStatus(list);
    EXPECT_EQ(status.st_uid, owner.new_owner) << owner.title;
    EXPECT_EQ(status.st_gid, owner.new_group) << owner.title;
    EXPECT_EQ(status.st_mode & 07777, owner.new_mode) << owner.title;
    EXPECT_EQ(ReadWholeFile(list), Md5Line("a", "A") + Md5Line("b", "B")) << owner.title;
    fs::remove(list);
  }
}

// A list with several hard links is split by the update: the name updated
// leads to the new list, the other names keep the old one, as snapshots
// that share a list's file should.
TEST_F(UpdateListFileTest, HardLinkedListIsSplit) {
  dir_.WriteFile("SUMS", Md5Line("a", "A"));
  ASSERT_EQ(link((dir_ / "SUMS").c_str(), (dir_ / "snapshot.md5").c_str()), 0);
  ASSERT_EQ(Update("SUMS", {"a", "b"}).exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), Md5Line("a", "A") + Md5Line("b", "B"));
  EXPECT_EQ(ReadWholeFile(dir_ / "snapshot.md5"), Md5Line("a", "A"));
}

// A temporary that an update killed before its end left beside the list
// is removed by the next update; a file of another user under such a name
// (in a directory others write to) is that user's, and stays.
TEST_F(UpdateListFileTest, OnlyTheUsersOwnLeftTemporariesAreRemoved) {
  dir_.WriteFile("SUMS", Md5Line("a", "A"));
  dir_.WriteFile(".SUMS.multisum-Left01", "half a list");
  dir_.WriteFile(".SUMS.multisum-Other1", "another user's");
  ASSERT_EQ(chown((dir_ / ".SUMS.multisum-Other1").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(Update("SUMS", {"a", "b"}).exit_status, 0);
  EXPECT_EQ(Entries(dir_.path()), (Names{".SUMS.multisum-Other1", "SUMS", "a", "b"}));
}

}  // namespace
}  // namespace multisum::test
