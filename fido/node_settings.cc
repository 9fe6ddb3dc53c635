// The node settings file: the own zone and the links' packet passwords.
#include "fido/node_settings.h"

#include <string>
#include <string_view>
#include <utility>

#include "fido/packet.h"

namespace fido {
namespace {

// Zones from 1 to 32767 are accepted, the range of the int16_t that holds them.
constexpr std::int64_t kZoneMax = 32767;
constexpr std::string_view kLinkAddress = "an address ZONE:NET/NODE";

// Reader carries the file name for messages, the settings being filled and the error to set.
// zone_line is the first zone line's number, and 0 means none yet.
struct Reader {
  const std::string& file;
  NodeSettings* settings;
  SettingsError* error;
  std::size_t zone_line = 0;
};

bool expected(Reader& r, const Setting& s, std::size_t word, std::string_view what) {
  return settings_expected(r.file, s, word, what, r.error);
}

// The setting has exactly `count` words; `what` is what the first missing one should be.
bool word_count(Reader& r, const Setting& s, std::size_t count, std::string_view what) {
  // With too few words, the error points at the first missing word. With too many, it points at
  // the first extra word.
  if (s.words.size() < count) return expected(r, s, s.words.size(), what);
  if (s.words.size() > count) return expected(r, s, count, "the end of the line");
  return true;
}

bool read_zone(Reader& r, const Setting& s) {
  if (!word_count(r, s, 2, "a zone number")) return false;
  // A second zone line is refused, and the message names the line of the first.
  if (r.zone_line != 0) {
    return expected(r, s, 0, "one zone line (the first is on line " + std::to_string(r.zone_line) + ")");
  }
  std::int64_t zone = 0;
  if (!setting_number(r.file, s, 1, 1, kZoneMax, &zone, r.error)) return false;
  r.settings->zone = static_cast<std::int16_t>(zone);
  r.zone_line = s.line;
  return true;
}

// A password is never repeated in a message, which the console and the log show: only its
// length, or that more words follow it.
bool password_error(Reader& r, const Setting& s, std::string found) {
  *r.error = SettingsError{r.file, s.line, "expected a password of at most 8 characters, found " + std::move(found)};
  return false;
}

bool read_password(Reader& r, const Setting& s) {
  if (s.words.size() < 2) return expected(r, s, 1, kLinkAddress);
  NodeAddress link;
  // A link needs a zone above 0. A point is kept, so "1:2/3.4" is a different link from "1:2/3".
  if (!parse_address(s.words[1], &link) || link.zone <= 0) return expected(r, s, 1, kLinkAddress);
  // Each message gives only a count or a description, never the password's text.
  if (s.words.size() < 3) return password_error(r, s, "nothing");
  if (s.words.size() > 3) return password_error(r, s, "more than one word (not shown)");
  if (s.words[2].size() > kPktPasswordSize) {
    return password_error(r, s, "one of " + std::to_string(s.words[2].size()) + " (not shown)");
  }
  // A duplicate is found through operator==, which compares all four parts of the address.
  if (link_password(*r.settings, link) != nullptr) {
    return expected(r, s, 1, "one password line for " + address_text(link));
  }
  r.settings->passwords.push_back(LinkPassword{link, s.words[2]});
  return true;
}

}  // namespace

bool parse_node_settings(const std::string& file, const std::vector<Setting>& lines, NodeSettings* settings,
                         SettingsError* error) {
  // Lines are read into a local NodeSettings, so on any failure *settings is left as it was and
  // only *error is set.
  NodeSettings read;
  Reader r{file, &read, error};
  for (const Setting& s : lines) {
    const std::string& name = s.words[0];
    bool ok = false;
    if (name == "zone") {
      ok = read_zone(r, s);
    } else if (name == "password") {
      ok = read_password(r, s);
    } else {
      ok = expected(r, s, 0, "zone or password");
    }
    if (!ok) return false;
  }
  // The error refers to the whole file, so its line number is 0.
  if (r.zone_line == 0) {
    *error = SettingsError{file, 0, "expected a zone line (zone Z)"};
    return false;
  }
  *settings = std::move(read);
  return true;
}

bool read_node_settings(const std::string& path, NodeSettings* settings, SettingsError* error) {
  std::vector<Setting> lines;
  if (!read_settings_file(path, &lines, error)) return false;
  return parse_node_settings(path, lines, settings, error);
}

// A linear search that returns the first match. The pointer points into settings.passwords and
// stays valid only while that vector is not changed.
const std::string* link_password(const NodeSettings& settings, NodeAddress link) {
  for (const LinkPassword& p : settings.passwords) {
    if (p.link == link) return &p.password;
  }
  return nullptr;
}

}  // namespace fido
