// The tournament of a merge against the order it must give: every name of
// every list, by unsigned bytes, a prefix first, among equal names the
// list numbered first, each list in its own order; and a repeat told
// exactly where the next name equals the one taken.
#include "merge/name_tournament.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace multisum::merge {
namespace {

using Lists = std::vector<std::vector<std::string>>;

struct Taken {
  std::string name;
  std::size_t list;
  bool repeats;  // the name equals the one taken before it
  bool operator==(const Taken&) const = default;
};

// Runs the tournament as the merge does: takes the winner's name, moves its
// list on, until every list has ended.
std::vector<Taken> Play(const Lists& lists) {
  std::vector<std::size_t> next(lists.size(), 0);
  std::vector<std::optional<std::string_view>> first(lists.size());
  for (std::size_t list = 0; list < lists.size(); ++list) {
    if (!lists[list].empty()) first[list] = lists[list][0];
  }
  NameTournament tournament;
  tournament.Start(first);
  std::vector<Taken> taken;
  bool repeats = false;
  while (!tournament.WinnerEnded()) {
    const std::size_t list = tournament.Winner();
    const std::string& name = lists[list][next[list]];
    taken.push_back({name, list, repeats});
    if (++next[list] == lists[list].size()) {
      tournament.End();
    } else {
      const std::string& after = lists[list][next[list]];
      const Standing standing = StandingOf(after, name);
      EXPECT_GE(standing.order, 0);
      tournament.Advance(after, standing.difference);
    }
    repeats = tournament.WinnerRepeats();
  }
  return taken;
}

std::vector<Taken> Expected(const Lists& lists) {
  std::vector<std::tuple<std::string, std::size_t, std::size_t>> all;
  for (std::size_t list = 0; list < lists.size(); ++list) {
    for (std::size_t at = 0; at < lists[list].size(); ++at) all.emplace_back(lists[list][at], list, at);
  }
  std::sort(all.begin(), all.end());  // std::string compares as unsigned bytes
  std::vector<Taken> taken;
  for (std::size_t i = 0; i < all.size(); ++i) {
    taken.push_back({std::get<0>(all[i]), std::get<1>(all[i]),
                     i > 0 && std::get<0>(all[i]) == std::get<0>(all[i - 1])});
  }
  return taken;
}

// Names that share long parts and differ late, one the start of another,
// in the window the codes hold and past it, with bytes above 0x7F.
std::string RandomName(std::mt19937& random) {
  static const std::vector<std::string> kParts = {"photos/", "d0001/", "d0002/", "IMG_0000",
                                                  "IMG_00001", "a", "b", "\x80", "\xff", "0",
                                                  "1", "abcdefgh", "abcdefgi", ".jpg"};
  std::string name;
  const int parts = std::uniform_int_distribution<int>(1, 6)(random);
  for (int i = 0; i < parts; ++i) {
    name += kParts[std::uniform_int_distribution<std::size_t>(0, kParts.size() - 1)(random)];
  }
  return name;
}

TEST(NameTournament, TakesEveryNameInOrderFromRandomLists) {
  std::mt19937 random(27);
  for (int round = 0; round < 400; ++round) {
    Lists lists(std::uniform_int_distribution<std::size_t>(1, 17)(random));
    for (auto& list : lists) {
      const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 30)(random);
      for (std::size_t i = 0; i < count; ++i) list.push_back(RandomName(random));
      std::sort(list.begin(), list.end());
    }
    ASSERT_EQ(Play(lists), Expected(lists)) << "round " << round;
  }
}

TEST(NameTournament, HandlesEdgeCases) {
  const std::vector<Lists> cases = {
      {},                                   // no list
      {{}},                                 // one empty list
      {{"a"}},                              // one name
      {{}, {"b"}, {}},                      // empty lists around one
      {{"x", "x", "x"}, {"x"}, {"x", "y"}},  // repeats within and across lists
      {{"ab", "abc"}, {"a", "abcd"}},       // each a prefix of the next
      {{"abcdefghij1"}, {"abcdefghij0"}},   // a difference past the window
      {{"abcde"}, {"abcdef"}, {"abcd"}},    // ends inside the window
  };
  for (const Lists& lists : cases) EXPECT_EQ(Play(lists), Expected(lists));
}

TEST(StandingOf, GivesTheOrderAndThePlaceOfDifference) {
  EXPECT_EQ(StandingOf("abc", "abc").order, 0);
  EXPECT_EQ(StandingOf("abc", "abc").difference, 3u);
  EXPECT_LT(StandingOf("ab", "abc").order, 0);
  EXPECT_EQ(StandingOf("ab", "abc").difference, 2u);
  EXPECT_GT(StandingOf("abd", "abc").order, 0);
  EXPECT_GT(StandingOf("\x80", "a").order, 0);  // unsigned bytes
  const std::string long_a = std::string(20, 'x') + "a" + std::string(9, 'y');
  const std::string long_b = std::string(20, 'x') + "b" + std::string(9, 'y');
  EXPECT_EQ(StandingOf(long_b, long_a).difference, 20u);
  EXPECT_GT(StandingOf(long_b, long_a).order, 0);
}

}  // namespace
}  // namespace multisum::merge
