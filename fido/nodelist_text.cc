// NODELIST.BBS lines.
#include "fido/nodelist_text.h"

#include <charconv>

#include "fido/nodelist_record.h"

namespace fido {

namespace {

// The larger of the two revisions' limits, so a line can carry the longest text either revision
// keeps.
constexpr std::size_t kCityMax = kCityMax5 > kCityMax6 ? kCityMax5 : kCityMax6;
constexpr std::size_t kNameMax = kNameMax6 > kNameMax5 ? kNameMax6 : kNameMax5;

// Each keyword ends in a blank, so the number follows it directly.
std::string_view keyword_text(BbsKeyword keyword) {
  switch (keyword) {
    case BbsKeyword::country: return "COUNTRY ";
    case BbsKeyword::region: return "REGION ";
    case BbsKeyword::host: return "HOST ";
    case BbsKeyword::hub: return "HUB ";
    case BbsKeyword::node: break;
  }
  // An ordinary node gets no prefix, and so does any value outside the enum.
  return "";
}

void append_number(std::int16_t value, std::string* out) {
  // The longest int16 in decimal, "-32768", is six characters, which fits in eight.
  char text[8];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  out->append(text, static_cast<std::size_t>(end - text));
}

}  // namespace

void append_bbs_word(std::string_view text, std::size_t max, std::string* out) {
  // An empty text, or a limit of zero, still writes one "_", so a reader finds all three words.
  if (text.empty() || max == 0) {
    out->push_back('_');
    return;
  }
  if (text.size() > max) text = text.substr(0, max);
  const std::size_t start = out->size();
  // Grows the string once and then writes the bytes in place.
  out->resize(start + text.size());
  char* to = out->data() + start;
  // Bytes up to the blank, which includes tab, and DEL (0x7F) become "_"; bytes from 0x80 up pass
  // unchanged. For example, "a b\tc" becomes "a_b_c".
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    *to++ = byte <= ' ' || byte == 0x7F ? '_' : c;
  }
}

// Writes the keyword, three numbers and three words, each separated by one blank.
void append_bbs_line(const BbsEntry& entry, std::string* out) {
  out->append(keyword_text(entry.keyword));
  append_number(entry.number, out);
  out->push_back(' ');
  append_number(entry.cost, out);
  out->push_back(' ');
  append_number(entry.baud, out);
  out->push_back(' ');
  append_bbs_word(entry.name, kNameMax, out);
  out->push_back(' ');
  append_bbs_word(entry.phone, kPhoneMax, out);
  out->push_back(' ');
  append_bbs_word(entry.city, kCityMax, out);
  out->append("\r\n");
}

}  // namespace fido
