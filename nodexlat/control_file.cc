// The control file's settings.
#include "nodexlat/control_file.h"

#include <string_view>

#include "common/ascii.h"

namespace nodexlat {

namespace {

// Each limit is the largest int16_t value, so the narrowing casts below keep the value.
constexpr std::int64_t kCostMax = 32767;
constexpr std::int64_t kBaudWrittenMax = 32767;
constexpr std::int64_t kAreaMax = 32767;
// A phone prefix or a replacement may use only these characters.
constexpr std::string_view kDialCharacters = "0123456789-,*#";

// address_line and default_line hold the line of the first address setting and of the first dial
// default setting, or 0 while none has been seen. A second one can then be refused with the line
// of the first.
struct Reader {
  const std::string& file;
  Control* control;
  fido::SettingsError* error;
  std::size_t address_line = 0;
  std::size_t default_line = 0;
};

// Callers return its result as their own, so each error takes the shared settings reader's
// wording.
bool expected(Reader& r, const fido::Setting& s, std::size_t word, std::string_view what) {
  return fido::settings_expected(r.file, s, word, what, r.error);
}

// The setting has from `least` to `most` words.
bool word_count(Reader& r, const fido::Setting& s, std::size_t least, std::size_t most, std::string_view what) {
  // With too few words the error points at the first missing word, and with too many at the first
  // extra one. A bare 'address' is faulted at word 1.
  if (s.words.size() < least) return expected(r, s, s.words.size(), what);
  if (s.words.size() > most) return expected(r, s, most, "the end of the line");
  return true;
}

bool dial_text(std::string_view text) {
  // An empty text is refused, and so is any character outside the dial set.
  return !text.empty() && text.find_first_not_of(kDialCharacters) == std::string_view::npos;
}

bool read_cost(Reader& r, const fido::Setting& s, std::size_t word, std::int16_t* cost) {
  std::int64_t v = 0;
  // Costs run from 0 to 32767.
  if (!fido::setting_number(r.file, s, word, 0, kCostMax, &v, r.error)) return false;
  *cost = static_cast<std::int16_t>(v);
  return true;
}

bool read_address(Reader& r, const fido::Setting& s) {
  if (!word_count(r, s, 2, 2, "an address ZONE:NET/NODE")) return false;
  // A second address line is refused, and the error names the line of the first.
  if (r.address_line != 0) {
    return expected(r, s, 0, "one address line (the first is on line " + std::to_string(r.address_line) + ")");
  }
  fido::NodeAddress a;
  // The zone and the net must be above 0, and the address must have no point.
  if (!fido::parse_address(s.words[1], &a) || a.zone <= 0 || a.net <= 0 || a.point != 0) {
    return expected(r, s, 1, "an address ZONE:NET/NODE");
  }
  r.control->own = a;
  r.address_line = s.line;
  return true;
}

// "Z" for a zone; "R" or "Z:R" for a region or a net (the own zone without "Z:").
bool read_keep(Reader& r, const fido::Setting& s) {
  if (!word_count(r, s, 3, 3, "zone, region or net and a number")) return false;
  KeepArea area;
  // Kinds and setting names are matched without regard to case.
  const std::string kind = ascii::lower_of(s.words[1]);
  if (kind == "zone") {
    area.kind = KeepArea::Kind::zone;
  } else if (kind == "region") {
    area.kind = KeepArea::Kind::region;
  } else if (kind == "net") {
    area.kind = KeepArea::Kind::net;
  } else {
    return expected(r, s, 1, "zone, region or net");
  }
  const std::string& text = s.words[2];
  const std::size_t colon = text.find(':');
  // A zone part is split off only for a region or a net. For a zone the colon stays in the number,
  // which then fails to parse.
  const bool with_zone = colon != std::string::npos && area.kind != KeepArea::Kind::zone;
  const std::string what = area.kind == KeepArea::Kind::zone ? "a zone number from 1 to 32767"
                                                             : "a number from 1 to 32767, or ZONE:NUMBER";
  // The text is split into a two-word setting so that each part gets its own range check. Their
  // errors are dropped in favour of one message on word 2 of the real line. For 'keep net 2:5020'
  // the parts are 2 and 5020; for 'keep net 5020' the zone word is empty and unused.
  fido::Setting parts{s.line, {with_zone ? text.substr(0, colon) : "", with_zone ? text.substr(colon + 1) : text}};
  std::int64_t zone = 0, number = 0;
  fido::SettingsError ignored;
  if ((with_zone && !fido::setting_number(r.file, parts, 0, 1, kAreaMax, &zone, &ignored)) ||
      !fido::setting_number(r.file, parts, 1, 1, kAreaMax, &number, &ignored)) {
    return expected(r, s, 2, what);
  }
  area.zone = with_zone ? static_cast<int>(zone) : 0;  // 0: the own zone, known at the end
  area.number = static_cast<int>(number);
  // For a zone the number is the zone itself, so 'keep zone 2' gives zone 2 and number 2.
  if (area.kind == KeepArea::Kind::zone) area.zone = area.number;
  r.control->keep.push_back(area);
  return true;
}

bool read_dial(Reader& r, const fido::Setting& s) {
  if (!word_count(r, s, 3, 4, "a phone prefix (or default), a cost and a replacement")) return false;
  DialRule rule;
  // The cost is checked before the prefix, so a line with both wrong is faulted on the cost.
  if (!read_cost(r, s, 2, &rule.cost)) return false;
  if (s.words.size() > 3) {
    if (!dial_text(s.words[3])) return expected(r, s, 3, "a replacement of digits and dashes");
    rule.replacement = s.words[3];
  }
  if (ascii::lower_of(s.words[1]) == "default") {
    // Only one default rule is allowed; a second one names the line of the first.
    if (r.default_line != 0) {
      return expected(r, s, 1, "one default rule (the first is on line " + std::to_string(r.default_line) + ")");
    }
    r.default_line = s.line;
    r.control->has_default_rule = true;
    r.control->default_rule = rule;
    return true;
  }
  if (!dial_text(s.words[1])) return expected(r, s, 1, "a phone prefix of digits and dashes, or default");
  rule.prefix = s.words[1];
  // A prefix that starts with an earlier prefix could never match, since the first matching rule
  // counts. So 'dial 1-800' after 'dial 1' is refused, while 'dial 1' after 'dial 1-800' is taken.
  for (const DialRule& earlier : r.control->dial) {
    if (rule.prefix.starts_with(earlier.prefix)) {
      return expected(r, s, 1, "a prefix that no earlier rule takes (the rule for " + earlier.prefix +
                                   " comes first and takes every phone this one would)");
    }
  }
  r.control->dial.push_back(rule);
  return true;
}

bool read_baud(Reader& r, const fido::Setting& s) {
  if (!word_count(r, s, 3, 3, "the listed speed and the speed to write")) return false;
  BaudMapping m;
  std::int64_t written = 0;
  // Listed speeds run from 1 to kBaudListedMax and written ones from 0 to 32767. Their range
  // errors go straight to the caller's error.
  if (!fido::setting_number(r.file, s, 1, 1, kBaudListedMax, &m.listed, r.error) ||
      !fido::setting_number(r.file, s, 2, 0, kBaudWrittenMax, &written, r.error)) {
    return false;
  }
  // Each listed speed may be mapped only once.
  for (const BaudMapping& earlier : r.control->baud_map) {
    if (earlier.listed == m.listed) return expected(r, s, 1, "a listed speed not mapped before");
  }
  m.written = static_cast<std::int16_t>(written);
  r.control->baud_map.push_back(m);
  return true;
}

bool read_policy(Reader& r, const fido::Setting& s, Policy* policy) {
  constexpr std::string_view kWhat = "unpublished, keep or drop";
  if (!word_count(r, s, 2, 2, kWhat)) return false;
  const std::string word = ascii::lower_of(s.words[1]);
  if (word == "unpublished") {
    *policy = Policy::unpublished;
  } else if (word == "keep") {
    *policy = Policy::keep;
  } else if (word == "drop") {
    *policy = Policy::drop;
  } else {
    return expected(r, s, 1, kWhat);
  }
  return true;
}

bool read_setting(Reader& r, const fido::Setting& s) {
  const std::string name = ascii::lower_of(s.words[0]);
  if (name == "address") return read_address(r, s);
  if (name == "keep") return read_keep(r, s);
  if (name == "dial") return read_dial(r, s);
  if (name == "unpublished-cost") {
    return word_count(r, s, 2, 2, "a cost") && read_cost(r, s, 1, &r.control->unpublished_cost);
  }
  if (name == "baud") return read_baud(r, s);
  if (name == "hold") return read_policy(r, s, &r.control->hold);
  if (name == "down") return read_policy(r, s, &r.control->down);
  if (name == "ip-only") return read_policy(r, s, &r.control->ip_only);
  // Any other setting name is faulted on its first word, with the list of known names.
  return expected(r, s, 0, "address, keep, dial, unpublished-cost, baud, hold, down or ip-only");
}

}  // namespace

bool read_control_file(const std::string& path, Control* control, fido::SettingsError* error) {
  std::vector<fido::Setting> settings;
  // The file is read before *control is reset, so a file that cannot be read leaves it as it was.
  // A bad setting stops the reading at once and leaves it partly filled.
  if (!fido::read_settings_file(path, &settings, error)) return false;
  *control = Control{};
  Reader r{path, control, error};
  for (const fido::Setting& s : settings) {
    if (!read_setting(r, s)) return false;
  }
  if (r.address_line == 0) {
    *error = fido::SettingsError{path, 0, "expected an address line (address ZONE:NET/NODE)"};
    return false;
  }
  // Keep areas given without a zone take the own zone, now that the address is known.
  for (KeepArea& area : control->keep) {
    if (area.zone == 0) area.zone = control->own.zone;
  }
  return true;
}

}  // namespace nodexlat
