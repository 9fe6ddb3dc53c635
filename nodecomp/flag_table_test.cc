// Flag table: Fibonacci numbers, the search against a plain scan, and the sort.
#include "nodecomp/flag_table.h"

#include <vector>

#include <gtest/gtest.h>

#include "fido/nodelist_fon.h"

namespace nimbnode {

using fido::FlagEntry;

namespace {

// A table of exactly n entries on the heap, so that a probe outside it is caught.
std::vector<FlagEntry> sorted_entries(int n, int net_step) {
  std::vector<FlagEntry> entries;
  for (int i = 0; i < n; ++i) {
    FlagEntry e;
    // Seven entries per net, nodes 0, 2, ..., 12, nets from -3 up by net_step; e.g. i = 9 with
    // step 1 gives net -2, node 4.
    e.net = static_cast<std::int16_t>(-3 + (i / 7) * net_step);
    e.node = static_cast<std::int16_t>((i % 7) * 2);
    entries.push_back(e);
  }
  return entries;
}

}  // namespace

TEST(Fib, TableOfTwentyFiveValues) {
  EXPECT_EQ(fib(0), 0);
  EXPECT_EQ(fib(1), 1);
  EXPECT_EQ(fib(2), 1);
  for (int k = 2; k <= 24; ++k) EXPECT_EQ(fib(k), fib(k - 1) + fib(k - 2)) << k;
  EXPECT_EQ(fib(24), 46368);
}

TEST(FibDeathTest, OutsideTheTableIsTheMathDomainError) {
  // The anchored pattern also checks the newline printed before the program-style message.
  EXPECT_EXIT(fib(25), testing::ExitedWithCode(1), "^\nfib: Math function argument error\n$");
  EXPECT_EXIT(fib(-1), testing::ExitedWithCode(1), "fib: Math function argument error");
}

TEST(FindFlagEntry, FindsEveryEntryAndNothingBetweenForEveryTableSize) {
  // Entries step their node by 2, so node+1 and node-1 are keys between entries.
  for (int n = 0; n <= 200; ++n) {
    // Sizes 0 and 1 are settled by the end checks alone, and most sizes lie between Fibonacci
    // numbers, so the first-probe offset m is not zero.
    std::vector<FlagEntry> e = sorted_entries(n, 1);
    for (int i = 0; i < n; ++i) {
      int found = find_flag_entry(e.data(), e.size(), e[i].net, e[i].node);
      ASSERT_EQ(found, i) << "n=" << n;
      // Node+1 and node-1 fall between entries, or, for node 0, between the previous net's node 12
      // and this net.
      ASSERT_EQ(find_flag_entry(e.data(), e.size(), e[i].net, static_cast<std::int16_t>(e[i].node + 1)), -1)
          << "n=" << n << " i=" << i;
      ASSERT_EQ(find_flag_entry(e.data(), e.size(), e[i].net, static_cast<std::int16_t>(e[i].node - 1)), -1)
          << "n=" << n << " i=" << i;
    }
    // These keys lie below the first entry and above the last, so the range checks answer before
    // the probe loop.
    EXPECT_EQ(find_flag_entry(e.data(), e.size(), -32768, 0), -1);
    EXPECT_EQ(find_flag_entry(e.data(), e.size(), 32767, 32767), -1);
  }
}

TEST(FindFlagEntry, FullTableAndRepeatedAddresses) {
  // Nets go -3, 0, 3, ... up to 1710, so nets such as -2 are absent. For n = 4000, k ends at 18
  // because F(19) = 4181 > 4000, so the first probe is entry 2583 and m = 4181 - 4001 = 180.
  std::vector<FlagEntry> e = sorted_entries(4000, 3);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(find_flag_entry(e.data(), e.size(), e[i].net, e[i].node), i);
  // Nets between the listed ones are absent.
  EXPECT_EQ(find_flag_entry(e.data(), e.size(), -2, 0), -1);

  std::vector<FlagEntry> same(5);
  for (FlagEntry& s : same) s = FlagEntry{7, 7, 0};
  // The check of the first entry answers 0 here, but the test accepts any index of the repeated
  // address.
  int found = find_flag_entry(same.data(), same.size(), 7, 7);
  EXPECT_GE(found, 0);
  EXPECT_LT(found, 5);
}

TEST(FindFlagEntry, FiveEntriesOfOneNet) {
  FlagTable table;
  // Each entry has its own single bit, so flag_word shows which entry the search returned.
  for (int i = 0; i < 5; ++i) table.entries[i] = FlagEntry{1, static_cast<std::int16_t>(i + 1), static_cast<std::uint16_t>(1 << i)};
  table.count = 5;
  for (int node = 1; node <= 5; ++node) {
    int index = find_flag_entry(table, 1, static_cast<std::int16_t>(node));
    EXPECT_EQ(index, node - 1);
    EXPECT_EQ(flag_word(table, index), 1 << (node - 1));
  }
  // Node 0 is below the first entry, node 6 is above the last, and net 2 is above the whole table.
  EXPECT_EQ(find_flag_entry(table, 1, 0), -1);
  EXPECT_EQ(find_flag_entry(table, 1, 6), -1);
  EXPECT_EQ(find_flag_entry(table, 2, 3), -1);
  // Both indexes fall outside 0..count-1, so flag_word gives 0 for them.
  EXPECT_EQ(flag_word(table, -1), 0);
  EXPECT_EQ(flag_word(table, 5), 0);
}

// As unsigned values, -1 and -2 would sort last; signed order puts net -1 first and node -2 before
// node 1 within net 5.
TEST(SortFlagTable, SignedNetThenNode) {
  FlagTable table;
  table.entries[0] = FlagEntry{5, 1, 0};
  table.entries[1] = FlagEntry{-1, 9, 0};
  table.entries[2] = FlagEntry{5, -2, 0};
  table.entries[3] = FlagEntry{0, 0, 0};
  table.count = 4;
  sort_flag_table(&table);
  EXPECT_EQ(table.entries[0].net, -1);
  EXPECT_EQ(table.entries[1].net, 0);
  EXPECT_EQ(table.entries[2].node, -2);
  EXPECT_EQ(table.entries[3].node, 1);
}

}  // namespace nimbnode
