// Via lines: the control line a netmail packer or tracker adds to a message's text, after the
// text and any Via lines it already has, so that a sysop can trace where it went and when.
//
//   ^AVia <address> @YYYYMMDD.HHMMSS[.precise][.zone] <program> <version> [serial]<CR>
//
// The address is Z:N/F[.P][@domain]; the time is UTC when the zone is "UTC" and local time on
// the adding system when no zone is given; precise is decimal fractions of a second. Program,
// version and serial are words of at most ten characters. Older programs wrote other forms
// ("^AVia Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC"); they are read as given.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "fido/node_address.h"

namespace fido {

// The longest program name, version and serial a Via line holds.
constexpr std::size_t kViaWordLimit = 10;

// One Via line as read.
struct ViaLine {
  bool standard = false;  // the line has the current form; otherwise only given is set
  std::string address;    // as written, domain included
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string precise;    // digits of the fractions of a second, or empty
  std::string zone;       // the time zone ("UTC"), or empty: local time of the adding system
  std::string program, version, serial;  // serial may be empty
  std::string given;      // the line after "Via " as it stands
};

// True when the line (without its line end) is a Via line: ^A, "Via", a blank.
bool is_via_line(std::string_view line);

// Reads a Via line (without its line end, with its ^A). A line that does not have the current
// form in every field is read as given.
ViaLine read_via_line(std::string_view line);

// The Via line a packer adds, ^A to the closing CR: the address, the UTC time of `when` with
// ".UTC", the program's name and version.
std::string make_via_line(NodeAddress address, std::time_t when, std::string_view program, std::string_view version);

}  // namespace fido
