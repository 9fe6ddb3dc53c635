// NIMBdump end to end on packets: every real packet read in place with its messages and Via
// lines counted, a three-message packet cut at every length, the ways a packet ends or goes
// wrong, and a message's way in its older forms.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/nimbdump_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using nimbdump_e2e::dump;
using Json = nlohmann::json;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where the first kept messages of the packet end.
std::size_t messages_end(const encode::PacketPieces& packet, std::size_t kept) {
  // Starts where the header ends, which is where an empty packet's end marker sits, and adds the
  // byte size of each of the first kept messages. kept must not exceed the packet's message count.
  std::size_t end = encode::kPacketHeaderSize;
  for (std::size_t k = 0; k < kept; ++k) end += packet.messages[k].size();
  return end;
}

}  // namespace

TEST(NimbdumpPackets, EveryRealPacketReadInPlaceWithItsMessagesCounted) {
  const std::string dir = e2e::shared_data_dir() + "/packets";
  // Skipped, not failed, when the shared data holds no packets, which is told by the absence of
  // SOURCE.txt.
  if (!scratch::file_exists(dir + "/SOURCE.txt")) GTEST_SKIP() << "no real packets at " << dir;
  struct Case {
    const char* name;
    int messages;
    long after_marker;  // zero bytes after the end marker
    std::size_t via;    // Via lines in all its messages
  };
  const Case cases[] = {
      {"crashmail_15bba400.pkt", 1, 0, 0}, {"ftnpacket_46926700.pkt", 1, 0, 0}, {"ftnpacket_46984d00.pkt", 1, 0, 0},
      {"pythonftn_sample.pkt", 1, 18, 0},  {"libftn_netmail.pkt", 1, 0, 1},     {"libftn_echomail.pkt", 1, 0, 0},
      {"libftn_bundle.pkt", 27, 0, 3},     {"libftn_9ed84100.pkt", 2, 0, 2},    {"libftn_9e9f245c.pkt", 1, 0, 0},
      {"libftn_9ea2cd64.pkt", 5, 0, 0},
  };
  // One JSON run over all of them. The files array keeps the order of the arguments, which lets
  // index k stand for cases[k].
  std::vector<std::string> args = {"--json"};
  for (const Case& c : cases) args.push_back(dir + "/" + c.name);
  const e2e::RunResult r = dump(dir, args);
  EXPECT_EQ(r.status, 0) << r.out;
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j["files"].size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Json& f = j["files"][k];
    EXPECT_EQ(f["kind"], "packet") << cases[k].name;
    // The end summary's count and the listed messages must agree with each other and with the
    // case.
    EXPECT_EQ(f["end"]["messages"], cases[k].messages) << cases[k].name;
    EXPECT_EQ(f["messages"].size(), static_cast<std::size_t>(cases[k].messages)) << cases[k].name;
    EXPECT_EQ(f["end"]["after_marker"], cases[k].after_marker) << cases[k].name;
    EXPECT_TRUE(f["well_formed"].get<bool>()) << cases[k].name;
    // Every Via line of these packets has the current form.
    std::size_t via = 0;
    for (const Json& m : f["messages"]) {
      for (const Json& v : m["via"]) {
        EXPECT_EQ(v["form"].get<std::string>(), "current") << cases[k].name << ": " << v.dump();
        ++via;
      }
    }
    EXPECT_EQ(via, cases[k].via) << cases[k].name;
  }
  // A tosser's Via line read field by field.
  const Json& way = j["files"][4]["messages"][0]["via"];
  ASSERT_EQ(way.size(), 1u);
  // Compared as text: nlohmann::json's default object keeps its keys sorted, so the fields come
  // out in alphabetical order whatever order the dump filled them in.
  EXPECT_EQ(way[0].dump(), R"({"address":"21:1/100","form":"current","line":"21:1/100 @20250815.065055.UTC hpt/lnx )"
                           R"(1.9 2024-02-05","program":"hpt/lnx","serial":"2024-02-05","time":"2025-08-15 06:50:55",)"
                           R"("time_zone":"UTC","version":"1.9"})");
  // Type 2+ headers give zones and points; a packet's password shows only as present.
  EXPECT_EQ(j["files"][1]["header"]["type2plus"], true);
  EXPECT_EQ(j["files"][1]["header"]["origin"], "1:99/100");
  EXPECT_EQ(j["files"][1]["header"]["password"], "present");
  EXPECT_FALSE(has(r.out, "PassWord"));
  // The text says the same counts.
  const e2e::RunResult text = dump(dir, {dir + "/libftn_bundle.pkt", dir + "/pythonftn_sample.pkt"});
  EXPECT_TRUE(has(text.out, "; 27 whole messages\n")) << text.out;
  EXPECT_TRUE(has(text.out, "end marker at offset 237; 18 bytes after it (all zero); 1 whole message\n")) << text.out;
  EXPECT_TRUE(has(text.out, "\n    way: 1 Via line\n      1. 21:1/100 at 2025-08-15 06:46:49 UTC, hpt/lnx 1.9 2024-02-05\n"))
      << text.out;
  // The packed message that is no packet: told by its bytes, though named .msg.
  const e2e::RunResult packed = dump(dir, {"pythonftn_sample_packed.msg"});
  EXPECT_EQ(packed.status, 0);
  EXPECT_TRUE(has(packed.out, "packed message (as inside a packet, without a packet header), 179 bytes")) << packed.out;
}

TEST(NimbdumpPackets, AStoredMessagesWayShowsEachViaLineInOrderOlderFormsAsGiven) {
  scratch::Dir dir;
  encode::Message m;
  m.text = "Hello.\r"
           "\x01Via Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC\r"
           "\x01Via 1:2/3 @19990323.230132 FakeMail 1.2\r"
           "\x01Via 2:5020/1.4@fidonet @20030403.182824.25.UTC Gleipner/Java 1.0/pre 7\r";
  // The three Via lines, in order: an older form kept as given text; a current form without a time
  // zone, shown as local time with time_zone null; and one with hundredths of a second (.25) and a
  // domain on its address.
  scratch::write_file(dir / "1.MSG", encode::stored_message(m));
  const e2e::RunResult r = dump(dir.path, {"1.MSG"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "  way: 3 Via lines\n"
                         "    1. as given: \"Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC\"\n"
                         "    2. 1:2/3 at 1999-03-23 23:01:32 local time of that system, FakeMail 1.2\n"
                         "    3. 2:5020/1.4@fidonet at 2003-04-03 18:28:24.25 UTC, Gleipner/Java 1.0/pre 7\n"))
      << r.out;
  // For a stored message the Via lines stand at the file's own level, not under a messages array
  // as in a packet.
  const Json j = Json::parse(dump(dir.path, {"--json", "1.MSG"}).out);
  const Json& way = j["files"][0]["via"];
  ASSERT_EQ(way.size(), 3u);
  EXPECT_EQ(way[0]["form"], "older");
  EXPECT_EQ(way[0]["line"], "Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC");
  EXPECT_TRUE(way[1]["time_zone"].is_null());
  EXPECT_EQ(way[2]["address"], "2:5020/1.4@fidonet");
  // The trailing "7" of "Gleipner/Java 1.0/pre 7" is taken as the serial.
  EXPECT_EQ(way[2]["serial"], "7");
}

TEST(NimbdumpPackets, APacketCutAtEveryLengthSaysWhereItWasCutOff) {
  scratch::Dir dir;
  const encode::PacketPieces three = encode::three_message_packet();
  const std::string whole = three.bytes();
  std::vector<std::string> args;
  // Every prefix of the packet, from 0 bytes up to all of it, is written and dumped as a file of
  // its own.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string name = "cut" + std::to_string(length) + ".pkt";
    scratch::write_file(dir / name, whole.substr(0, length));
    const e2e::RunResult r = dump(dir.path, {name});
    // Even a cut packet gets its verdict on standard output, never an error message.
    EXPECT_EQ(r.err, "") << length;
    // Only the full length is well-formed. Every shorter prefix has exactly one problem, cut off
    // at its own length.
    if (length == whole.size()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(has(r.out, "; 3 whole messages\n  verdict: well-formed\n")) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1) << length << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "cut off at offset " + std::to_string(length))) << length << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "verdict: malformed (1 problem)\n")) << length << "\n" << r.out;
    // The whole messages before the cut are all shown.
    const std::size_t kept = three.whole_within(length).size();
    // Below the header's size the header itself is cut, so no message count is checked.
    if (length >= encode::kPacketHeaderSize) {
      // kept 1 gives "1 whole message"; 0 or 2 take the plural.
      const std::string count = std::to_string(kept) + (kept == 1 ? " whole message\n" : " whole messages\n");
      EXPECT_TRUE(has(r.out, "no end marker; the whole messages end at offset " + std::to_string(messages_end(three, kept)) +
                                 "; " + count))
          << length << "\n" << r.out;
    }
  }
}

TEST(NimbdumpPackets, HowAPacketEndsAndWhatMakesItMalformed) {
  scratch::Dir dir;
  const std::string header = encode::packet_header({100, 5}, {200, 2});
  const encode::Message m = encode::message_with_text("Body\r");
  const std::string message = encode::packed_message(m);
  std::string type1 = encode::packet(header, {message});
  // Offset 18 holds the packet type, which is 2 in a good header; setting it to 1 makes the type1
  // case.
  type1[18] = 1;
  // A message whose date another program wrote as a whole, zero-padded 20-byte field.
  const std::string padded = encode::packed_fixed(m) + encode::field("1 Jan 90", 20) + "To" + std::string(1, '\0') +
                             "From" + std::string(1, '\0') + "S" + std::string(1, '\0') + "T" + std::string(1, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* says;
  };
  // The empty packet's marker sits at 58, and a one-message packet's at 114, so the message with
  // text "Body\r" takes 114 - 58 = 56 bytes. Bytes after a marker leave the packet well-formed
  // whether they are zero or not. "\x07\x00rest" needs its explicit length 6 to keep the NUL and
  // what follows it.
  const Case cases[] = {
      {"padded.pkt", encode::packet(header, {message}) + std::string(10, '\0'), 0,
       "end marker at offset 114; 10 bytes after it (all zero); 1 whole message\n"},
      {"trailing.pkt", encode::packet(header, {message}) + "junk", 0,
       "end marker at offset 114; 4 bytes after it (not all zero); 1 whole message\n"},
      {"unknown.pkt", header + message + std::string("\x07\x00rest", 6), 1,
       "problem: bytes at offset 114 after message 1 are no packed message (type word 0x0007, not 2)\n"},
      {"type1.pkt", type1, 1, "problem: packet type 1 at offset 18, not 2\n"},
      {"dates.pkt", encode::packet(header, {padded}), 0, "; 1 whole message; dates read as 20-byte fields\n"},
      {"empty.pkt", encode::packet(header), 0, "end marker at offset 58; nothing after it; 0 whole messages\n"},
      {"short.pkt", header.substr(0, 40), 1, "problem: header cut off at offset 40: a packet header is 58 bytes\n"},
  };
  for (const Case& c : cases) {
    scratch::write_file(dir / c.name, c.bytes);
    const e2e::RunResult r = dump(dir.path, {c.name});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_TRUE(has(r.out, c.says)) << c.name << "\n" << r.out;
    // The JSON says the same: well-formed or not, and each problem with its offset.
    const Json j = Json::parse(dump(dir.path, {"--json", c.name}).out);
    EXPECT_EQ(j["status"], c.status) << c.name;
    EXPECT_EQ(j["files"][0]["well_formed"], c.status == 0) << c.name;
  }
  // With no end marker found, end_marker is null, and whole_messages_end gives where the last
  // whole message stopped: 114, the same offset as the problem.
  const Json j = Json::parse(dump(dir.path, {"--json", "unknown.pkt"}).out);
  EXPECT_EQ(j["files"][0]["problems"][0]["offset"], 114);
  EXPECT_EQ(j["files"][0]["end"]["end_marker"], nullptr);
  EXPECT_EQ(j["files"][0]["end"]["whole_messages_end"], 114);
}

TEST(NimbdumpPackets, KludgesAndTheMessageCutOffAreShown) {
  scratch::Dir dir;
  encode::Message m = encode::message_with_text("AREA:TEST\r\x01MSGID: 1:2/3 4\rHello\rSEEN-BY: 2/3\r");
  const std::string message = encode::packed_message(m);
  const std::string bytes = encode::packet(encode::packet_header({1, 1}, {2, 2}), {message});
  // A second copy of the message cut two bytes into its subject (fixed part 14, date 20,
  // "To" and "From" with their NULs 8).
  scratch::write_file(dir / "x.pkt", bytes.substr(0, bytes.size() - 2) + message.substr(0, 44));
  const e2e::RunResult r = dump(dir.path, {"x.pkt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "    text: 45 bytes, 4 lines, 3 control lines\n"
                         "    area: \"AREA:TEST\"\n"
                         "    kludge: \"MSGID: 1:2/3 4\"\n"
                         "    seen-by: \"SEEN-BY: 2/3\"\n"))
      << r.out;
  const std::string second = std::to_string(encode::kPacketHeaderSize + message.size());
  EXPECT_TRUE(has(r.out, "  message 2 at offset " + second + ", 44 bytes (cut off in its subject)\n")) << r.out;
  // The cut lies 44 bytes into message 2, at bytes.size() - 2 + 44.
  EXPECT_TRUE(has(r.out, "problem: message 2 at offset " + second + " cut off at offset " +
                             std::to_string(bytes.size() - 2 + 44) + ", in its subject\n"))
      << r.out;
}
