// NIMBdump end to end on random bytes: every reader it has gets random files and damaged
// copies of good ones, under names that send them to it, and gives a verdict each time
// (status 0 or 1, nothing on the error output, JSON that parses). In the sanitizer build
// this is the readers' fuzzing: a read outside a buffer ends the run with a report.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/nimbdump_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kRounds = 40;
constexpr std::size_t kRandomMax = 700;

// A good file of each kind, under the name that sends damaged copies to its reader.
struct Sample {
  const char* name;
  std::string bytes;
};

std::vector<Sample> samples() {
  encode::Message m = encode::message_with_text("\x01MSGID: 1:2/3 4\rText\r");
  m.attributes = encode::kFileAttached | encode::kLocal | encode::kKillSent;
  const encode::PacketPieces three = encode::three_message_packet();
  const std::vector<encode::NodeRecord> nodes = {{1, 100, 0, 9600, "Name", "1-2-3", "City", 0, 0},
                                                 {2, 100, 0, -1, "Other", "4-5-6", std::string("Town\0!pw", 8), 0, 0}};
  const std::string member = three.bytes();
  std::string size = encode::u16(static_cast<int>(member.size())) + encode::u16(0);
  const std::string arc = std::string("\x1a\x02", 2) + encode::field("0A141E00.PKT", 13) + size + encode::u16(0) +
                          encode::u16(0) + encode::u16(0) + size + member + std::string("\x1a\x00", 2);
  return {
      {"0A141E00.PKT", member},
      {"12.MSG", encode::stored_message(m)},
      {"NODELIST.SYS", encode::record_file(5, nodes)},
      {"NODELIST.IDX", encode::index_file(5, nodes)},
      {"OVERSEAS.SYS", encode::record_file(6, nodes)},
      {"USER.BBS", encode::user_record("John Smith", "Secret") + encode::user_record("Ann Other", "Pw")},
      {"NODE.PRM", encode::parameter_file({{100, 5}, {100, 6}})},
      {"00640001.FLO", "#/nonexistent/a.zip\n^x\n\nfiles\r\n"},
      {"00640001.REQ", "FILES\r\nNEWS !pw\r\n"},
      {"00000004.MO1", arc},
      {"00640001.bsy", "1234\n"},
      {"packed.msg", encode::packed_message(m)},
      {"other.dat", "data"},
  };
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
  return bytes;
}

// A damaged copy: bytes changed, cut short, or grown, at random.
std::string damaged(std::mt19937& rng, std::string bytes) {
  switch (rng() % 4) {
    case 0:
      return random_bytes(rng, rng() % kRandomMax);
    case 1:
      if (!bytes.empty()) bytes.resize(rng() % bytes.size());
      return bytes;
    case 2:
      return bytes + random_bytes(rng, rng() % 64);
    default:
      for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n && !bytes.empty(); ++k) {
        bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xff);
      }
      return bytes;
  }
}

}  // namespace

TEST(NimbdumpRandom, AnyBytesGetAVerdictFromEveryReader) {
  std::mt19937 rng(20261212);
  const std::vector<Sample> good = samples();
  for (int round = 0; round < kRounds; ++round) {
    scratch::Dir dir;
    std::vector<std::string> names;
    for (const Sample& s : good) {
      scratch::write_file(dir / s.name, round == 0 ? s.bytes : damaged(rng, s.bytes));
      names.push_back(s.name);
    }
    scratch::write_file(dir / "good.prm", encode::parameter_file({{100, 5}}));
    // The directory too: a message path, as it holds a stored message.
    std::vector<std::string> args = names;
    args.push_back(".");
    const e2e::RunResult text = nimbdump_e2e::dump(dir.path, args);
    EXPECT_TRUE(text.status == 0 || text.status == 1) << "round " << round << ": status " << text.status;
    EXPECT_EQ(text.err, "") << "round " << round;
    args.insert(args.begin(), {"--json", "-p", "-a100/2", "-igood.prm"});
    const e2e::RunResult json = nimbdump_e2e::dump(dir.path, args);
    EXPECT_EQ(json.err, "") << "round " << round;
    // 3: the node of -a is not in a damaged list.
    EXPECT_TRUE(json.status == 0 || json.status == 1 || json.status == 3) << "round " << round << ": status " << json.status;
    const nlohmann::json j = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "round " << round << "\n" << json.out;
    EXPECT_EQ(j["files"].size(), names.size() + 1) << "round " << round;
    EXPECT_EQ(j["status"], json.status);
    if (round == 0) {
      EXPECT_EQ(text.status, 1) << "the attach list names missing files\n" << text.out;
    }
  }
}
