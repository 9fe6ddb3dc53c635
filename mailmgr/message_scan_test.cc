// Message numbers from stored message names.
#include "mailmgr/message_scan.h"

#include <gtest/gtest.h>

namespace zarv {

using namespace fido;

TEST(MessageScan, MessageNumbersFromNames) {
  struct Case {
    const char* name;
    int number;
  };
  // Leading zeros and a leading plus sign are accepted, and digits stop at the first other
  // character ("1a.MSG" gives 1); a minus sign, zero, text or any value past 32767 gives 0.
  const Case cases[] = {
      {"12.MSG", 12},    {"0012.MSG", 12},  {"+7.MSG", 7},      {"-5.MSG", 0},      {"0.MSG", 0},
      {"README.MSG", 0}, {"32767.MSG", 32767}, {"32768.MSG", 0}, {"70000.MSG", 0}, {"99999999999999.MSG", 0},
      {"1a.MSG", 1},     {".MSG", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(message_number(c.name), c.number) << c.name;
}

}  // namespace zarv
