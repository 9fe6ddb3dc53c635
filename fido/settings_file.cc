// The settings reader.
#include "fido/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace fido {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kComment = ';';
// Numbers are read up to this size, past every range a setting takes.
constexpr std::int64_t kNumberCap = 1000000000000;

// CR counts as a blank, so a CR LF line end leaves no CR on the last word.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<Setting> parse_settings(std::string_view text) {
  std::vector<Setting> settings;
  // Nothing after the first Ctrl-Z is ever looked at.
  std::size_t end_of_text = text.find(kCtrlZ);
  if (end_of_text != std::string_view::npos) text = text.substr(0, end_of_text);
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // For a last line without LF, end is text.size(), so start moves past the end and the loop
    // stops.
    start = end + 1;
    // Every line gets a number, blank or comment-only ones too, so error line numbers match the
    // file.
    ++number;
    // A ';' anywhere, even inside a word, starts the comment.
    std::size_t comment = line.find(kComment);
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    Setting setting;
    setting.line = number;
    std::size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && is_blank(line[pos])) ++pos;
      std::size_t word = pos;
      while (pos < line.size() && !is_blank(line[pos])) ++pos;
      if (pos > word) setting.words.emplace_back(line.substr(word, pos - word));
    }
    // Lines without words are dropped, but they have already been counted.
    if (!setting.words.empty()) settings.push_back(std::move(setting));
  }
  return settings;
}

bool read_settings_file(const std::string& path, std::vector<Setting>* settings, SettingsError* error) {
  int fd = dos::open_file(path, O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd < 0 || !io::read_to_end(fd, &text)) {
    // errno is saved before close, which could change it.
    const int reason = errno;
    if (fd >= 0) ::close(fd);
    *error = SettingsError{path, 0, std::string("cannot be read: ") + std::strerror(reason)};
    return false;
  }
  ::close(fd);
  *settings = parse_settings(text);
  return true;
}

std::string settings_error_text(const SettingsError& error) {
  std::string text = error.file;
  if (error.line != 0) text += ":" + std::to_string(error.line);
  return text + ": " + error.expected;
}

bool settings_expected(const std::string& file, const Setting& setting, std::size_t word, std::string_view what,
                       SettingsError* error) {
  // A word index past the end of the setting gives "nothing" instead of a quoted word.
  std::string found = word < setting.words.size() ? "'" + setting.words[word] + "'" : "nothing";
  *error = SettingsError{file, setting.line, "expected " + std::string(what) + ", found " + found};
  return false;
}

bool setting_number(const std::string& file, const Setting& setting, std::size_t word, std::int64_t min,
                    std::int64_t max, std::int64_t* value, SettingsError* error) {
  const std::string what = "a number from " + std::to_string(min) + " to " + std::to_string(max);
  if (word >= setting.words.size()) return settings_expected(file, setting, word, what, error);
  const std::string& text = setting.words[word];
  std::size_t i = 0;
  bool negative = false;
  // At most one sign is allowed. A "+" is simply skipped, and a sign alone is no number.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return settings_expected(file, setting, word, what, error);
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return settings_expected(file, setting, word, what, error);
    v = v * 10 + (text[i] - '0');
    // The cap is checked after every digit, so v stays at most 10^12 and v * 10 + 9 never leaves
    // int64. "99999999999999999999" is refused at its 13th digit.
    if (v > kNumberCap) return settings_expected(file, setting, word, what, error);
  }
  if (negative) v = -v;
  // The range is checked after the sign is applied, so -3 fits a minimum of -5 but not a minimum
  // of 0.
  if (v < min || v > max) return settings_expected(file, setting, word, what, error);
  *value = v;
  return true;
}

}  // namespace fido
