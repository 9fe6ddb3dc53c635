// Phone kinds and the dial rules: first match, replacement in the prefix's place, the
// default rule, and no rules at all.
#include "nodexlat/phone.h"

#include <gtest/gtest.h>

namespace nodexlat {

TEST(PhoneKind, EveryListedForm) {
  struct Case {
    const char* phone;
    PhoneKind kind;
  };
  const Case cases[] = {
      {"1-214-555-1212", PhoneKind::number},   {"49-6151-12345", PhoneKind::number},
      {"-Unpublished-", PhoneKind::unpublished}, {"Unpublished", PhoneKind::unpublished},
      {"-UNPUBLISHED-", PhoneKind::unpublished}, {"", PhoneKind::unpublished},
      {"-", PhoneKind::unpublished},            {"000-192-168-1-1", PhoneKind::ip_only},
      {"000-0-0-0-0", PhoneKind::ip_only},      {"xx-xx-xxxxxxx", PhoneKind::not_a_number},
      {"1 214 555 1212", PhoneKind::not_a_number}, {"-Unpublished-x", PhoneKind::not_a_number},
  };
  for (const Case& c : cases) EXPECT_EQ(phone_kind(c.phone), c.kind) << c.phone;
}

TEST(Dial, FirstMatchDefaultAndNone) {
  Control control;
  control.dial = {{"1-214-", "", 0}, {"1-", "1-", 30}, {"49-", "0049-", 80}};
  control.has_default_rule = true;
  control.default_rule = {"", "011-", 100};
  struct Case {
    const char* phone;
    const char* number;
    std::int16_t cost;
  };
  const Case cases[] = {
      {"1-214-555-1212", "555-1212", 0},
      {"1-972-555-1212", "1-972-555-1212", 30},
      {"49-30-1234", "0049-30-1234", 80},
      {"44-20-7946-0000", "011-44-20-7946-0000", 100},
      {"1-", "1-", 30},
  };
  for (const Case& c : cases) {
    std::string number;
    std::int16_t cost = -1;
    dial(control, c.phone, &number, &cost);
    EXPECT_EQ(number, c.number) << c.phone;
    EXPECT_EQ(cost, c.cost) << c.phone;
  }
  // Without a default rule a phone no rule matches stays as it stands at cost 0; so does
  // every phone without any rule.
  control.has_default_rule = false;
  std::string number;
  std::int16_t cost = -1;
  dial(control, "44-20-7946-0000", &number, &cost);
  EXPECT_EQ(number, "44-20-7946-0000");
  EXPECT_EQ(cost, 0);
  dial(Control{}, "1-214-555-1212", &number, &cost);
  EXPECT_EQ(number, "1-214-555-1212");
  EXPECT_EQ(cost, 0);
}

}  // namespace nodexlat
