// Phones as listed, and the dial rules that turn them into the numbers the node dials.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nodexlat/xlat_state.h"

namespace nodexlat {

enum class PhoneKind {
  number,        // digits and dashes
  unpublished,   // empty, or -Unpublished- in any letter case, with or without its dashes
  ip_only,       // 000-..., an IP address in place of a phone
  not_a_number,  // anything else ("xx-xx-xxxxxxx")
};

PhoneKind phone_kind(std::string_view phone);

// The number to dial and its cost: the first rule whose prefix the phone starts with puts
// its replacement in the prefix's place; else the default rule puts its replacement in
// front; without one the phone stays as it stands at cost 0.
void dial(const Control& control, std::string_view phone, std::string* number, std::int16_t* cost);

}  // namespace nodexlat
