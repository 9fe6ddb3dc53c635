// Message texts: their lines, and the control lines among them (kludges, the area line,
// SEEN-BY lines), read as a stream of bytes.
//
// A line ends at a CR; a LF right after a CR belongs to that line end, and a LF alone ends a
// line too. A kludge line begins with the byte 1 (^A); the first line of an echomail message
// is "AREA:" and its name; "SEEN-BY:" lines name the nodes that have seen it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fido {

constexpr char kKludgeMark = '\x01';

enum class LineKind { text, kludge, area, seen_by };

// The kind of a whole line (without its line end); first says whether it is the text's
// first line.
LineKind line_kind(std::string_view line, bool first);

// One line as kept: its kind and bytes (at most the scan's line limit of them).
struct TextLine {
  LineKind kind = LineKind::text;
  std::string bytes;
  bool cut = false;  // the line was longer than what is kept
};

// A text read in pieces. Counts every byte and line; keeps the control lines, and the
// ordinary lines too when keep_text is set, up to the limits given.
struct TextScan {
  bool keep_text = false;
  std::size_t line_limit = 256;    // bytes kept of one line
  std::size_t lines_limit = 64;    // lines kept
  std::uint64_t length = 0;        // bytes of text
  std::uint64_t lines = 0;         // lines met
  std::uint64_t control_lines = 0; // kludge, area and SEEN-BY lines met
  std::uint64_t lines_dropped = 0; // lines that were to be kept beyond lines_limit
  std::vector<TextLine> kept;
  // The line being read.
  std::string line;
  std::uint64_t line_length = 0;
  bool after_cr = false;
};

// Adds bytes of the text (none of them the NUL that ends it).
void scan_text(TextScan& scan, const std::uint8_t* bytes, std::size_t size);
// Ends the text: a last line without a line end counts.
void finish_text(TextScan& scan);

}  // namespace fido
