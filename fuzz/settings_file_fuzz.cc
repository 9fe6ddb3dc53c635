// Settings files of the operator (the nodelist translator's control file): the input read as
// one from a file. Every setting has words, on lines in file order; a number read from a
// word is within its range.
#include <string>
#include <vector>

#include "fido/settings_file.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = fuzz::fresh_dir("settings");
  const std::string path = dir + "NIMBXLAT.CTL";
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<fido::Setting> settings;
  fido::SettingsError error;
  fuzz::check(fido::read_settings_file(path, &settings, &error), "a settings file could not be read");
  std::size_t line = 0;
  for (const fido::Setting& setting : settings) {
    fuzz::check(!setting.words.empty() && setting.line > line, "a setting without words or out of order");
    line = setting.line;
    for (const std::string& word : setting.words) fuzz::check(!word.empty(), "an empty word");
    std::int64_t value = 0;
    if (fido::setting_number(path, setting, 1, -32768, 32767, &value, &error)) {
      fuzz::check(value >= -32768 && value <= 32767, "a number outside its range");
    } else {
      fuzz::check(!fido::settings_error_text(error).empty(), "a failure without a text");
    }
  }
  return 0;
}
