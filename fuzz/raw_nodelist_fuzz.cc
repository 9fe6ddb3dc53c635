// Raw nodelists as the network distributes them: lines, header, CRC and data lines. Lines
// written back in the standard form read back as the same lines with the same CRC.
#include <string>
#include <vector>

#include "fido/raw_nodelist.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fido::RawLines raw = fido::split_raw_lines(input);
  if (!raw.lines.empty()) {
    fido::NodelistHeader header;
    if (fido::parse_nodelist_header(raw.lines.front(), &header)) {
      fuzz::check(header.day >= 1 && header.day <= 366, "a header's day outside 1 to 366");
    }
    (void)fido::same_header_line(raw.lines.front(), raw.lines.back());
  }
  (void)fido::raw_kind_of(raw.lines);
  for (std::string_view line : raw.lines) {
    fido::RawEntry entry;
    if (fido::parse_data_line(line, &entry)) {
      std::int64_t number = 0;
      (void)fido::raw_number(entry.number, 32767, &number);
      fuzz::check(number >= 0 && number <= 32767, "a number outside its range");
    }
  }
  // The standard form reads back as the same lines (but a line that ends in a CR loses it,
  // and a first line that begins with a byte-order mark loses that).
  bool ambiguous = !raw.lines.empty() && raw.lines.front().substr(0, 3) == "\xef\xbb\xbf";
  for (std::string_view line : raw.lines) ambiguous = ambiguous || (!line.empty() && line.back() == '\r');
  if (!ambiguous) {
    std::string standard;
    fido::append_standard_lines(raw.lines, &standard);
    const fido::RawLines again = fido::split_raw_lines(standard);
    fuzz::check(again.lines == raw.lines, "lines in the standard form do not read back");
    fuzz::check(fido::nodelist_crc(again.lines) == fido::nodelist_crc(raw.lines), "the CRC changed");
  }
  return 0;
}
