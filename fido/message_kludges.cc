// The kludge lines of a stored message's text that give its full addresses.
#include "fido/message_kludges.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "common/ascii.h"
#include "fido/message_text.h"

namespace fido {
namespace {

// The keywords are matched byte for byte, so "intl" in lower case is not an INTL line.
constexpr std::string_view kIntl = "INTL";
constexpr std::string_view kFmpt = "FMPT";
constexpr std::string_view kTopt = "TOPT";
constexpr long kLargestNumber = 32767;

// CR and LF each end a line, so a CR LF pair leaves an empty line between them. read_kludges
// passes over that line because it does not begin with ^A.
bool line_end(char c) { return c == '\r' || c == '\n'; }

// The blank-separated words of a kludge line after its keyword.
std::vector<std::string_view> words_after(std::string_view line, std::size_t keyword) {
  std::vector<std::string_view> words;
  // Words start right after the keyword, with one optional colon passed over, so both "INTL:3:..."
  // and "INTL 3:..." give the same words.
  std::size_t pos = keyword;
  if (pos < line.size() && line[pos] == ':') ++pos;
  while (pos < line.size()) {
    while (pos < line.size() && ascii::is_blank(line[pos])) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !ascii::is_blank(line[pos])) ++pos;
    // A run of blanks, or blanks at the end of the line, gives no empty word.
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  return words;
}

// The keyword at the start of a kludge line's body, followed by a colon, a blank or nothing.
bool has_keyword(std::string_view body, std::string_view keyword) {
  // substr clamps to the body's length, so a body shorter than the keyword simply compares
  // unequal.
  if (body.substr(0, keyword.size()) != keyword) return false;
  return body.size() == keyword.size() || body[keyword.size()] == ':' || ascii::is_blank(body[keyword.size()]);
}

// A point number from 1 to 32767.
bool read_point(std::string_view word, std::int16_t* point) {
  long v = 0;
  if (word.empty()) return false;
  for (char c : word) {
    if (!ascii::is_digit(c)) return false;
    v = v * 10 + (c - '0');
    // The bound is checked after each digit, so a long digit string stops at 32768 instead of
    // overflowing v.
    if (v > kLargestNumber) return false;
  }
  // A point of 0 is refused, which leaves the field at 0, the same as having no line.
  if (v == 0) return false;
  *point = static_cast<std::int16_t>(v);
  return true;
}

// "Z:N/M" with a zone above 0; a point or a domain after it is passed over.
bool read_zone_address(std::string_view word, NodeAddress* address) {
  // The domain is cut at '@' before parsing. parse_address accepts a ".P" part, so
  // "2:5020/999.4@fidonet" reads, and its point is then set to 0.
  std::size_t end = word.find('@');
  if (end != std::string_view::npos) word = word.substr(0, end);
  NodeAddress a;
  // parse_address would take "5020/999" with zone 0, so the explicit ':' check and the zone test
  // both reject addresses without a real zone.
  if (!parse_address(word, &a) || a.zone <= 0 || word.find(':') == std::string_view::npos) return false;
  a.point = 0;
  *address = a;
  return true;
}

void read_intl(std::string_view line, MessageKludges* k) {
  const std::vector<std::string_view> words = words_after(line, kIntl.size());
  NodeAddress to, from;
  // Nothing is stored unless both addresses read. read_kludges has already marked INTL as seen, so
  // a later, good INTL line is ignored.
  if (words.size() < 2 || !read_zone_address(words[0], &to) || !read_zone_address(words[1], &from)) return;
  k->has_intl = true;
  k->intl_destination = to;
  k->intl_origin = from;
}

void read_point_line(std::string_view line, std::size_t keyword, std::int16_t* point) {
  const std::vector<std::string_view> words = words_after(line, keyword);
  // Only the first word is read. A bad word leaves the point at 0, and the keyword still counts as
  // seen, so "TOPT x" then "TOPT 4" gives 0.
  if (!words.empty()) read_point(words[0], point);
}

NodeAddress full_address(NodeAddress header, bool has_intl, NodeAddress intl, std::int16_t point,
                         std::int16_t default_zone) {
  // The header's zone is never used. Without INTL, the header's net and node take the default
  // zone, and the point comes from FMPT or TOPT either way.
  NodeAddress a = has_intl ? intl : header;
  if (!has_intl) a.zone = default_zone;
  a.point = point;
  return a;
}

}  // namespace

MessageKludges read_kludges(std::string_view text) {
  // Only the text before the first NUL is read, so "\0\x01TOPT 4" yields no kludges.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  MessageKludges k;
  bool intl_seen = false, fmpt_seen = false, topt_seen = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !line_end(text[end])) ++end;
    const std::string_view line = text.substr(pos, end - pos);
    // Only the single line-end byte is skipped. The LF of a CR LF pair becomes an empty line on
    // the next pass.
    pos = end + 1;
    if (line.empty() || line[0] != kKludgeMark) continue;
    const std::string_view body = line.substr(1);
    // Each seen flag is set before the line is parsed, so the first line of each keyword decides,
    // even when it does not read.
    if (!intl_seen && has_keyword(body, kIntl)) {
      intl_seen = true;
      read_intl(body, &k);
    } else if (!fmpt_seen && has_keyword(body, kFmpt)) {
      fmpt_seen = true;
      read_point_line(body, kFmpt.size(), &k.from_point);
    } else if (!topt_seen && has_keyword(body, kTopt)) {
      topt_seen = true;
      read_point_line(body, kTopt.size(), &k.to_point);
    }
  }
  return k;
}

NodeAddress full_destination(const StoredHeader& h, const MessageKludges& k, std::int16_t default_zone) {
  return full_address(destination(h), k.has_intl, k.intl_destination, k.to_point, default_zone);
}

NodeAddress full_origin(const StoredHeader& h, const MessageKludges& k, std::int16_t default_zone) {
  return full_address(origin(h), k.has_intl, k.intl_origin, k.from_point, default_zone);
}

std::string address_kludges(NodeAddress origin, NodeAddress destination) {
  // Points are cleared here because address_text would add ".P" to an INTL address. The points go
  // into FMPT and TOPT instead.
  const NodeAddress to_node{destination.net, destination.node, destination.zone, 0};
  const NodeAddress from_node{origin.net, origin.node, origin.zone, 0};
  std::string lines = "\x01INTL " + address_text(to_node) + " " + address_text(from_node) + "\r";
  // The string is split after "\x01" because a hex escape runs on through F, which would turn
  // "\x01F" into one byte, 0x1F.
  if (origin.point != 0) lines += "\x01" "FMPT " + std::to_string(origin.point) + "\r";
  if (destination.point != 0) lines += "\x01TOPT " + std::to_string(destination.point) + "\r";
  return lines;
}

std::string msgid_line(NodeAddress origin, std::uint32_t serial) {
  char hex[16];
  // "%08x" zero-pads to eight lower-case digits. A 32-bit serial never needs more, so it fits the
  // buffer with its NUL.
  std::snprintf(hex, sizeof hex, "%08x", serial);
  // Unlike INTL, the MSGID address keeps the origin's point ("1:100/5.2").
  return "\x01MSGID: " + address_text(origin) + " " + hex + "\r";
}

}  // namespace fido
