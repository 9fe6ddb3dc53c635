// The stored message NIMBpost writes.
#include "netpost/post_message.h"

#include <cstring>

#include "fido/date_text.h"
#include "fido/message_kludges.h"

namespace netpost {
namespace {

// 27 bits of time and 5 bits of message number together fill the 32-bit serial.
constexpr int kSerialTimeBits = 27;
constexpr int kSerialNumberBits = 5;

}  // namespace

// The input is checked for a NUL before *text is touched, so a rejected input leaves *text as it
// was.
bool text_from_input(std::string_view input, std::string* text, std::size_t* nul_at) {
  const std::size_t nul = input.find('\0');
  if (nul != std::string_view::npos) {
    *nul_at = nul;
    return false;
  }
  text->clear();
  text->reserve(input.size() + 1);
  for (std::size_t k = 0; k < input.size(); ++k) {
    const char c = input[k];
    // For a CR LF pair the CR is skipped and the LF then becomes the CR; a lone CR is kept. For
    // example, "a\r\nb\n" becomes "a\rb\r".
    if (c == '\r' && k + 1 < input.size() && input[k + 1] == '\n') continue;
    text->push_back(c == '\n' ? '\r' : c);
  }
  // An empty input stays empty: only a text with at least one byte gets a closing CR.
  if (!text->empty() && text->back() != '\r') text->push_back('\r');
  return true;
}

std::uint32_t msgid_serial(std::time_t when, int number) {
  // Worked example: when = 100 and number = 33 give (100 << 5) | (33 & 31) = 3200 | 1 = 3201.
  const std::uint32_t seconds = static_cast<std::uint32_t>(when) & ((1u << kSerialTimeBits) - 1);
  const std::uint32_t low = static_cast<std::uint32_t>(number) & ((1u << kSerialNumberBits) - 1);
  return (seconds << kSerialNumberBits) | low;
}

std::string message_bytes(const Post& post, int number, std::time_t when) {
  std::tm local{};
  // The header date uses local time; tm_year % 100 gives the two-digit year, and tm_mon + 1 turns
  // the 0-based month into 1 to 12.
  localtime_r(&when, &local);
  fido::StoredFields fields;
  fields.from = post.from;
  fields.to = post.to;
  fields.subject = post.subject;
  fields.date = fido::standard_date(local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour,
                                    local.tm_min, local.tm_sec);
  fields.orig = {post.origin.net, post.origin.node};
  fields.dest = {post.destination.net, post.destination.node};
  fields.attributes = post.attributes;
  const fido::StoredHeader header = fido::make_stored_header(fields);
  std::string bytes(reinterpret_cast<const char*>(header.raw.data()), header.raw.size());
  // The control lines sit between the header and the text, and only when the own zone is known.
  if (post.zones) {
    bytes += fido::address_kludges(post.origin, post.destination);
    bytes += fido::msgid_line(post.origin, msgid_serial(when, number));
  }
  bytes += post.text;
  bytes.push_back('\0');
  return bytes;
}

}  // namespace netpost
