// Raw nodelist lines, header, CRC and data lines.
#include "fido/raw_nodelist.h"

#include <array>

#include "common/ascii.h"
#include "fido/nodediff.h"

namespace fido {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr int kLastDay = 366;
constexpr std::size_t kYearDigits = 4;
constexpr std::size_t kCrcDigitsMax = 5;
constexpr std::size_t kDataFields = 7;

// CRC tables for eight bytes at a time: kCrcTables[k][b] is the CRC of byte b followed by
// k zero bytes, so that eight bytes' effects are looked up at once and added up.
constexpr std::size_t kCrcSlices = 8;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kCrcSlices>;

// Table 0 is built bit by bit, most significant bit first. Each later table k extends table k-1 by
// one zero byte: it shifts that CRC left a byte and folds the byte shifted out back in through
// table 0.
constexpr CrcTables make_crc_tables() {
  CrcTables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    tables[0][i] = static_cast<std::uint16_t>(crc & 0xFFFF);
  }
  for (std::size_t k = 1; k < kCrcSlices; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned before = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>(((before << 8) ^ tables[0][before >> 8]) & 0xFFFF);
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = make_crc_tables();

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A run of digits ending just before `end`: its start, or end when there is none.
std::size_t digits_before(std::string_view s, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && ascii::is_digit(s[start - 1])) --start;
  return start;
}

// Each character is taken as a digit. Callers pass only digit runs found by digits_before, at most
// five long, so the value stays small.
int small_number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// An empty keyword field is a plain node line. A text that matches none of the names gives other,
// and the caller still has it in keyword_text.
RawKeyword keyword_of(std::string_view text) {
  struct Name {
    std::string_view text;
    RawKeyword keyword;
  };
  static constexpr Name kNames[] = {
      {"ZONE", RawKeyword::zone}, {"REGION", RawKeyword::region}, {"HOST", RawKeyword::host},
      {"HUB", RawKeyword::hub},   {"PVT", RawKeyword::pvt},       {"HOLD", RawKeyword::hold},
      {"DOWN", RawKeyword::down}, {"BOSS", RawKeyword::boss},     {"POINT", RawKeyword::point},
  };
  if (text.empty()) return RawKeyword::node;
  for (const Name& n : kNames) {
    if (ascii::same_letters(text, n.text)) return n.keyword;
  }
  return RawKeyword::other;
}

}  // namespace

RawLines split_raw_lines(std::string_view bytes) {
  RawLines raw;
  // The mark is taken off before anything else, so neither the first line nor the CRC includes it.
  if (bytes.starts_with(kByteOrderMark)) {
    raw.byte_order_mark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  // Everything from the first Ctrl-Z on is left out of the lines. bytes_after_end is set only when
  // something besides CR, LF or Ctrl-Z follows it, as in "a\r\n\x1A junk".
  std::size_t mark = bytes.find(kEndOfFileMark);
  if (mark != std::string_view::npos) {
    raw.end_mark = true;
    raw.bytes_after_end = bytes.find_first_not_of("\r\n\x1A", mark) != std::string_view::npos;
    bytes = bytes.substr(0, mark);
  }
  // A file's lines run to about 80 characters: a first guess saves most regrowing.
  raw.lines.reserve(bytes.size() / 64 + 1);
  std::size_t start = 0;
  // When the text ends with LF, start lands exactly on the end, so no empty last line is made. An
  // empty text gives no lines.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    while (end > start && bytes[end - 1] == '\r') --end;
    raw.lines.push_back(bytes.substr(start, end - start));
    start = next;
  }
  return raw;
}

std::uint16_t crc16_xmodem(std::uint16_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  unsigned c = crc;
  // Each round folds the running CRC into the first two of eight bytes and looks up each byte in
  // the table for the number of bytes that follow it, then XORs the eight results.
  for (; n >= kCrcSlices; n -= kCrcSlices, p += kCrcSlices) {
    c = kCrcTables[7][p[0] ^ (c >> 8)] ^ kCrcTables[6][p[1] ^ (c & 0xFF)] ^ kCrcTables[5][p[2]] ^
        kCrcTables[4][p[3]] ^ kCrcTables[3][p[4]] ^ kCrcTables[2][p[5]] ^ kCrcTables[1][p[6]] ^ kCrcTables[0][p[7]];
  }
  // The zero to seven bytes that are left go through table 0 one at a time.
  for (; n > 0; --n, ++p) c = ((c << 8) & 0xFFFF) ^ kCrcTables[0][((c >> 8) ^ *p) & 0xFF];
  return static_cast<std::uint16_t>(c);
}

std::uint16_t nodelist_crc(const std::vector<std::string_view>& lines) {
  std::uint16_t crc = 0;
  // Counting starts at the second line, so no lines or a header alone give 0. Adding CR LF after
  // each line makes the CRC independent of the file's own line ends.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    crc = crc16_xmodem(crc, lines[i]);
    crc = crc16_xmodem(crc, "\r\n");
  }
  return crc;
}

bool parse_nodelist_header(std::string_view line, NodelistHeader* header) {
  *header = NodelistHeader{};
  // The ';' must be the very first byte, because this check comes before blanks are trimmed.
  if (line.empty() || line[0] != ';') return false;
  line = trim_blanks(line);
  // The day stands in front of the last colon; without a colon it is the last number.
  std::size_t day_end = line.size();
  std::size_t colon = line.rfind(':');
  if (colon != std::string_view::npos) {
    // Anything but digits after it: the colon belongs to the text, and the line has no CRC.
    std::string_view crc = trim_blanks(line.substr(colon + 1));
    // Only one to five digits after the last colon make a CRC. In ";A Net list 12:30 -- Day number
    // 9" the text after the colon holds letters, so the colon is ignored and the day is read at
    // the end of the line.
    if (!crc.empty() && crc.size() <= kCrcDigitsMax && digits_before(crc, crc.size()) == 0) {
      int value = small_number(crc);
      // Five digits can reach 99999, so a value of 65536 or more makes the whole line no header.
      if (value > 0xFFFF) return false;
      header->has_crc = true;
      header->crc = static_cast<std::uint16_t>(value);
      day_end = colon;
    } else if (crc.empty()) {
      day_end = colon;
    }
  }
  while (day_end > 0 && is_blank(line[day_end - 1])) --day_end;
  std::size_t day_start = digits_before(line, day_end);
  // A day of more than three digits fails, while "002" reads as 2.
  if (day_start == day_end || day_end - day_start > 3) return false;
  header->day = small_number(line.substr(day_start, day_end - day_start));
  if (header->day < 1 || header->day > kLastDay) return false;
  // The year: the last run of exactly four digits in front of the day.
  std::size_t pos = day_start;
  // Steps backward one digit run at a time; runs like "27" or "12" are skipped, and when no run
  // has four digits the year stays 0.
  while (pos > 0) {
    std::size_t end = pos;
    while (end > 0 && !ascii::is_digit(line[end - 1])) --end;
    std::size_t start = digits_before(line, end);
    if (end - start == kYearDigits) {
      header->year = small_number(line.substr(start, kYearDigits));
      break;
    }
    pos = start;
  }
  return true;
}

bool same_header_line(std::string_view a, std::string_view b) { return trim_blanks(a) == trim_blanks(b); }

RawKind raw_kind_of(const std::vector<std::string_view>& lines) {
  NodelistHeader header;
  if (lines.empty() || !parse_nodelist_header(lines[0], &header)) return RawKind::neither;
  if (lines.size() > 1 && is_diff_command(lines[1])) return RawKind::diff;
  return RawKind::list;
}

void append_standard_lines(std::span<const std::string_view> lines, std::string* out) {
  for (std::string_view line : lines) {
    out->append(line);
    out->append("\r\n");
  }
}

// The keyword is filled in before the fields are counted, so "Boss,2:240/1" returns false with
// keyword boss.
bool parse_data_line(std::string_view line, RawEntry* entry) {
  *entry = RawEntry{};
  entry->keyword_text = trim_blanks(line.substr(0, line.find(',')));
  entry->keyword = keyword_of(entry->keyword_text);
  std::string_view fields[kDataFields];
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kDataFields; ++i) {
    // Fields are short: a plain scan beats a search call for each.
    std::size_t comma = pos;
    while (comma < line.size() && line[comma] != ',') ++comma;
    // Only the baud field may end at the end of the line; an earlier field with no comma after it
    // fails.
    if (comma == line.size() && i + 1 < kDataFields) return false;
    fields[i] = trim_blanks(line.substr(pos, comma - pos));
    pos = comma + 1;
  }
  entry->number = fields[1];
  entry->name = fields[2];
  entry->location = fields[3];
  entry->sysop = fields[4];
  entry->phone = fields[5];
  entry->baud = fields[6];
  // When the baud field ended the line, pos is past the end and flags stays empty. Flags are not
  // trimmed, so " V32b" keeps its blank.
  if (pos < line.size()) entry->flags = line.substr(pos);
  return true;
}

bool raw_number(std::string_view text, std::int64_t max, std::int64_t* value) {
  // More than 18 digits are refused before any arithmetic, which keeps v below 10^18 and inside
  // int64. A sign is no digit, so "-1" fails.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

}  // namespace fido
