// A node's address in the network and its text forms.
#include "fido/node_address.h"

#include <cstdio>

#include "common/ascii.h"

namespace fido {
namespace {

// The largest value a part's int16_t can hold.
constexpr long kLargestPart = 32767;

// Reads one decimal part at pos; false when there is no digit or it is too large.
bool read_part(std::string_view text, std::size_t& pos, std::int16_t* value) {
  std::size_t start = pos;
  long v = 0;
  // Only digits are read, so a sign is refused ("-1/1"). The bound is checked after each digit, so
  // v cannot overflow.
  while (pos < text.size() && ascii::is_digit(text[pos])) {
    v = v * 10 + (text[pos] - '0');
    if (v > kLargestPart) return false;
    ++pos;
  }
  // A part with no digits fails, as in "2:" or "5020/".
  if (pos == start) return false;
  *value = static_cast<std::int16_t>(v);
  return true;
}

bool take(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string console_address(NodeAddress address) {
  char text[16];
  // The widths are minimums, so "-32768/-32768" takes 13 characters plus NUL, which still fits 16.
  std::snprintf(text, sizeof text, "%4d/%-4d", address.net, address.node);
  return text;
}

std::string address_text(NodeAddress address) {
  std::string text;
  // A zone of 0 is left out, so "0:0/0.0" reads back and is written as "0/0".
  if (address.zone != 0) text = std::to_string(address.zone) + ":";
  text += std::to_string(address.net) + "/" + std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

bool parse_address(std::string_view text, NodeAddress* address) {
  NodeAddress a;
  std::size_t pos = 0;
  std::int16_t first = 0;
  if (!read_part(text, pos, &first)) return false;
  // The first number is a zone only when ':' follows it. A second ':' then fails the '/' test, as
  // in "1:2:3/4".
  if (take(text, pos, ':')) {
    a.zone = first;
    if (!read_part(text, pos, &a.net)) return false;
  } else {
    a.net = first;
  }
  if (!take(text, pos, '/') || !read_part(text, pos, &a.node)) return false;
  if (take(text, pos, '.') && !read_part(text, pos, &a.point)) return false;
  // All parts go into the local a, so *address changes only after the whole text has read.
  if (pos != text.size()) return false;
  *address = a;
  return true;
}

}  // namespace fido
