// Node addresses: the text forms with and without zone and point.
#include "fido/node_address.h"

#include <gtest/gtest.h>

namespace fido {
namespace {

// Every accepted text is also written back, which shows that a zone or point of 0 drops out of
// address_text.
TEST(NodeAddress, ReadsEveryTextForm) {
  struct Case {
    const char* text;
    bool ok;
    NodeAddress address;
    const char* written;  // address_text of what was read
  };
  // Every part accepts 32767 and refuses 32768. Blanks at either end, a sign and a second colon
  // are refused too.
  const Case cases[] = {
      {"261/20", true, {261, 20, 0, 0}, "261/20"},
      {"2:5020/999", true, {5020, 999, 2, 0}, "2:5020/999"},
      {"1:261/20.7", true, {261, 20, 1, 7}, "1:261/20.7"},
      {"261/20.7", true, {261, 20, 0, 7}, "261/20.7"},
      {"0:0/0.0", true, {0, 0, 0, 0}, "0/0"},
      {"32767:32767/32767.32767", true, {32767, 32767, 32767, 32767}, "32767:32767/32767.32767"},
      {"32768/1", false, {}, ""},
      {"1/32768", false, {}, ""},
      {"2:", false, {}, ""},
      {"2:5020", false, {}, ""},
      {"5020/", false, {}, ""},
      {"5020/1.", false, {}, ""},
      {"5020/1 ", false, {}, ""},
      {" 5020/1", false, {}, ""},
      {"-1/1", false, {}, ""},
      {"1:2:3/4", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    // The 9s show that a failed parse leaves *address exactly as it was.
    NodeAddress a{9, 9, 9, 9};
    EXPECT_EQ(parse_address(c.text, &a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
      EXPECT_EQ(address_text(a), c.written) << c.text;
    } else {
      EXPECT_EQ(a, (NodeAddress{9, 9, 9, 9})) << c.text;  // left alone
    }
  }
}

}  // namespace
}  // namespace fido
