// Settings files of the operator: one setting per line, its words separated by blanks or
// tabs, everything from a ";" to the end of the line a comment. Lines may end in LF or CR LF;
// a Ctrl-Z byte ends the file. A problem is described by the file, the line (counted from 1)
// and what was expected there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fido {

// One setting: the words of a line that holds any.
struct Setting {
  std::size_t line = 0;
  std::vector<std::string> words;
};

struct SettingsError {
  std::string file;
  std::size_t line = 0;  // 0: the file as a whole (it could not be read, or lacks a setting)
  std::string expected;  // "expected a number from 0 to 32767 after cost, found 'x'" and the like
};

// The settings of a file's text, in file order.
std::vector<Setting> parse_settings(std::string_view text);

// Reads a file of settings; false with the error (the system's reason) when it cannot be read.
bool read_settings_file(const std::string& path, std::vector<Setting>* settings, SettingsError* error);

// "FILE:LINE: TEXT" (or "FILE: TEXT" for line 0).
std::string settings_error_text(const SettingsError& error);

// Fills the error for a word of a setting: "expected WHAT, found 'WORD'" (or "..., found
// nothing" when the setting has no word at that place). Returns false, for the caller's return.
bool settings_expected(const std::string& file, const Setting& setting, std::size_t word, std::string_view what,
                       SettingsError* error);

// The word at the place as a decimal number from min to max; false with the error otherwise.
bool setting_number(const std::string& file, const Setting& setting, std::size_t word, std::int64_t min,
                    std::int64_t max, std::int64_t* value, SettingsError* error);

}  // namespace fido
