// The stream of a run's names: the walk's order inside one directory tree,
// its merge with the names known up front and with other walks, and that a
// walk is begun only when the stream reaches it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "expand/exclude.hpp"
#include "expand/name_list.hpp"
#include "expand/name_stream.hpp"
#include "expand/tree_walk.hpp"

namespace multisum::expand {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A temporary directory, made the working directory for the test so that
// the names are short, and removed after.
class StreamTest : public ::testing::Test {
 protected:
  StreamTest() : kept_(fs::current_path()) {
    std::string pattern = fs::temp_directory_path() / "name-stream-test-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  ~StreamTest() override {
    fs::current_path(kept_);
    fs::remove_all(dir_);
  }

  // Each path a file, with its missing parents; one ending in "/" a
  // directory.
  static void Make(const Names& paths) {
    for (const std::string& path : paths) {
      if (path.ends_with('/')) {
        fs::create_directories(path);
        continue;
      }
      const fs::path file(path);
      if (file.has_parent_path()) fs::create_directories(file.parent_path());
      std::ofstream(file) << path;
    }
  }

  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }

  static Names Walked(const std::string& root, ExcludeRules* excludes = nullptr) {
    TreeWalk walk(root, excludes, nullptr);
    Names names;
    for (std::string name; walk.Next(name);) names.push_back(name);
    return names;
  }

  static Names Streamed(NameStream& stream) {
    Names names;
    for (std::string name; stream.Next(name);) names.push_back(name);
    return names;
  }

  static NameList Held(const Names& names) {
    NameList list;
    for (const std::string& name : names) list.Add(name);
    return list;
  }

 private:
  fs::path kept_;
  fs::path dir_;
};

// Entries whose names agree up to a byte next to "/" in value, or above
// 0x7F: a directory sorts by its name and "/", so a depth-first walk yields
// the names exactly as a sort of the whole names would.
TEST_F(StreamTest, WalkYieldsTheWholeNamesInByteOrder) {
  const std::vector<Names> trees = {
      {"a.b", "a/x", "a0"},
      {"p-/q", "p./q", "p0/q", "p/q", "p/.q", "p/-q", "p/0", "p-x", "p.x", "p0x", "pq"},
      {"e\x7f", "e/x", "e\xc3\xa9", "e\xc3/x", "e\xc3\xa9\xff/y", "e\xff", "e\xff\x80/y", "ea"},
      {"d/d/d/f", "d/d/f", "d/d.f", "d/f", "d.f", "d0/f"},
      {".hidden/x", ".h", "-/x", "0"},
  };
  for (const Names& tree : trees) {
    SCOPED_TRACE(tree.front());
    fs::remove_all("t");
    Names expected;
    for (const std::string& path : tree) expected.push_back("t/" + path);
    Make(expected);
    EXPECT_EQ(Walked("t"), Sorted(expected));
  }
}

TEST_F(StreamTest, WalkPassesOverWhatExcludesMatch) {
  Make({"t/x", "t/a/x/f", "t/a/y", "t/b/c/x", "t/x.c"});
  std::optional<ExcludeRules> rules = ExcludeRules::Compile({"x"});
  ASSERT_TRUE(rules);
  EXPECT_EQ(Walked("t", &*rules), (Names{"t/a/y", "t/x.c"}));
  // The directory walked is walked whatever the rules say.
  EXPECT_EQ(Walked("t/a/x", &*rules), (Names{"t/a/x/f"}));
}

// Walks whose prefixes nest go on together, a directory named twice is
// walked once, and a name both named and walked comes once.
TEST_F(StreamTest, MergesHeldNamesAndOverlappingWalks) {
  Make({"a/x", "a/b/y", "a.b", "a0", "c/z", "top"});
  fs::create_directory_symlink("a", "link");
  Make({"link.f", "linka"});
  struct Case {
    Names held;
    Names roots;
    Names expected;
  };
  const Names everything = {"a/b/y", "a/x", "a.b", "a0", "c/z", "link.f", "linka", "top"};
  const std::vector<Case> cases = {
      {{}, {".", "a"}, everything},
      {{}, {"a", "a/b"}, {"a/b/y", "a/x"}},
      {{}, {"a/b", "a", "./a/", "a//", "a"}, {"a/b/y", "a/x"}},
      {{"a/x", "a.b", "a0"}, {"a"}, {"a/b/y", "a/x", "a.b", "a0"}},
      {{"top", "a.b"}, {"c", "a/b"}, {"a/b/y", "a.b", "c/z", "top"}},
      // A link to a directory is walked only where it is named.
      {{}, {".", "link"}, [&] {
         Names names = everything;
         names.insert(names.end(), {"link/b/y", "link/x"});
         return names;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roots.front());
    NameStream stream(Held(c.held), c.roots, nullptr, nullptr);
    EXPECT_EQ(Streamed(stream), Sorted(c.expected));
    NameStream again(Held(c.held), c.roots, nullptr, nullptr);
    const NameList all = again.TakeAll();
    EXPECT_EQ(Names(all.begin(), all.end()), Sorted(c.expected));
  }
}

// Counts what the stream tells.
class Counter final : public NameObserver {
 public:
  void NameFound(std::string_view) override { ++found; }
  void RepeatDropped(std::string_view) override { ++dropped; }
  void AllFound() override { ++all_found; }
  int found = 0;
  int dropped = 0;
  int all_found = 0;
};

// Only the directories on the way to the first name are listed when it is
// yielded; the totals are told once the last walk has ended, and they count
// every name yielded once.
TEST_F(StreamTest, WalksAsTheStreamGoesOnAndTellsTheTotalsAtTheEnd) {
  for (int d = 0; d < 10; ++d) {
    for (int f = 0; f < 5; ++f) Make({"t/d" + std::to_string(d) + "/f" + std::to_string(f)});
  }
  Counter counter;
  NameStream stream(Held({"t/d0/f0", "z"}), {"t", "t/d9"}, nullptr, &counter);
  std::string name;
  ASSERT_TRUE(stream.Next(name));
  EXPECT_EQ(name, "t/d0/f0");
  EXPECT_EQ(counter.found, 2 + 5);  // the held names, and t/d0's files
  EXPECT_EQ(counter.all_found, 0);
  int yielded = 1;
  while (stream.Next(name)) ++yielded;
  EXPECT_EQ(yielded, 51);
  EXPECT_EQ(counter.all_found, 1);
  EXPECT_EQ(counter.found - counter.dropped, yielded);
  EXPECT_EQ(counter.dropped, 1 + 5);  // t/d0/f0 held and walked, t/d9 walked twice

  Counter held_only;
  NameStream names(Held({"b", "a", "b"}), {}, nullptr, &held_only);
  ASSERT_TRUE(names.Next(name));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(held_only.found, 2);
  EXPECT_EQ(held_only.all_found, 1);
}

}  // namespace
}  // namespace multisum::expand
