// Nodelist line parser: keywords, fields, context, password marks and the phone rules.
#include "nodecomp/parser.h"

#include <string>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "tests/support/output.h"

namespace nimbnode {

namespace {

// Test fixture that gives each test a fresh context wired to its own counters, password list and
// flag table. The flag table starts unavailable, so a revision-6 test that needs flag lookups must
// set it to available itself.
struct Parser {
  Counters counters;
  PasswordList passwords;
  FlagTable flags;
  ParseContext context;
  std::string out;  // what the parse printed

  explicit Parser(int revision, bool skip_hubs = false) {
    context.revision = revision;
    context.skip_hubs = skip_hubs;
    context.passwords = &passwords;
    context.flag_table = &flags;
    context.counters = &counters;
    flags.available = false;
  }
  // Frees the records that tests allocate with new and hang on passwords.head and passwords.tail.
  ~Parser() { clear_passwords(&passwords); }

  // Parses as the compile pass does; false when the line is skipped.
  bool parse(const std::string& line, fido::NodeEntry* entry) {
    *entry = fido::NodeEntry{};
    // parse_line expects the entry to arrive holding the current net, as the compile pass gives
    // it. This is how node lines after a HOST or REGION line inherit that net.
    entry->net = context.current_net;
    bool kept = false;
    // The console output is captured so that tests can compare the progress text, such as "Network
    // 100 \r", and the skip reports.
    out = output::capture([&] { kept = parse_line(&context, line, entry); }).out;
    return kept;
  }
};

std::string text(const std::uint8_t* field, std::size_t width) { return get_text(field, width); }

}  // namespace

// HOST takes its number as the net with node 0. REGION gives node -1 and COUNTRY gives node -2,
// and each sets the net that the node lines after it keep. The progress line names the kind of
// line, with a trailing carriage return.
TEST(ParseLine, HostRegionCountryAndTheNodesAfterThem) {
  Parser p(5);
  fido::NodeEntry e;
  ASSERT_TRUE(p.parse("HOST 100 5 1200 Net_Host 1-214-555-1212 Dallas\n", &e));
  EXPECT_EQ(e.net, 100);
  EXPECT_EQ(e.node, 0);
  EXPECT_EQ(e.cost, 5);
  EXPECT_EQ(e.baud, 1200);
  EXPECT_EQ(p.out, "Network 100 \r");
  ASSERT_TRUE(p.parse("7 0 2400 A B C\n", &e));
  EXPECT_EQ(e.net, 100);
  EXPECT_EQ(e.node, 7);
  EXPECT_EQ(p.out, "");

  ASSERT_TRUE(p.parse("region 13 0 0 R P C\n", &e));
  EXPECT_EQ(e.net, 13);
  EXPECT_EQ(e.node, -1);
  EXPECT_EQ(p.out, "Region  13 \r");
  ASSERT_TRUE(p.parse("8 0 0 A B C\n", &e));
  EXPECT_EQ(e.net, 13);

  ASSERT_TRUE(p.parse("Country 2 0 0 R P C\n", &e));
  EXPECT_EQ(e.node, -2);
  EXPECT_EQ(p.out, "Country 2 \r");
  // HOST comes first when a line carries several of the three.
  ASSERT_TRUE(p.parse("COUNTRY HOST 9 0 0 R P C\n", &e));
  EXPECT_EQ(e.node, 0);
  // Nets is 2 from "HOST 100" and "COUNTRY HOST 9". Countries stays at 1, so a line that is both
  // is counted only as a host, and its number, 9, becomes the current net.
  EXPECT_EQ(p.counters.nets, 2);
  EXPECT_EQ(p.counters.regions, 1);
  EXPECT_EQ(p.counters.countries, 1);
  EXPECT_EQ(p.context.current_net, 9);
}

// Each unrecognised token is echoed upper-cased between a backquote and a quote. A leading space
// yields an empty token. Only ASCII letters change case, while a NUL byte and byte 0xE9 pass
// through as they are. A 200-character token is shown cut to 127 characters, and "-5" is not
// accepted as a node number.
TEST(ParseLine, UnrecognisedTokensAreEachReportedAndTheLineIsSkipped) {
  struct Case {
    std::string line;
    std::string out;
  };
  const Case cases[] = {
      {"\n", "`'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {" HOST 1 0 0 a b c\n", "`'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {";comment here 5\n", "`;COMMENT'\r\nCan't figure out meaning - skipping entry.\r\n"
                            "`HERE'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {"Host, 1 0 0 a b c\n", "`HOST,'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {"pvt 1 0 0 a b c\n", "`PVT'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {"-5 0 0 a b c\n", "`-5'\r\nCan't figure out meaning - skipping entry.\r\n"},
      {std::string("x\0y\xe9 1\n", 6), std::string("`X\0Y\xe9'", 6) + "\r\nCan't figure out meaning - skipping entry.\r\n"},
      {std::string(200, 'k') + " 1\n", "`" + std::string(127, 'K') + "'\r\nCan't figure out meaning - skipping entry.\r\n"},
  };
  for (const Case& c : cases) {
    Parser p(5);
    // The net is set beforehand so the loop can check that a skipped line leaves it unchanged and
    // counts no net.
    p.context.current_net = 44;
    fido::NodeEntry e;
    EXPECT_FALSE(p.parse(c.line, &e)) << c.line;
    EXPECT_EQ(p.out, c.out) << c.line;
    EXPECT_EQ(p.context.current_net, 44) << c.line;
    EXPECT_EQ(p.counters.nets, 0);
  }
}

// Revision 5 counts IGATE, OGATE and GATE as hubs, and revision 6 does not, though both keep these
// lines. The "hub" repeated in "HUB hub" counts once. Under skip_hubs, skipped hubs are still
// counted: revision 5 counts HUB, IGATE and HOST HUB for 3, and revision 6 counts HUB and HOST HUB
// for 2.
TEST(ParseLine, HubKeywordsByRevision) {
  for (int revision : {5, 6}) {
    Parser p(revision);
    fido::NodeEntry e;
    ASSERT_TRUE(p.parse("HUB hub 5 0 0 a b c\n", &e));
    EXPECT_EQ(p.counters.hubs, 1);
    for (const char* gate : {"IGATE 6 0 0 a b c\n", "OGATE 7 0 0 a b c\n", "gate 8 0 0 a b c\n"}) {
      ASSERT_TRUE(p.parse(gate, &e));
    }
    EXPECT_EQ(p.counters.hubs, revision == 5 ? 4 : 1);

    Parser skip(revision, true);
    EXPECT_FALSE(skip.parse("HUB 5 0 0 a b c\n", &e));
    EXPECT_EQ(skip.parse("IGATE 6 0 0 a b c\n", &e), revision == 6);
    // A HOST that is also a hub is dropped under -h: the net stays.
    skip.context.current_net = 3;
    EXPECT_FALSE(skip.parse("HOST HUB 100 0 0 a b c\n", &e));
    EXPECT_EQ(skip.context.current_net, 3);
    EXPECT_EQ(skip.counters.nets, 0);
    EXPECT_EQ(skip.counters.hubs, revision == 5 ? 3 : 2);
  }
}

// In revision 6, HOST sets NODE_HOST. A HUB line sets NODE_HUB, and its "-Unpublished-" phone sets
// NODE_UNPUBLISHED. The hub line itself carries hub 0, while the nodes after it carry its number,
// 20. A REGION line resets the hub to 0. The phone "unpublished" in lower case adds no flag.
TEST(ParseLine, Revision6HubContextAndFlags) {
  Parser p(6);
  fido::NodeEntry e;
  ASSERT_TRUE(p.parse("HOST 100 0 0 a 1-800-555-1212 c\n", &e));
  EXPECT_EQ(e.flags, fido::NODE_HOST);
  EXPECT_EQ(e.hub, 0);
  ASSERT_TRUE(p.parse("1 0 0 a b c\n", &e));
  EXPECT_EQ(e.hub, 0);
  ASSERT_TRUE(p.parse("HUB 20 7 0 a -Unpublished- c\n", &e));
  EXPECT_EQ(e.flags, fido::NODE_HUB | fido::NODE_UNPUBLISHED);
  EXPECT_EQ(e.hub, 0);
  EXPECT_EQ(e.listed_cost, 7);
  ASSERT_TRUE(p.parse("21 0 0 a unpublished c\n", &e));
  EXPECT_EQ(e.hub, 20);
  EXPECT_EQ(e.flags, 0);
  ASSERT_TRUE(p.parse("REGION 13 0 0 a b c\n", &e));
  EXPECT_EQ(e.flags, fido::NODE_REGION);
  ASSERT_TRUE(p.parse("22 0 0 a b c\n", &e));
  EXPECT_EQ(e.hub, 0);

  // Under -h a hub line is skipped and the nodes after it keep the hub before.
  Parser skip(6, true);
  // Under -h the hub line never sets current_hub, so the next node still reports hub 0.
  ASSERT_TRUE(skip.parse("HUB 20 0 0 a b c\n", &e) == false);
  ASSERT_TRUE(skip.parse("21 0 0 a b c\n", &e));
  EXPECT_EQ(e.hub, 0);
}

// The widths are 18 for the name, 38 for the phone and 38 for the city in revision 5, and 33, 38
// and 28 in revision 6. A non-number in the baud place leaves baud at 0 and the name empty.
// Numbers wrap in 16 bits, so 70000 becomes 70000 - 65536 = 4464 and 32768 becomes -32768.
TEST(ParseLine, FieldsAreCutToTheRevisionsWidthsAndMissingOnesAreEmpty) {
  const std::string name(40, 'n'), phone(45, 'p'), city(45, 'c');
  for (int revision : {5, 6}) {
    Parser p(revision);
    fido::NodeEntry e;
    ASSERT_TRUE(p.parse("1 2 3 " + name + " " + phone + " " + city + "\n", &e));
    EXPECT_EQ(text(e.name.data(), e.name.size()), std::string(revision == 5 ? 18 : 33, 'n'));
    EXPECT_EQ(text(e.phone.data(), e.phone.size()), std::string(38, 'p'));
    EXPECT_EQ(text(e.city.data(), e.city.size()), std::string(revision == 5 ? 38 : 28, 'c'));
    ASSERT_TRUE(p.parse("4 5\n", &e));
    EXPECT_EQ(e.node, 4);
    EXPECT_EQ(e.cost, 5);
    EXPECT_EQ(e.baud, 0);
    EXPECT_EQ(text(e.name.data(), e.name.size()), "");
    ASSERT_TRUE(p.parse("4 5 x6 name\n", &e));
    EXPECT_EQ(e.baud, 0);
    EXPECT_EQ(text(e.name.data(), e.name.size()), "");
    ASSERT_TRUE(p.parse("70000 -1 32768 a\n", &e));
    EXPECT_EQ(e.node, 4464);
    EXPECT_EQ(e.cost, -1);
    EXPECT_EQ(e.baud, -32768);
    EXPECT_EQ(text(e.name.data(), e.name.size()), "a");
  }
}

// A NUL inside a word ends that field's text, and the bytes after it stay zero. The password mark
// for 0/1 goes after the city text "Cit", which is three bytes long, giving "Cit\0!pw".
TEST(ParseLine, ANulByteEndsAWordAndTheFieldStaysZeroAfterIt) {
  Parser p(5);
  p.passwords.head = p.passwords.tail = new PasswordRecord{0, 1, "pw", nullptr};
  fido::NodeEntry e;
  ASSERT_TRUE(p.parse(std::string("1 0 0 ab\0cd 555\0-1212 Cit\0yyyyy\n", 32), &e));
  auto bytes = [](const auto& field) { return std::string(reinterpret_cast<const char*>(field.data()), field.size()); };
  auto pad = [](std::string s, std::size_t width) { s.resize(width, '\0'); return s; };
  EXPECT_EQ(bytes(e.name), pad("ab", e.name.size()));
  EXPECT_EQ(bytes(e.phone), pad("555", e.phone.size()));
  EXPECT_EQ(bytes(e.city), pad(std::string("Cit\0!pw", 7), e.city.size()));
}

// Region lines carry node -1, yet the password lookup in revision 5 and the flag lookup in
// revision 6 both use 13/0. A node missing from an available flag table gets flags 0 and a "Can't
// find a nodelist.fon entry" report.
TEST(ParseLine, PasswordsAndFlagsAreLookedUpUnderNodeZeroForRegions) {
  Parser p5(5);
  PasswordRecord* r = new PasswordRecord{13, 0, "pw", nullptr};
  p5.passwords.head = p5.passwords.tail = r;
  fido::NodeEntry e;
  ASSERT_TRUE(p5.parse("REGION 13 0 0 a b City\n", &e));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.city.data()), 8), std::string("City\0!pw", 8));

  Parser p6(6);
  p6.flags.available = true;
  p6.flags.entries[0] = fido::FlagEntry{13, 0, fido::NODE_CM};
  p6.flags.count = 1;
  ASSERT_TRUE(p6.parse("REGION 13 0 0 a b City\n", &e));
  EXPECT_EQ(e.flags, fido::NODE_REGION | fido::NODE_CM);
  EXPECT_EQ(p6.out, "Region  13 \r");
  ASSERT_TRUE(p6.parse("12 0 0 a b City\n", &e));
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(p6.out, "Can't find a nodelist.fon entry for 13/12\r\n.\r\n");
}

// The mark needs room for the text, a NUL, "!", the password and a final NUL. A 38-byte city with
// "secret" is cut to 40 - 6 - 3 = 31 bytes, while 31 and 30 fit without a cut. An empty password
// still writes "!", so a 38-byte city is cut to 37. A password of "=" is written without "!" and
// does not cut the city.
TEST(MergePassword, ByteLayoutsOfTheFourCases) {
  struct Case {
    std::size_t city_length;
    std::string password;
    std::string field;  // the 40 bytes after the merge
  };
  auto city = [](std::size_t n) { return std::string(n, 'c'); };
  auto pad = [](std::string s) { s.resize(40, '\0'); return s; };
  const Case cases[] = {
      {10, "secret", pad(city(10) + std::string("\0!secret", 8))},
      {38, "secret", pad(city(31) + std::string("\0!secret", 8))},
      {37, "secret", pad(city(31) + std::string("\0!secret", 8))},
      {31, "secret", pad(city(31) + std::string("\0!secret", 8))},
      {30, "secret", pad(city(30) + std::string("\0!secret", 8))},
      {38, "=", pad(city(38) + std::string("\0=", 2))},
      {37, "=", pad(city(37) + std::string("\0\0=", 3))},
      {36, "=", pad(city(36) + std::string("\0=", 2))},
      {0, "", pad(std::string("\0!", 2))},
      {38, "", pad(city(37) + std::string("\0!", 2))},
  };
  for (const Case& c : cases) {
    std::uint8_t field[40] = {};
    put_text(field, sizeof field, city(c.city_length));
    merge_password(field, c.password);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 40), c.field)
        << c.city_length << " " << c.password;
  }
}

// With "Unpublished", the first lower-case "u" is at index 3, so the rest, "ublished", is not
// "unpublished" and the phone counts as unpublished. "UNPUBLISHED" has no lower-case "u", so it is
// read from "U" as "unpublished" and does not count. A phone with no "u" at all does not count
// either.
TEST(PhoneRules, UnpublishedAndNational) {
  for (const char* phone : {"-Unpublished-", "Unpublished", "-unlisted-", "U", "1-800-UNPUBLISHED-X"}) {
    EXPECT_TRUE(is_unpublished(phone)) << phone;
  }
  for (const char* phone : {"unpublished", "UNPUBLISHED", "555-1212", "", "-Private-"}) {
    EXPECT_FALSE(is_unpublished(phone)) << phone;
  }
  for (const char* phone : {"555-1212", "214-555-1212", "1-214-555-1212"}) EXPECT_TRUE(looks_national(phone)) << phone;
  for (const char* phone : {"44-1-234-5678", "1-214-555-12123", "1 214 555 1212", "5551-212", "55a-1212", ""}) {
    EXPECT_FALSE(looks_national(phone)) << phone;
  }
}

// The host phone replaces "-Unpublished-" before the filters run, so -s keeps the entry because
// "214-555-1212" looks national, and -o drops it. An overseas number is kept under -o, dropped
// under -s, and kept when neither option is set.
TEST(PhoneFilter, SubstitutesTheHostPhoneThenFilters) {
  Parser p(5);
  put_text(p.context.host_phone.data(), p.context.host_phone.size(), "214-555-1212");
  fido::NodeEntry e;
  put_text(e.phone.data(), e.phone.size(), "-Unpublished-");
  Settings national;
  national.national_only = true;
  EXPECT_TRUE(phone_filter(p.context, national, &e));
  EXPECT_EQ(text(e.phone.data(), e.phone.size()), "214-555-1212");
  Settings overseas;
  overseas.overseas_only = true;
  EXPECT_FALSE(phone_filter(p.context, overseas, &e));
  put_text(e.phone.data(), e.phone.size(), "44-1-234-5678");
  EXPECT_TRUE(phone_filter(p.context, overseas, &e));
  EXPECT_FALSE(phone_filter(p.context, national, &e));
  EXPECT_TRUE(phone_filter(p.context, Settings{}, &e));
}

// Only the texts up to each field's NUL are converted, so the "p_w" password stored after the
// city's NUL keeps its underscore.
TEST(ConvertUnderscores, TextsOnlyNotThePasswordAfterTheCity) {
  fido::NodeEntry e;
  put_text(e.name.data(), e.name.size(), "A_B");
  put_text(e.phone.data(), e.phone.size(), "_");
  put_text(e.city.data(), e.city.size(), "C__D");
  merge_password(e.city.data(), "p_w");
  convert_underscores(&e);
  EXPECT_EQ(text(e.name.data(), e.name.size()), "A B");
  EXPECT_EQ(text(e.phone.data(), e.phone.size()), " ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.city.data()), 10), std::string("C  D\0!p_w\0", 10));
}

}  // namespace nimbnode
