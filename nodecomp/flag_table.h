// The flag table: the lines of nodelist.fon loaded, sorted by address and searched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fido/nodelist_fon.h"

namespace nimbnode {

constexpr std::size_t kFlagTableSize = fido::kFonLinesMax;

struct FlagTable {
  std::array<fido::FlagEntry, kFlagTableSize> entries{};
  std::size_t count = 0;
  bool available = true;  // cleared when nodelist.fon cannot be opened
};

// F(k) for 0 <= k <= 24; any other k ends the run with the math domain error.
std::uint16_t fib(int k);

// Loads nodelist.fon from the current directory, then sorts the entries by address.
void load_flag_table(FlagTable* table);

// Sorts the entries in use by net, then node.
void sort_flag_table(FlagTable* table);

// Fibonacci search over n sorted entries: the index of an entry with the address, or -1.
int find_flag_entry(const fido::FlagEntry* entries, std::size_t n, std::int16_t net, std::int16_t node);
int find_flag_entry(const FlagTable& table, std::int16_t net, std::int16_t node);

// The flags of the entry at index; 0 when the index is negative or not below the count.
std::uint16_t flag_word(const FlagTable& table, int index);

}  // namespace nimbnode
