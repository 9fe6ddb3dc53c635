// The lines of nodelist.fon as the translation makes them, as many as the host's table
// holds: in list order while they all fit; once there are more, the own region's first,
// then the rest of the own zone, then the other zones, each in list order. No more lines
// than the table holds are kept for any rank, so that a big list costs no more memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nodexlat {

enum class FonRank : std::uint8_t { own_region, own_zone, other };

struct FonLines {
  struct Block {
    std::string text;
    std::vector<std::size_t> ends;  // where each line ends in text
  };
  Block in_order;                    // while every line fits
  std::vector<FonRank> ranks;        // of the lines in order
  std::array<Block, 3> ranked;       // once they do not: by rank
  bool cut = false;
  std::size_t total = 0;             // lines added
};

// Adds a line (its CR LF included).
void add_flag_line(FonLines* lines, std::string_view line, FonRank rank);

// The file's text; written gets its number of lines, left_out the lines that did not fit.
std::string flag_file_text(const FonLines& lines, std::size_t* written, std::size_t* left_out);

}  // namespace nodexlat
