// Message texts: their lines and control lines, read as a stream of bytes.
#include "fido/message_text.h"

namespace fido {
namespace {

constexpr std::string_view kAreaPrefix = "AREA:";
constexpr std::string_view kSeenByPrefix = "SEEN-BY:";
// Bytes of a line enough to tell its kind.
constexpr std::size_t kKindPrefix = 8;

void end_line(TextScan& s) {
  const LineKind kind = line_kind(s.line, s.lines == 0);
  ++s.lines;
  if (kind != LineKind::text) ++s.control_lines;
  if (kind != LineKind::text || s.keep_text) {
    if (s.kept.size() < s.lines_limit) {
      if (s.line.size() > s.line_limit) s.line.resize(s.line_limit);
      const bool cut = s.line_length > s.line.size();
      s.kept.push_back(TextLine{kind, std::move(s.line), cut});
    } else {
      ++s.lines_dropped;
    }
  }
  s.line.clear();
  s.line_length = 0;
}

}  // namespace

LineKind line_kind(std::string_view line, bool first) {
  if (!line.empty() && line[0] == kKludgeMark) return LineKind::kludge;
  if (first && line.substr(0, kAreaPrefix.size()) == kAreaPrefix) return LineKind::area;
  if (line.substr(0, kSeenByPrefix.size()) == kSeenByPrefix) return LineKind::seen_by;
  return LineKind::text;
}

void scan_text(TextScan& s, const std::uint8_t* bytes, std::size_t size) {
  s.length += size;
  // A line is kept whole up to the limit; beyond it only what tells its kind is needed.
  const std::size_t keep = s.line_limit > kKindPrefix ? s.line_limit : kKindPrefix;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\n' && s.after_cr) {
      s.after_cr = false;
      continue;
    }
    s.after_cr = c == '\r';
    if (c == '\r' || c == '\n') {
      end_line(s);
      continue;
    }
    if (s.line.size() < keep) s.line.push_back(c);
    ++s.line_length;
  }
}

void finish_text(TextScan& s) {
  if (s.line_length > 0) end_line(s);
}

}  // namespace fido
