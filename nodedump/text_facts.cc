// Facts shared by the views: attribute words, control lines of message texts, addresses.
#include "nodedump/text_facts.h"

#include <cstdio>

#include "fido/stored_message.h"
#include "nodedump/report.h"

namespace nodedump {
namespace {

constexpr int kAttributeBits = 16;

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

}  // namespace

std::string attributes_text(std::uint16_t attributes) {
  char hex[8];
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
  std::string summary = "text: " + count_text(text.length, "byte", "bytes") + ", " +
                        count_text(text.lines, "line", "lines");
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
        text_line(state.out, "| " + escaped(bytes) + cut);
      } else {
        text_line(state.out, std::string(line_kind_name(line.kind)) + ": " + shown(bytes) + cut);
      }
    }
    lines.push_back({{"kind", line_kind_name(line.kind)}, {"text", json_text(bytes)}, {"cut", line.cut}});
  }
  json_fact(state, text.keep_text ? "text_lines" : "control_lines", lines);
  if (text.lines_dropped > 0) {
    fact(state, "lines_not_shown", text.lines_dropped,
         "(" + count_text(text.lines_dropped, "more line", "more lines") + " not shown)");
  }
}

std::string long_text(const std::string& kept, std::uint64_t length) {
  if (length <= kept.size()) return shown(kept);
  return shown(kept) + " (" + count_text(length, "byte", "bytes") + ", the first " + std::to_string(kept.size()) +
         " shown)";
}

}  // namespace nodedump
