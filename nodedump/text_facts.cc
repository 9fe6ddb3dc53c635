// Facts shared by the views: attribute words, control lines of message texts, addresses.
#include "nodedump/text_facts.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fido/stored_message.h"
#include "fido/via_line.h"
#include "nodedump/report.h"

namespace nodedump {
namespace {

// Attribute words have 16 bits; both attribute helpers test them from lowest to highest, so names
// come in bit order.
constexpr int kAttributeBits = 16;

// Text is the fallback for every kind the switch does not name.
const char* line_kind_name(fido::LineKind kind) {
  switch (kind) {
    case fido::LineKind::kludge:
      return "kludge";
    case fido::LineKind::area:
      return "area";
    case fido::LineKind::seen_by:
      return "seen-by";
    case fido::LineKind::text:
      break;
  }
  return "text";
}

// "2025-08-15 06:46:49 UTC": the time of a Via line, local time of its system without a zone.
std::string via_time(const fido::ViaLine& v) {
  // 40 bytes hold the 19 characters of the usual fields with room to spare, and snprintf cuts
  // rather than overruns if numbers are wider.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute, v.second);
  // A non-empty precise part follows the seconds after a dot.
  return text + (v.precise.empty() ? "" : "." + v.precise);
}

// The message's way: its Via lines in order, each as address, time and program, or as given
// where it has an older form.
void way_facts(DumpState& state, const fido::TextScan& text) {
  Json way = Json::array();
  std::vector<std::string> lines;
  for (const fido::TextLine& line : text.kept) {
    // Only kludge lines that is_via_line accepts count; lines.size() + 1 numbers them from 1 in
    // their order in the text.
    if (line.kind != fido::LineKind::kludge || !fido::is_via_line(line.bytes)) continue;
    const fido::ViaLine v = fido::read_via_line(line.bytes);
    const std::string number = std::to_string(lines.size() + 1) + ". ";
    // A line not in the standard form, or one the scan cut short, is shown only as given, since
    // its fields may be incomplete.
    if (!v.standard || line.cut) {
      way.push_back({{"form", "older"}, {"line", json_text(v.given)}, {"cut", line.cut}});
      lines.push_back(number + "as given: " + shown(v.given) + (line.cut ? " (cut here)" : ""));
      continue;
    }
    // A missing zone is worded in the text line but is null in JSON.
    const std::string zone = v.zone.empty() ? "local time of that system" : v.zone;
    const std::string program = v.program + " " + v.version + (v.serial.empty() ? "" : " " + v.serial);
    way.push_back({{"form", "current"},
                   {"address", json_text(v.address)},
                   {"time", via_time(v)},
                   {"time_zone", v.zone.empty() ? Json(nullptr) : json_text(v.zone)},
                   {"program", json_text(v.program)},
                   {"version", json_text(v.version)},
                   {"serial", v.serial.empty() ? Json(nullptr) : json_text(v.serial)},
                   {"line", json_text(v.given)}});
    lines.push_back(number + escaped(v.address) + " at " + via_time(v) + " " + escaped(zone) + ", " + escaped(program));
  }
  // JSON gets the via array even when it is empty; text writes nothing when no Via line was found.
  json_fact(state, "via", way);
  if (state.out.json || lines.empty()) return;
  text_line(state.out, "way: " + count_text(lines.size(), "Via line", "Via lines"));
  ++state.out.indent;
  for (const std::string& line : lines) text_line(state.out, line);
  --state.out.indent;
}

}  // namespace

// Example: 0x0082 has bits 1 and 7 set, giving "0x0082" and then the names of those two bits in
// that order; 0 gives "0x0000 (none)".
std::string attributes_text(std::uint16_t attributes) {
  char hex[8];
  // 8 bytes hold "0x", four hex digits and the terminating NUL.
  std::snprintf(hex, sizeof hex, "0x%04x", attributes);
  std::string text = hex;
  if (attributes == 0) return text + " (none)";
  for (int bit = 0; bit < kAttributeBits; ++bit) {
    if (attributes & (1u << bit)) text += std::string(" ") + fido::attribute_name(bit);
  }
  return text;
}

Json attribute_names(std::uint16_t attributes) {
  Json names = Json::array();
  for (int bit = 0; bit < kAttributeBits; ++bit) {
    if (attributes & (1u << bit)) names.push_back(fido::attribute_name(bit));
  }
  return names;
}

void text_facts(DumpState& state, const fido::TextScan& text) {
  // Example: a 1-byte text of one line gives "text: 1 byte, 1 line".
  std::string summary = "text: " + count_text(text.length, "byte", "bytes") + ", " +
                        count_text(text.lines, "line", "lines");
  // The control line count joins the summary only when nonzero; JSON always has it as a member of
  // its own.
  if (text.control_lines > 0) summary += ", " + count_text(text.control_lines, "control line", "control lines");
  fact(state, "text_length", text.length, summary);
  json_fact(state, "lines", text.lines);
  json_fact(state, "control_line_count", text.control_lines);
  Json lines = Json::array();
  for (const fido::TextLine& line : text.kept) {
    // A kludge is shown without its ^A, marked as one.
    const std::string bytes = line.kind == fido::LineKind::kludge ? line.bytes.substr(1) : line.bytes;
    if (!state.out.json) {
      const std::string cut = line.cut ? " (cut here)" : "";
      if (line.kind == fido::LineKind::text) {
        // Plain text lines are marked "| " and escaped; control lines get their kind name and
        // shown().
        text_line(state.out, "| " + escaped(bytes) + cut);
      } else {
        text_line(state.out, std::string(line_kind_name(line.kind)) + ": " + shown(bytes) + cut);
      }
    }
    lines.push_back({{"kind", line_kind_name(line.kind)}, {"text", json_text(bytes)}, {"cut", line.cut}});
  }
  // The key tells what was kept: every line of a text kept whole, or only its control lines.
  json_fact(state, text.keep_text ? "text_lines" : "control_lines", lines);
  // Reported only when the scan dropped lines.
  if (text.lines_dropped > 0) {
    fact(state, "lines_not_shown", text.lines_dropped,
         "(" + count_text(text.lines_dropped, "more line", "more lines") + " not shown)");
  }
  // The way is built from the same kept lines, so a Via line missing from them is missing from the
  // way too.
  way_facts(state, text);
}

std::string long_text(const std::string& kept, std::uint64_t length) {
  // No note when the whole text was kept; a text of 200 bytes with 80 kept gives " (200 bytes, the
  // first 80 shown)".
  if (length <= kept.size()) return shown(kept);
  return shown(kept) + " (" + count_text(length, "byte", "bytes") + ", the first " + std::to_string(kept.size()) +
         " shown)";
}

}  // namespace nodedump
