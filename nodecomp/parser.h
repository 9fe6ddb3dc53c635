// The nodelist text parser: keywords, fields, the net context, passwords or flags, and
// the phone filter.
#pragma once

#include <cstdint>
#include <string_view>

#include "fido/nodelist_record.h"
#include "nodecomp/flag_table.h"
#include "nodecomp/nimbnode_state.h"
#include "nodecomp/passwords.h"

namespace nimbnode {

// What a line depends on, kept for the whole pass.
struct ParseContext {
  int revision = 5;
  bool skip_hubs = false;
  std::int16_t current_net = 0;
  std::array<std::uint8_t, fido::kPhoneWidth> host_phone{};  // as cut, underscores kept
  std::int16_t current_hub = 0;                          // revision 6
  const PasswordList* passwords = nullptr;               // revision 5
  const FlagTable* flag_table = nullptr;                 // revision 6
  Counters* counters = nullptr;
};

// Parses one line into entry, whose net already holds the current net. Returns false when
// the line is skipped (an unrecognised keyword, or a hub line while hubs are skipped).
bool parse_line(ParseContext* context, std::string_view line, fido::NodeEntry* entry);

// Every "_" of the name, phone and city texts becomes a space.
void convert_underscores(fido::NodeEntry* entry);

// An unpublished phone: from its first "u" (else first "U") on, lower-cased, it is not
// "unpublished".
bool is_unpublished(std::string_view phone);

// DDD-DDDD, DDD-DDD-DDDD or D-DDD-DDD-DDDD.
bool looks_national(std::string_view phone);

// Puts the host phone in place of an unpublished phone, then decides whether the entry is
// kept under -s / -o.
bool phone_filter(const ParseContext& context, const Settings& settings, fido::NodeEntry* entry);

// Writes the revision-5 password marks into the 40-byte city field after its text.
void merge_password(std::uint8_t* city, std::string_view password);

}  // namespace nimbnode
