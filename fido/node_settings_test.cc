// The node settings file: the own zone, the links' passwords and the wording of its errors.
#include "fido/node_settings.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace fido {

// The file mixes CRLF line ends, a tab between words, a trailing ";" comment and a point address.
// The braces give net, node, zone and point, so 1:261/220.3 becomes {261, 220, 1, 3}.
TEST(NodeSettings, ZoneAndPasswordsOfLinksAndPoints) {
  scratch::Dir dir;
  scratch::write_file(dir / "node.cfg",
                      "; the node 1:261/220\r\n"
                      "zone 1\r\n"
                      "password 1:261/1   UPLINK   ; the uplink\r\n"
                      "password\t2:5020/999 Exactly8\r\n"
                      "password 1:261/220.3 pt3\r\n");
  NodeSettings s;
  SettingsError e;
  ASSERT_TRUE(read_node_settings(dir / "node.cfg", &s, &e)) << settings_error_text(e);
  EXPECT_EQ(s.zone, 1);
  ASSERT_EQ(s.passwords.size(), 3u);
  // This check runs before the dereference on the next line, so a lost password stops the test
  // instead of reading through a null pointer.
  ASSERT_NE(link_password(s, {261, 1, 1, 0}), nullptr);
  EXPECT_EQ(*link_password(s, {261, 1, 1, 0}), "UPLINK");
  EXPECT_EQ(*link_password(s, {5020, 999, 2, 0}), "Exactly8");
  EXPECT_EQ(*link_password(s, {261, 220, 1, 3}), "pt3");
  // The zone and the point are part of the link.
  EXPECT_EQ(link_password(s, {261, 1, 2, 0}), nullptr);
  // Zone 0 finds nothing, so the lookup does not fill in the own zone for an address without one.
  EXPECT_EQ(link_password(s, {261, 1, 0, 0}), nullptr);
  // This is the node itself, point 0, while only its point 3 has a password.
  EXPECT_EQ(link_password(s, {261, 220, 1, 0}), nullptr);
}

TEST(NodeSettings, ErrorsNameFileLineAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error names the file ("N"), then the line (from 1) when there is one, then what was
  // expected and what was found. Passwords are never echoed: a long one is reported only by its
  // length. A missing zone line has no line to name.
  const Case cases[] = {
      {"zone 1\npassword 1:261/1 NINECHARS\n", "N:2: expected a password of at most 8 characters, found one of 9 (not shown)"},
      {"zone 1\npassword 261/1 PW\n", "N:2: expected an address ZONE:NET/NODE, found '261/1'"},
      {"zone 1\npassword 0:261/1 PW\n", "N:2: expected an address ZONE:NET/NODE, found '0:261/1'"},
      {"zone 1\npassword\n", "N:2: expected an address ZONE:NET/NODE, found nothing"},
      {"zone 1\npassword 1:261/1\n", "N:2: expected a password of at most 8 characters, found nothing"},
      {"zone 1\npassword 1:261/1 PW more\n", "N:2: expected a password of at most 8 characters, found more than one word (not shown)"},
      {"zone 1\npassword 1:261/1 A\npassword 1:261/1 B\n",
       "N:3: expected one password line for 1:261/1, found '1:261/1'"},
      {"zone 0\n", "N:1: expected a number from 1 to 32767, found '0'"},
      {"zone 32768\n", "N:1: expected a number from 1 to 32767, found '32768'"},
      {"zone\n", "N:1: expected a zone number, found nothing"},
      {"zone 1 2\n", "N:1: expected the end of the line, found '2'"},
      {"zone 1\n\nzone 2\n", "N:3: expected one zone line (the first is on line 1), found 'zone'"},
      {"zone 1\nZone 2\n", "N:2: expected zone or password, found 'Zone'"},
      {"; nothing but a comment\n", "N: expected a zone line (zone Z)"},
      {"password 1:261/1 PW\n", "N: expected a zone line (zone Z)"},
  };
  for (const Case& c : cases) {
    NodeSettings s;
    s.zone = 9;
    SettingsError e;
    // parse_settings splits the text into lines first, so these cases test parse_node_settings
    // without any file reading.
    EXPECT_FALSE(parse_node_settings("N", parse_settings(c.text), &s, &e)) << c.text;
    EXPECT_EQ(settings_error_text(e), c.error) << c.text;
    EXPECT_EQ(s.zone, 9) << "settings left as they were";
  }
  SettingsError e;
  NodeSettings s;
  scratch::Dir dir;
  // A file that cannot be opened is reported with its full path and the system's error text.
  EXPECT_FALSE(read_node_settings(dir / "missing.cfg", &s, &e));
  EXPECT_EQ(settings_error_text(e), dir / "missing.cfg" + ": cannot be read: No such file or directory");
}

}  // namespace fido
