// Date fields of stored messages: a field in the host's numeric form becomes the standard
// form, 19 characters and a NUL; any other field stays as it was.
#include <array>
#include <cstring>
#include <string>

#include "fido/date_text.h"
#include "fido/stored_message.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, fido::kDateWidth> field{};
  std::memcpy(field.data(), data, std::min(size, field.size()));
  // Inputs shorter than the field: their last byte is the numeric-form marker.
  if (size > 0 && size < field.size()) field.back() = 0xFF;
  const auto before = field;
  if (fido::convert_date(field.data())) {
    fuzz::check(field[19] == 0, "a converted date does not end with a NUL");
    const std::string text(reinterpret_cast<const char*>(field.data()), 19);
    fuzz::check(text.find('\0') == std::string::npos, "a converted date is shorter than 19 characters");
    fuzz::check(fido::month_abbreviation(1) != nullptr && text[2] == ' ' && text[6] == ' ' && text[9] == ' ' &&
                    text[10] == ' ' && text[13] == ':' && text[16] == ':',
                "a converted date is not in the standard form: " + text);
  } else {
    fuzz::check(field == before, "a date that was not converted changed");
  }
  return 0;
}
