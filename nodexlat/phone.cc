// Phone kinds and dial rules.
#include "nodexlat/phone.h"

#include "common/ascii.h"

namespace nodexlat {

namespace {

// Checked against the phone as given, so "-000-..." is not IP-only.
constexpr std::string_view kIpPrefix = "000-";

}  // namespace

PhoneKind phone_kind(std::string_view phone) {
  std::string_view bare = phone;
  while (!bare.empty() && bare.front() == '-') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == '-') bare.remove_suffix(1);
  // Outer dashes are stripped only for this test: "", "-" and "-Unpublished-" are all unpublished
  // here.
  if (bare.empty() || ascii::same_letters(bare, "unpublished")) return PhoneKind::unpublished;
  // The digit check runs over the whole phone, not the stripped one, so "-Unpublished-x" ends here
  // as not_a_number.
  for (char c : phone) {
    if (!ascii::is_digit(c) && c != '-') return PhoneKind::not_a_number;
  }
  if (phone.starts_with(kIpPrefix)) return PhoneKind::ip_only;
  return PhoneKind::number;
}

void dial(const Control& control, std::string_view phone, std::string* number, std::int16_t* cost) {
  // Rules are tried in control-file order and the first matching prefix wins, so "1-214-" has to
  // come before "1-".
  for (const DialRule& rule : control.dial) {
    if (phone.starts_with(rule.prefix)) {
      *number = rule.replacement;
      number->append(phone.substr(rule.prefix.size()));
      *cost = rule.cost;
      return;
    }
  }
  if (control.has_default_rule) {
    *number = control.default_rule.replacement;
    number->append(phone);
    *cost = control.default_rule.cost;
    return;
  }
  number->assign(phone);
  *cost = 0;
}

}  // namespace nodexlat
