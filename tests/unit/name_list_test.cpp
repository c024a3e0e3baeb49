// The list that holds every file name of a run once.
#include "expand/name_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace multisum::expand {
namespace {

using Names = std::vector<std::string>;

Names Contents(const NameList& list) { return Names(list.begin(), list.end()); }

TEST(NameList, SortsByUnsignedBytesAndDropsRepeats) {
  NameList list;
  for (const char* name : {"b", "a/b", "\xff", "a.txt", "B", "a", "a.txt", "", "\x7f", "b"}) {
    list.Add(name);
  }
  list.SortAndDropRepeats();
  EXPECT_EQ(Contents(list), (Names{"", "B", "a", "a.txt", "a/b", "b", "\x7f", "\xff"}));
}

// Names fill block after block, and one longer than a block gets its own;
// every name stays whole and where it was put.
TEST(NameList, NamesAcrossAndBeyondBlocksStayWhole) {
  NameList list;
  Names added;
  for (int i = 0; i < 30000; ++i) added.push_back(std::to_string(i) + std::string(97, 'x'));
  added.push_back(std::string(3 << 20, 'y'));
  added.push_back("z");
  for (const std::string& name : added) list.Add(name);
  EXPECT_EQ(list.size(), added.size());
  EXPECT_EQ(Contents(list), added);
  list.SortAndDropRepeats();
  std::sort(added.begin(), added.end());
  EXPECT_EQ(Contents(list), added);
}

}  // namespace
}  // namespace multisum::expand
