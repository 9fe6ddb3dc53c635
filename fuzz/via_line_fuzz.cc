// Via lines: the input read as one line after ^A. A line of the current form has a date and
// time within their ranges and every word it names; any other keeps its bytes as given.
#include <string>
#include <string_view>

#include "fido/via_line.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line = "\x01Via " + std::string(reinterpret_cast<const char*>(data), size);
  fuzz::check(fido::is_via_line(line), "a line that begins with the tag is no Via line");
  const fido::ViaLine v = fido::read_via_line(line);
  fuzz::check(v.given == std::string_view(line).substr(5), "the line as given differs from the input");
  if (v.standard) {
    fuzz::check(v.month >= 1 && v.month <= 12 && v.day >= 1 && v.day <= 31, "a date out of range");
    fuzz::check(v.hour <= 23 && v.minute <= 59 && v.second <= 59, "a time out of range");
    fuzz::check(!v.address.empty() && !v.program.empty() && !v.version.empty(), "a word missing");
    fuzz::check(v.given.find(v.program) != std::string::npos, "a program name that is not in the line");
  } else {
    fuzz::check(v.address.empty() && v.program.empty(), "fields read from a line of another form");
  }
  return 0;
}
