// Packets: the header, every packed message and how the packet ends, with byte offsets.
#include "nodedump/packet_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"

namespace nodedump {
namespace {

using fido::PackedMessage;

// Signed copies, so offset arithmetic against the int64 sizes and walk positions stays signed.
const auto kHeaderSize = static_cast<std::int64_t>(fido::kPacketHeaderSize);
const auto kMarkerSize = static_cast<std::int64_t>(fido::kEndMarkerSize);

std::string at(std::int64_t offset) { return "offset " + std::to_string(offset); }

// "message 3" or, before any message, "the header".
std::string after_what(std::uint64_t messages) {
  // Here messages is the count of whole messages walked; 0 means the walk stopped right after the
  // header.
  return messages == 0 ? "the header" : "message " + std::to_string(messages);
}

// The part of the message at the offset that the bytes ran out in.
fido::PackedPart cut_part(const fido::ByteSource& source, std::int64_t from, bool padded_dates) {
  // Each message the walk reports overwrites this, so the last one's cut_in wins; it stays fixed
  // when none is reported.
  fido::PackedPart part = fido::PackedPart::fixed;
  fido::WalkOptions options{padded_dates, [&](const PackedMessage& m) { part = m.cut_in; }};
  fido::walk_packed_messages(source, from, options);
  return part;
}

// Turns how the walk ended into at most one problem; a marker end adds none. For no_marker the
// bytes left decide the case: none (marker missing), fewer than a marker, or enough for a cut
// message, whose part is found by walking again from the stop.
void walk_problems(const fido::ByteSource& source, PacketCheck& c) {
  const fido::PacketWalk& w = c.walk;
  switch (w.end) {
    case fido::Walk::marker:
      return;
    case fido::Walk::error:
      c.problems.push_back({w.at, std::string("cannot read at ") + at(w.at) + ": " + std::strerror(errno)});
      return;
    case fido::Walk::unknown: {
      // Zeroed first, so the word shown is defined even when fewer than two bytes come back.
      std::uint8_t type[2] = {0, 0};
      fido::read_source(source, type, sizeof type, w.at);
      char word[8];
      std::snprintf(word, sizeof word, "0x%04x", get_u16le(type));
      c.problems.push_back({w.at, "bytes at " + at(w.at) + " after " + after_what(w.messages) +
                                      " are no packed message (type word " + word + ", not 2)"});
      return;
    }
    case fido::Walk::no_marker:
      break;
  }
  const std::string next = "message " + std::to_string(w.messages + 1);
  // Example: in a 100-byte packet, a walk that stops at 100 gives "end marker missing"; one that
  // stops at 99 leaves fewer bytes than a marker.
  if (w.at >= c.size) {
    c.problems.push_back({c.size, "end marker missing: cut off at " + at(c.size) + " after " + after_what(w.messages)});
  } else if (c.size - w.at < kMarkerSize) {
    c.problems.push_back({w.at, "cut off at " + at(c.size) + ": one byte of the end marker or of " + next + " at " +
                                    at(w.at)});
  } else {
    const fido::PackedPart part = cut_part(source, w.at, w.padded_dates);
    c.problems.push_back({w.at, next + " at " + at(w.at) + " cut off at " + at(c.size) + ", in its " +
                                    fido::packed_part_name(part)});
  }
}

// Pads to two digits: 7 gives "07". A larger value prints in full.
std::string two(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

void header_facts(DumpState& state, const PacketCheck& c) {
  const fido::PacketHeaderFields& h = c.header;
  const bool month_ok = h.month >= 0 && h.month <= 11;
  char year[16];
  std::snprintf(year, sizeof year, "%04d", h.year);
  const std::string date = std::string(year) + "-" + (month_ok ? two(h.month + 1) : "??") + "-" + two(h.day) +
                           " " + two(h.hour) + ":" + two(h.minute) + ":" + two(h.second);
  // The text shows only absent or present unless -p is given; the JSON "password" is always absent
  // or present, and "password_text" is added under -p even when it is empty.
  std::string password = h.password.empty() ? "absent" : "present";
  if (state.settings.passwords && !h.password.empty()) password = shown(h.password);
  Json header = {{"type", h.type},
                 {"type2plus", h.type2plus},
                 {"origin", address(h.origin)},
                 {"destination", address(h.destination)},
                 {"date", date},
                 {"month_field", h.month},
                 {"baud", h.baud},
                 {"product", h.product},
                 {"serial", h.serial},
                 {"password", h.password.empty() ? "absent" : "present"}};
  if (state.settings.passwords) header["password_text"] = json_text(h.password);
  // Only type 2+ headers carry these two fields.
  if (h.type2plus) {
    header["capability"] = h.capability;
    header["revision_minor"] = h.revision_minor;
  }
  std::string text = "header: type " + std::to_string(h.type) + (h.type2plus ? "+" : "") + ", from " +
                     address(h.origin) + " to " + address(h.destination) + ", made " + date +
                     (month_ok ? "" : " (month field " + std::to_string(h.month) + ")") + ", product " +
                     std::to_string(h.product) + ", serial " + std::to_string(h.serial) + ", baud " +
                     std::to_string(h.baud) + ", password " + password;
  fact(state, "header", header, text);
}

void message_facts(DumpState& state, const PackedMessage& m) {
  // The length counts from the message's start to its end: offset 58 and end 190 give 132 bytes.
  const std::int64_t length = m.end - m.offset;
  std::string heading = "message " + std::to_string(m.number) + " at " + at(m.offset) + ", " +
                        count_text(static_cast<std::uint64_t>(length), "byte", "bytes");
  if (!m.whole) heading += " (cut off in its " + std::string(fido::packed_part_name(m.cut_in)) + ")";
  open_item(state, heading);
  json_fact(state, "number", m.number);
  json_fact(state, "offset", m.offset);
  json_fact(state, "length", length);
  json_fact(state, "whole", m.whole);
  if (!m.whole) json_fact(state, "cut_in", fido::packed_part_name(m.cut_in));
  // Addresses, cost and attributes need the whole fixed part; a message cut inside it skips them.
  if (m.fixed_bytes == fido::kPackedFixedSize) {
    const std::uint8_t* f = m.fixed.data();
    const fido::NodeAddress from{get_i16le(f + fido::kPmOrigNetOffset), get_i16le(f + fido::kPmOrigNodeOffset)};
    const fido::NodeAddress to{get_i16le(f + fido::kPmDestNetOffset), get_i16le(f + fido::kPmDestNodeOffset)};
    const std::uint16_t attributes = get_u16le(f + fido::kPmAttributeOffset);
    fact(state, "origin", address(from), "origin " + address(from) + ", destination " + address(to) + ", cost " +
                                             std::to_string(get_u16le(f + fido::kPmCostOffset)));
    json_fact(state, "destination", address(to));
    json_fact(state, "cost", get_u16le(f + fido::kPmCostOffset));
    fact(state, "attributes", attributes, "attributes: " + attributes_text(attributes));
    json_fact(state, "attribute_names", attribute_names(attributes));
  }
  const fido::PackedPart parts[] = {fido::PackedPart::date, fido::PackedPart::to, fido::PackedPart::from,
                                    fido::PackedPart::subject};
  const fido::PackedText* texts[] = {&m.date, &m.to, &m.from, &m.subject};
  const char* keys[] = {"date", "to", "from", "subject"};
  // Relies on the PackedPart values rising in packet order. A cut message shows the texts up to
  // and including the part it was cut in, and none after it.
  for (std::size_t k = 0; k < 4; ++k) {
    if (!m.whole && m.cut_in < parts[k]) break;
    std::string text = std::string(keys[k]) + ": " + long_text(texts[k]->bytes, texts[k]->length);
    if (k == 0 && m.padded_date) text += " (a 20-byte field)";
    fact(state, keys[k], json_text(texts[k]->bytes), text);
  }
  // The text is shown for a whole message, or for one cut inside its text.
  if (m.whole || m.cut_in == fido::PackedPart::text) text_facts(state, m.text);
  close_item(state);
}

void end_facts(DumpState& state, const PacketCheck& c) {
  const fido::PacketWalk& w = c.walk;
  Json end = {{"messages", w.messages}, {"dates_padded", w.padded_dates}};
  std::string text;
  // With a marker the JSON gives its offset and the bytes after it; without one, end_marker is
  // null and whole_messages_end says where the last whole message stopped.
  if (w.end == fido::Walk::marker) {
    end["end_marker"] = w.at;
    end["after_marker"] = c.after.bytes;
    end["after_marker_zero"] = c.after.all_zero;
    text = "end marker at " + at(w.at) + "; ";
    if (c.after.bytes == 0) {
      text += "nothing after it";
    } else {
      text += count_text(static_cast<std::uint64_t>(c.after.bytes), "byte", "bytes") + " after it" +
              (c.after.all_zero ? " (all zero)" : " (not all zero)");
    }
  } else {
    end["end_marker"] = nullptr;
    end["whole_messages_end"] = w.at;
    text = "no end marker; the whole messages end at " + at(w.at);
  }
  text += "; " + count_text(w.messages, "whole message", "whole messages");
  if (w.padded_dates) text += "; dates read as 20-byte fields";
  fact(state, "end", end, text);
}

}  // namespace

PacketCheck check_packet(const fido::ByteSource& source) {
  PacketCheck c;
  // A negative length means the source cannot be measured, and nothing more is read.
  c.size = fido::source_length(source);
  if (c.size < 0) {
    c.problems.push_back({-1, std::string("cannot read: ") + std::strerror(errno)});
    return c;
  }
  std::uint8_t header[fido::kPacketHeaderSize];
  const std::int64_t got = fido::read_source(source, header, sizeof header, 0);
  if (got < 0) {
    c.problems.push_back({0, std::string("cannot read: ") + std::strerror(errno)});
    return c;
  }
  // A short header ends the check: header_whole stays false and no walk is made, so show_packet
  // prints no header, messages or end.
  if (got < kHeaderSize) {
    c.problems.push_back({got, "header cut off at " + at(got) + ": a packet header is 58 bytes"});
    return c;
  }
  c.header_whole = true;
  c.header = fido::decode_packet_header(header);
  // A wrong type is recorded, but the walk still goes on.
  if (c.header.type != fido::kPacketType) {
    c.problems.push_back({static_cast<std::int64_t>(fido::kPktTypeOffset),
                          "packet type " + std::to_string(c.header.type) + " at " +
                              at(static_cast<std::int64_t>(fido::kPktTypeOffset)) + ", not 2"});
  }
  // Picks the reading, NUL-ended or padded 20-byte dates, that the rest of the check and
  // show_packet both use.
  c.walk = fido::choose_packet_reading(source);
  // The trailing bytes are measured from just past the marker.
  if (c.walk.end == fido::Walk::marker) c.after = fido::bytes_after(source, c.walk.at + kMarkerSize);
  walk_problems(source, c);
  return c;
}

bool show_packet(DumpState& state, const std::string& label, const fido::ByteSource& source, const char* key) {
  const PacketCheck c = check_packet(source);
  // An unmeasurable (negative) size shows as 0 bytes in the heading, while the JSON "size" keeps
  // the raw value.
  open_report(state, key, label, "packet", "packet, " + count_text(static_cast<std::uint64_t>(std::max<std::int64_t>(c.size, 0)), "byte", "bytes"));
  json_fact(state, "size", c.size);
  if (c.header_whole) {
    header_facts(state, c);
    open_items(state, "messages");
    // The messages are walked a second time, from just after the header and in the reading
    // check_packet chose, so each one is printed as it is read and none is kept.
    fido::WalkOptions options{c.walk.padded_dates, [&](const PackedMessage& m) { message_facts(state, m); }};
    fido::walk_packed_messages(source, kHeaderSize, options);
    close_items(state);
    end_facts(state, c);
  }
  return close_report(state, c.problems);
}

void show_packed_message(DumpState& state, const std::string& label, const fido::ByteSource& source) {
  const std::int64_t size = fido::source_length(source);
  open_report(state, nullptr, label, "packed_message",
              "packed message (as inside a packet, without a packet header), " +
                  count_text(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), "byte", "bytes"));
  json_fact(state, "size", size);
  std::vector<Problem> problems;
  open_items(state, "messages");
  fido::PacketWalk walk;
  bool seen = false;
  // Only the first message is shown; the walk still goes on, so walk.at and walk.messages cover
  // whatever follows it.
  fido::WalkOptions options{false, [&](const PackedMessage& m) {
                              if (!seen) message_facts(state, m);
                              seen = true;
                            }};
  walk = fido::walk_packed_messages(source, 0, options);
  close_items(state);
  // With no whole message the file is cut off. Otherwise it must end where the walk stopped, or
  // right after a marker there. Example: a size of 200 with the walk at 150 and no marker gives
  // "more bytes from offset 150".
  if (walk.messages == 0) {
    problems.push_back({0, "the message is cut off at " + at(size)});
  } else if (walk.at != size && !(walk.end == fido::Walk::marker && walk.at + kMarkerSize == size)) {
    problems.push_back({walk.at, "more bytes after the message, from " + at(walk.at)});
  }
  close_report(state, problems);
}

}  // namespace nodedump
