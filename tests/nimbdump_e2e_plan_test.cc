// NIMBdump's plan of a message path against what Zarv then does with it: the same message
// base (nodes of the own zone and of two others, own points and points of other nodes,
// messages that arrived, local and sent ones, every flavour) is planned by NIMBdump and then
// packed by Zarv, and each message is looked for in the packets Zarv wrote: a message the plan
// packs is in the packet it names, in the directory it names, and in no other; a message it
// passes over is in none. With the node settings file and without one.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/nimbdump_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using Json = nlohmann::json;

constexpr int kOwnNet = 261;
constexpr int kOwnNode = 220;
constexpr int kMessages = 120;

// The marker that tells a message apart wherever it is: "PLAN-ID 0042\r".
std::string marker(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "PLAN-ID %04d\r", number);
  return text;
}

// A message of the base: where it goes, by header and kludge lines, and its attributes.
encode::Message message_of(int number, unsigned pick) {
  encode::Message m;
  m.orig = {kOwnNet, kOwnNode};
  const int node = 1 + static_cast<int>(pick % 7);
  std::string kludges;
  switch (pick % 10) {
    case 0:  // a node of the own zone, by its header alone
      m.dest = {kOwnNet, node};
      break;
    case 1:  // the same with an INTL line
      m.dest = {kOwnNet, node};
      kludges = "\x01INTL 1:261/" + std::to_string(node) + " 1:261/220\r";
      break;
    case 2:  // a node of zone 2
      m.dest = {5020, node};
      kludges = "\x01INTL 2:5020/" + std::to_string(node) + " 1:261/220\r";
      break;
    case 3:  // a node of zone 3
      m.dest = {633, node};
      kludges = "\x01INTL 3:633/" + std::to_string(node) + " 1:261/220\r";
      break;
    case 4:  // an own point: its point directory
      m.dest = {kOwnNet, kOwnNode};
      kludges = "\x01TOPT " + std::to_string(node) + "\r";
      break;
    case 5:  // a point of another node of the own zone: its boss
      m.dest = {kOwnNet, 1};
      kludges = "\x01TOPT " + std::to_string(node) + "\r";
      break;
    case 6:  // a point of a node of zone 2: its boss, in zone 2's outbound
      m.dest = {5020, node};
      kludges = "\x01INTL 2:5020/" + std::to_string(node) + " 1:261/220\r\x01TOPT 3\r";
      break;
    case 7:  // to this system: it has arrived
      m.dest = {kOwnNet, kOwnNode};
      break;
    case 8:  // a local message
      m.dest = {0, node};
      break;
    default:  // sent already
      m.dest = {kOwnNet, node};
      m.attributes = 0x0008;
      break;
  }
  // Crash, hold, kill-sent and plain, spread over the destinations.
  constexpr int kFlavours[] = {0, 0x0002, 0x0200, 0x0080, 0x0082};
  m.attributes |= kFlavours[(pick / 10) % 5];
  m.text = kludges + marker(number) + "Text of the message.\r";
  return m;
}

// Every "name" and "zarv" pair of NIMBdump's JSON, wherever it stands.
void collect_plans(const Json& j, std::map<std::string, Json>* plans) {
  if (j.is_object()) {
    if (j.contains("name") && j.contains("zarv")) (*plans)[j["name"].get<std::string>()] = j["zarv"];
    for (const auto& [key, value] : j.items()) collect_plans(value, plans);
  } else if (j.is_array()) {
    for (const Json& value : j) collect_plans(value, plans);
  }
}

// Where the plan says the message goes, relative to the node's directory.
std::string planned_path(const Json& plan) {
  std::string dir = "outb/";
  if (plan.contains("directory")) {
    const std::string text = plan["directory"].get<std::string>();
    const std::string zone_words = "the outbound of zone ";
    const std::string point_words = "the point directory ";
    if (text.starts_with(zone_words)) {
      char name[16];
      std::snprintf(name, sizeof name, "outb.%03x/", static_cast<unsigned>(std::stoi(text.substr(zone_words.size()))));
      dir = name;
    } else if (text.starts_with(point_words)) {
      dir += text.substr(point_words.size()) + "/";
    } else {
      return "<directory not understood: " + text + ">";
    }
  }
  return dir + plan["packet"].get<std::string>();
}

// The packets under the node's directory, by path relative to it.
std::map<std::string, std::string> packets_under(const std::string& dir) {
  std::map<std::string, std::string> packets;
  for (const auto& [path, bytes] : nimbdump_e2e::tree(dir)) {
    if (path.size() > 3 && (path.ends_with("UT") || path.ends_with("ut"))) packets[path] = bytes;
  }
  return packets;
}

void check_plans_against_zarv(bool with_settings) {
  scratch::Dir dir;
  scratch::write_file(dir / "node.prm", encode::parameter_file({{kOwnNet, kOwnNode}}));
  scratch::write_file(dir / "node.cfg", "zone 1\n");
  scratch::make_dir(dir / "net");
  scratch::make_dir(dir / "outb");
  unsigned pick = 12345;
  for (int number = 1; number <= kMessages; ++number) {
    pick = pick * 1103515245u + 12345u;
    scratch::write_file(dir / ("net/" + std::to_string(number) + ".MSG"),
                        encode::stored_message(message_of(number, (pick >> 8) % 1000)));
  }

  std::vector<std::string> dump_args = {"--json", "-inode.prm", "net"};
  std::vector<std::string> zarv_args = {"-inode.prm", "-mnet", "-houtb"};
  if (with_settings) {
    dump_args.insert(dump_args.begin() + 2, "-snode.cfg");
    zarv_args.push_back("-anode.cfg");
  }
  const e2e::RunResult dumped = nimbdump_e2e::dump(dir.path, dump_args);
  std::map<std::string, Json> plans;
  collect_plans(Json::parse(dumped.out), &plans);
  ASSERT_EQ(plans.size(), static_cast<std::size_t>(kMessages)) << dumped.out;

  const e2e::RunResult packed = e2e::run_in(dir.path, "Zarv", zarv_args);
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  const std::map<std::string, std::string> packets = packets_under(dir.path);

  int selected = 0;
  for (int number = 1; number <= kMessages; ++number) {
    const std::string name = std::to_string(number) + ".MSG";
    const Json& plan = plans[name];
    std::vector<std::string> found;
    for (const auto& [path, bytes] : packets) {
      if (bytes.find(marker(number)) != std::string::npos) found.push_back(path);
    }
    if (plan["selected"].get<bool>()) {
      ++selected;
      EXPECT_EQ(found, std::vector<std::string>{planned_path(plan)}) << name << ": " << plan.dump();
    } else {
      EXPECT_TRUE(found.empty()) << name << " was passed over in the plan: " << plan.dump();
    }
  }
  // The base holds every kind of message, and with zones every kind of directory.
  EXPECT_GT(selected, kMessages / 2);
  EXPECT_LT(selected, kMessages);
  std::vector<std::string> dirs;
  for (const auto& [path, bytes] : packets) {
    const std::string d = path.substr(0, path.rfind('/') + 1);
    if (dirs.empty() || dirs.back() != d) dirs.push_back(d);
  }
  if (with_settings) {
    EXPECT_EQ(dirs, (std::vector<std::string>{"outb.002/", "outb.003/", "outb/", "outb/010500dc.pnt/"}));
  } else {
    EXPECT_EQ(dirs, std::vector<std::string>{"outb/"});
  }
}

TEST(NimbdumpPlan, SaysWhereZarvPutsEachMessageWithZonesAndPoints) { check_plans_against_zarv(true); }

TEST(NimbdumpPlan, SaysWhereZarvPutsEachMessageWithoutASettingsFile) { check_plans_against_zarv(false); }

}  // namespace
