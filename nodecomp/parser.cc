// The nodelist text parser of both revisions and the phone filter.
#include "nodecomp/parser.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/bytes.h"
#include "common/console.h"
#include "fido/word_scan.h"
#include "nodecomp/support.h"

namespace nimbnode {

namespace {

constexpr std::size_t kTokenMax = 127;

enum class Keyword { host, region, country, hub, gate, other };

Keyword keyword_of(std::string_view token) {
  if (token == "HOST") return Keyword::host;
  if (token == "REGION") return Keyword::region;
  if (token == "COUNTRY") return Keyword::country;
  if (token == "HUB") return Keyword::hub;
  if (token == "IGATE" || token == "OGATE" || token == "GATE") return Keyword::gate;
  return Keyword::other;
}

struct LineMarks {
  bool host = false;
  bool region = false;
  bool country = false;
  bool hub_seen = false;
  bool skip = false;
};

std::string_view text_of(const std::uint8_t* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field) : width;
  return std::string_view(reinterpret_cast<const char*>(field), n);
}

// A NUL byte inside a word ends its text, so the field is zero after the terminator.
std::string_view up_to_nul(std::string_view word) { return word.substr(0, word.find('\0')); }

// Reads the keywords in front of the first digit, marking the line and setting the
// revision-6 flags. Returns where the fields start.
std::size_t scan_keywords(ParseContext* context, std::string_view line, LineMarks* marks, fido::NodeEntry* entry) {
  const bool rev6 = context->revision == 6;
  std::size_t pos = 0;
  std::string token;
  while (pos < line.size() && !ascii::is_digit(line[pos])) {
    std::size_t start = pos;
    while (pos < line.size() && !ascii::is_space(line[pos])) ++pos;
    token = ascii::upper_of(line.substr(start, std::min(pos - start, kTokenMax)));
    Keyword keyword = keyword_of(token);
    if (keyword == Keyword::gate && rev6) {
      // Accepted; a gate means nothing in this revision.
    } else if (keyword == Keyword::host) {
      marks->host = true;
      if (rev6) entry->flags |= fido::NODE_HOST;
    } else if (keyword == Keyword::region) {
      marks->region = true;
      if (rev6) entry->flags |= fido::NODE_REGION;
    } else if (keyword == Keyword::country) {
      marks->country = true;
    } else if (keyword == Keyword::hub || keyword == Keyword::gate) {
      if (!marks->hub_seen) {
        marks->hub_seen = true;
        count(&context->counters->hubs);
        if (context->skip_hubs) marks->skip = true;
      }
      if (rev6) entry->flags |= fido::NODE_HUB;
    } else {
      con_direct("`" + token + "'\n");
      warn("figure out meaning - skipping entry");
      marks->skip = true;
    }
    while (pos < line.size() && ascii::is_space(line[pos])) ++pos;
  }
  return pos;
}

// Reads the fields: node, cost and baud, then name, phone and city, each cut to the
// revision's width; what cannot be read stays 0 or empty.
void read_fields(int revision, std::string_view fields, fido::NodeEntry* entry) {
  fido::LineScan scan{fields};
  std::string_view name = "", phone = "", city = "";  // never a null view: put_text copies from it
  if (fido::scan_number(&scan, &entry->node) && fido::scan_number(&scan, &entry->cost) &&
      fido::scan_number(&scan, &entry->baud) && fido::scan_word(&scan, &name) && fido::scan_word(&scan, &phone)) {
    fido::scan_word(&scan, &city);
  }
  const bool rev6 = revision == 6;
  put_text(entry->name.data(), (rev6 ? fido::kNameMax6 : fido::kNameMax5) + 1, up_to_nul(name));
  put_text(entry->phone.data(), fido::kPhoneMax + 1, up_to_nul(phone));
  put_text(entry->city.data(), (rev6 ? fido::kCityMax6 : fido::kCityMax5) + 1, up_to_nul(city));
}

// HOST, REGION and COUNTRY lines set the net context (and the host phone); in revision 6
// a HUB line starts a hub and the nodes after it carry its number.
void apply_context(ParseContext* context, const LineMarks& marks, fido::NodeEntry* entry) {
  const bool sets_net = marks.host || marks.region || marks.country;
  if (sets_net) {
    entry->net = entry->node;
    context->current_net = entry->net;
    context->host_phone = entry->phone;
    if (marks.host) {
      entry->node = 0;
      count(&context->counters->nets);
      con_direct_printf("Network %d \r", entry->net);
    } else if (marks.region) {
      entry->node = -1;
      count(&context->counters->regions);
      con_direct_printf("Region  %d \r", entry->net);
    } else {
      entry->node = -2;
      count(&context->counters->countries);
      con_direct_printf("Country %d \r", entry->net);
    }
  }
  if (context->revision != 6) return;
  if (sets_net) {
    context->current_hub = 0;
    entry->hub = 0;
  } else if (marks.hub_seen) {
    context->current_hub = entry->node;
    entry->hub = 0;
  } else {
    entry->hub = context->current_hub;
  }
}

// Adds the flag bits of the entry's nodelist.fon line, when the table could be read.
void add_table_flags(const ParseContext& context, fido::NodeEntry* entry) {
  if (context.flag_table == nullptr || !context.flag_table->available) return;
  std::int16_t node = entry->node < 0 ? std::int16_t{0} : entry->node;
  int index = find_flag_entry(*context.flag_table, entry->net, node);
  if (index < 0) {
    // "find a nodelist.fon entry for %d/%d\n" with the net and node
    char text[64] = "find a nodelist.fon entry for ";
    char* end = text + sizeof text - 1;
    char* p = std::to_chars(text + std::strlen(text), end, entry->net).ptr;
    *p++ = '/';
    p = std::to_chars(p, end, node).ptr;
    *p++ = '\n';
    *p = 0;
    warn(text);
    return;
  }
  entry->flags = static_cast<std::uint16_t>(entry->flags | flag_word(*context.flag_table, index));
}

}  // namespace

bool parse_line(ParseContext* context, std::string_view line, fido::NodeEntry* entry) {
  LineMarks marks;
  std::size_t fields = scan_keywords(context, line, &marks, entry);
  if (marks.skip) return false;
  read_fields(context->revision, line.substr(fields), entry);
  if (context->revision == 6) entry->listed_cost = entry->cost;
  apply_context(context, marks, entry);

  if (context->revision != 6) {
    if (context->passwords == nullptr) return true;
    std::int16_t node = entry->node < 0 ? std::int16_t{0} : entry->node;
    const char* password = find_password(*context->passwords, entry->net, node);
    if (password != nullptr) merge_password(entry->city.data(), password);
    return true;
  }
  if (is_unpublished(text_of(entry->phone.data(), entry->phone.size()))) entry->flags |= fido::NODE_UNPUBLISHED;
  add_table_flags(*context, entry);
  return true;
}

// The password marks in the 40-byte city field, the city text's terminator at byte L:
//   "=",   L <= 36:         byte L+1 "=", byte L+2 0
//   "=",   L >= 37:         byte 38 0, byte 39 "="
//   other, L + P + 3 <= 40: byte L+1 "!", the password from byte L+2, then 0
//   other, L + P + 3 > 40:  byte 37-P 0, byte 38-P "!", the password up to byte 38, byte 39 0
void merge_password(std::uint8_t* city, std::string_view password) {
  constexpr std::size_t kLast = fido::kCityWidth5 - 1;
  const std::size_t length = text_of(city, fido::kCityMax5).size();
  const std::size_t p = password.size();
  if (password == "=") {
    if (length + 3 <= kLast) {
      city[length + 1] = '=';
      city[length + 2] = 0;
    } else {
      city[kLast - 1] = 0;
      city[kLast] = '=';
    }
  } else if (length + p + 3 <= fido::kCityWidth5) {
    city[length + 1] = '!';
    std::memcpy(city + length + 2, password.data(), p);
    city[length + 2 + p] = 0;
  } else {
    // Not enough room after the text: the password ends the field and the text is cut.
    city[kLast] = 0;
    std::memcpy(city + kLast - p, password.data(), p);
    city[kLast - 1 - p] = '!';
    city[kLast - 2 - p] = 0;
  }
}

void convert_underscores(fido::NodeEntry* entry) {
  for (auto* field : {entry->name.data(), entry->phone.data(), entry->city.data()}) {
    for (std::uint8_t* c = field; *c != 0; ++c) {
      if (*c == '_') *c = ' ';
    }
  }
}

bool is_unpublished(std::string_view phone) {
  std::size_t at = phone.find('u');
  if (at == std::string_view::npos) at = phone.find('U');
  if (at == std::string_view::npos) return false;
  return ascii::lower_of(phone.substr(at)) != "unpublished";
}

bool looks_national(std::string_view phone) {
  std::string_view form;
  switch (phone.size()) {
    case 8: form = "DDD-DDDD"; break;
    case 12: form = "DDD-DDD-DDDD"; break;
    case 14: form = "D-DDD-DDD-DDDD"; break;
    default: return false;
  }
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == 'D' ? !ascii::is_digit(phone[i]) : phone[i] != '-') return false;
  }
  return true;
}

bool phone_filter(const ParseContext& context, const Settings& settings, fido::NodeEntry* entry) {
  if (is_unpublished(text_of(entry->phone.data(), entry->phone.size()))) entry->phone = context.host_phone;
  if (!settings.national_only && !settings.overseas_only) return true;
  bool national = looks_national(text_of(entry->phone.data(), entry->phone.size()));
  return settings.national_only ? national : !national;
}

}  // namespace nimbnode
