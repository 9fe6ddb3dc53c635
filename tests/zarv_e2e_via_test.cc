// Zarv's Via lines: with a node settings file every packed message ends with one line naming
// the own address, the time in UTC and the program, after the text and any Via lines the
// message already had; NIMBdump reads them back as the message's way.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

using encode::Message;
using Json = nlohmann::json;

// 2026-12-13 16:35:56 UTC, the clock of the runs.
const std::string kClock = "NIMB_TEST_TIME=1797179756";
const std::string kVia = std::string("\x01Via 1:100/5 @20261213.163556.UTC Zarv ") + nimb::kPackageVersion + "\r";
const std::string kEarlierVia = "\x01Via 1:100/9 @20261212.100000.UTC hpt/lnx 1.9 2024-02-05\r";

// The node 1:100/5 (zone 1 from its settings file) sending to its uplink 1:100/0.
struct ZoneNode {
  zarv_e2e::Node n{{{100, 5}}};
  ZoneNode() { scratch::write_file(n.dir / "node.cfg", "zone 1\n"); }
  e2e::RunResult run(bool with_settings = true) const {
    e2e::RunOptions options;
    options.cwd = n.dir.path;
    options.env = {kClock};
    std::vector<std::string> args = {"-inode.prm", "-mnet", "-hout"};
    if (with_settings) args.push_back("-anode.cfg");
    return e2e::run("Zarv", args, options);
  }
  Json dump(const std::string& name) const {
    e2e::RunOptions options;
    options.cwd = n.dir.path;
    const e2e::RunResult r = e2e::run("NIMBdump", {"--json", "out/" + name}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return Json::parse(r.out);
  }
};

// Where two byte strings first differ, for a failure's message.
std::string difference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "differs at offset " + std::to_string(at) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + "): " + got.substr(at, 40) + " | " + want.substr(at, 40);
}

Message to_uplink(const std::string& text, int attributes = encode::kLocal) {
  Message m;
  m.orig = {100, 5};
  m.dest = {100, 0};
  m.attributes = attributes;
  m.text = text;
  return m;
}

// A long text is copied from its file in blocks rather than held: its line runs on to the end.
std::string long_text() {
  std::string text;
  while (text.size() < 1300 * 1024) text += std::string(69, 'x') + "\r";
  return text + "no line end";
}

TEST(ZarvVia, EveryPackedMessageEndsWithItsViaLineAfterTheTextAndEarlierViaLines) {
  ZoneNode z;
  scratch::write_file(z.n.dir / "report.txt", "attached\n");
  const std::string attached = z.n.dir / "report.txt";
  struct Case {
    Message sent;
    std::string packed_text;  // the text as the packet carries it
    std::string subject;      // as packed (an attach's file names, each followed by a blank)
  };
  Message forwarded = to_uplink("Hi from 100/9.\r" + kEarlierVia, encode::kInTransit);
  forwarded.orig = {100, 9};
  Message attach = to_uplink("The report.\r", encode::kFileAttached | encode::kLocal);
  attach.subject = attached;
  const Case cases[] = {
      {to_uplink("Hello.\r"), "Hello.\r" + kVia, "Hello"},
      {to_uplink(""), kVia, "Hello"},
      {to_uplink("No line end"), "No line end\r" + kVia, "Hello"},
      {to_uplink("Ended by CR LF\r\n"), "Ended by CR LF\r\n" + kVia, "Hello"},
      {forwarded, "Hi from 100/9.\r" + kEarlierVia + kVia, "Hello"},
      {to_uplink(long_text()), long_text() + "\r" + kVia, "Hello"},
      {attach, "The report.\r" + kVia, "report.txt "},
  };
  std::vector<std::string> packed;
  int number = 0;
  for (const Case& c : cases) {
    z.n.message(++number, c.sent);
    Message as_packed = c.sent;
    as_packed.text = c.packed_text;
    packed.push_back(encode::packed_message(as_packed, as_packed.date, c.subject));
  }
  const e2e::RunResult r = z.run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string packet = z.n.out("00640000.OUT");
  std::string expected;
  for (const std::string& p : packed) expected += p;
  EXPECT_TRUE(encode::packet_body(packet) == expected + encode::kEnd)
      << difference(encode::packet_body(packet), expected + encode::kEnd);
  EXPECT_EQ(encode::messages_end(packet), packet.size() - encode::kEnd.size());

  // NIMBdump reads the way of each message back: the earlier line first, then this node's.
  const Json j = z.dump("00640000.OUT");
  const Json& messages = j["files"][0]["messages"];
  ASSERT_EQ(messages.size(), std::size(cases));
  const Json& way = messages[4]["via"];
  ASSERT_EQ(way.size(), 2u) << way.dump();
  EXPECT_EQ(way[0]["address"], "1:100/9");
  EXPECT_EQ(way[0]["program"], "hpt/lnx");
  EXPECT_EQ(way[0]["serial"], "2024-02-05");
  EXPECT_EQ(way[1]["form"], "current");
  EXPECT_EQ(way[1]["address"], "1:100/5");
  EXPECT_EQ(way[1]["time"], "2026-12-13 16:35:56");
  EXPECT_EQ(way[1]["time_zone"], "UTC");
  EXPECT_EQ(way[1]["program"], "Zarv");
  EXPECT_EQ(way[1]["version"], nimb::kPackageVersion);
  for (const Json& m : messages) EXPECT_EQ(m["via"].back()["line"], kVia.substr(5, kVia.size() - 6));
}

TEST(ZarvVia, AContinuedPacketGetsTheNextMessageWithItsViaLineAfterTheFirst) {
  ZoneNode z;
  z.n.message(1, to_uplink("First.\r"));
  ASSERT_EQ(z.run().status, 0);
  z.n.message(2, to_uplink("Second.\r", encode::kLocal | encode::kKillSent));
  const e2e::RunResult r = z.run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string packet = z.n.out("00640000.OUT");
  const std::string expected = encode::packed_message(to_uplink("First.\r" + kVia)) +
                               encode::packed_message(to_uplink("Second.\r" + kVia, encode::kKillSent)) + encode::kEnd;
  EXPECT_TRUE(encode::packet_body(packet) == expected) << difference(encode::packet_body(packet), expected);
}

TEST(ZarvVia, WithoutANodeSettingsFileNoByteIsAdded) {
  ZoneNode z;
  z.n.message(1, to_uplink("No line end"));
  const e2e::RunResult r = z.run(false);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected = encode::packed_message(to_uplink("No line end")) + encode::kEnd;
  EXPECT_TRUE(encode::packet_body(z.n.out("00640000.OUT")) == expected)
      << difference(encode::packet_body(z.n.out("00640000.OUT")), expected);
}

}  // namespace
