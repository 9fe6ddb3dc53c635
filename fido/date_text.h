// Date texts of stored and packed messages.
//
// The standard form is "%02d %s %02d  %02d:%02d:%02d" (day, month abbreviation, year, hour,
// minute, second): 19 characters and a NUL fill the 20-byte date field. The host's numeric
// form is "%d-%d-%d %d:%d:%d" (month, day, year, hour, minute, second), marked by 0xFF in
// the field's last byte.
#pragma once

#include <cstdint>
#include <string>

namespace fido {

// "Jan" to "Dec" for months 1 to 12; nullptr for any other number.
const char* month_abbreviation(int month);

// The standard form of a date, or "" when a number's text would not fit the 20-byte field
// or the month is outside 1 to 12.
std::string standard_date(int day, int month, int year, int hour, int minute, int second);

// Converts a 20-byte date field from the numeric form to the standard form in place. A field
// without the 0xFF marker, one that does not read as six numbers, one with a month outside
// 1 to 12, or one whose numbers would not fit is left unchanged. True when converted.
bool convert_date(std::uint8_t* field);

}  // namespace fido
