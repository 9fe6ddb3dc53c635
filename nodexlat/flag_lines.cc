// nodelist.fon's lines, cut to the host's table.
#include "nodexlat/flag_lines.h"

#include "fido/nodelist_fon.h"

namespace nodexlat {

namespace {

void add(FonLines::Block* block, std::string_view line) {
  // Each line's end offset is recorded, so line i runs from ends[i-1] (or 0 for the first) to
  // ends[i].
  block->text.append(line);
  block->ends.push_back(block->text.size());
}

void add_ranked(FonLines* lines, std::string_view line, FonRank rank) {
  FonLines::Block& block = lines->ranked[static_cast<std::size_t>(rank)];
  // Past the table's size a rank's lines are dropped, though total still counts them.
  if (block.ends.size() < fido::kFonLinesMax) add(&block, line);
}

}  // namespace

void add_flag_line(FonLines* lines, std::string_view line, FonRank rank) {
  ++lines->total;
  if (!lines->cut && lines->in_order.ends.size() < fido::kFonLinesMax) {
    add(&lines->in_order, line);
    lines->ranks.push_back(rank);
    return;
  }
  // On the first line that does not fit, the lines so far move to their rank blocks in list order,
  // and the in-order block is freed.
  if (!lines->cut) {
    // One line too many: from now on the lines go by rank, those so far first.
    lines->cut = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines->ranks.size(); ++i) {
      const std::size_t end = lines->in_order.ends[i];
      add_ranked(lines, std::string_view(lines->in_order.text).substr(start, end - start), lines->ranks[i]);
      start = end;
    }
    lines->in_order = FonLines::Block{};
    lines->ranks = {};
  }
  add_ranked(lines, line, rank);
}

std::string flag_file_text(const FonLines& lines, std::size_t* written, std::size_t* left_out) {
  if (!lines.cut) {
    *written = lines.total;
    *left_out = 0;
    return lines.in_order.text;
  }
  std::string text;
  std::size_t n = 0;
  for (const FonLines::Block& block : lines.ranked) {
    // Ranks fill the table in order. With a table of 100 and 30, 90 and 50 lines by rank, 30 and
    // then 70 lines are written and the rest of total is left out.
    const std::size_t take = std::min(block.ends.size(), fido::kFonLinesMax - n);
    // ends[take - 1] is the length of the block's first take lines.
    if (take > 0) text.append(block.text, 0, block.ends[take - 1]);
    n += take;
  }
  *written = n;
  *left_out = lines.total - n;
  return text;
}

}  // namespace nodexlat
