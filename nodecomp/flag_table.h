// The flag table nodelist.fon: node addresses with flag tokens, sorted and searched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbnode {

constexpr std::size_t kFlagTableSize = 4000;

struct FlagEntry {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::uint16_t flags = 0;
};

struct FlagTable {
  std::array<FlagEntry, kFlagTableSize> entries{};
  std::size_t count = 0;
  bool available = true;  // cleared when nodelist.fon cannot be opened
};

// F(k) for 0 <= k <= 24; any other k ends the run with the math domain error.
std::uint16_t fib(int k);

// The flag bits of a flag list: the tokens between ",", "#", "!" and ":".
std::uint16_t flag_list_bits(std::string_view list);

// Reads one line of nodelist.fon into an entry: net and node, three numbers and a word
// that are dropped, and the flag list.
FlagEntry parse_flag_line(std::string_view line);

// Loads nodelist.fon from the current directory, then sorts the entries by address.
void load_flag_table(FlagTable* table);

// Sorts the entries in use by net, then node.
void sort_flag_table(FlagTable* table);

// Fibonacci search over n sorted entries: the index of an entry with the address, or -1.
int find_flag_entry(const FlagEntry* entries, std::size_t n, std::int16_t net, std::int16_t node);
int find_flag_entry(const FlagTable& table, std::int16_t net, std::int16_t node);

// The flags of the entry at index; 0 when the index is negative or not below the count.
std::uint16_t flag_word(const FlagTable& table, int index);

}  // namespace nimbnode
