// NODELIST.BBS, the translated nodelist that the compiler reads: one entry per line,
//   [KEYWORD ]node cost baud name phone city
// KEYWORD: COUNTRY (a zone), REGION, HOST (a net; its number is the net's) or HUB; none for
// an ordinary node. The numbers are decimal and fit in signed 16 bits; the three texts are
// words without blanks, in which "_" stands for a blank. A reader takes the keywords up to
// the first word that begins with a digit, and at most kBbsLineMax characters of a line
// before its line feed; a carriage return in front of the line feed is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fido {

constexpr std::size_t kBbsLineMax = 252;
// The phone of a node that is not dialled: the compiler gives it its host's number.
constexpr std::string_view kUnpublishedPhone = "-Unpublished-";

enum class BbsKeyword { node, country, region, host, hub };

struct BbsEntry {
  BbsKeyword keyword = BbsKeyword::node;
  std::int16_t number = 0;  // node, or the zone, region or net number
  std::int16_t cost = 0;
  std::int16_t baud = 0;
  std::string_view name;
  std::string_view phone;
  std::string_view city;
};

// Appends the text as one word cut to max bytes: blanks and control characters become "_",
// and an empty text is written "_", so that every line has its three words.
void append_bbs_word(std::string_view text, std::size_t max, std::string* out);

// Appends the entry's line ended by CR LF: name, phone and city cut to the longest texts
// any record revision keeps (33, 38 and 38), so that the line stays within kBbsLineMax.
void append_bbs_line(const BbsEntry& entry, std::string* out);

}  // namespace fido
