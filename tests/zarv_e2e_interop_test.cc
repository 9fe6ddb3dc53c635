// Zarv with the real mailer and tosser: node A (1:100/5, the set-up guide's node) packs its
// messages and carries out the guide's route file; binkd sends them to node B (1:100/0, its
// net's host) over loopback; crashmail on B tosses them into B's message path. Both nodes
// are made from the guide's configuration files and run the guide's cron lines and service.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/interop/peers.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

using peers::call_out;
using peers::log_of;
using peers::Node;
using peers::Tossed;

constexpr int kPrivate = 0x0001;

// Node A and node B, each with its binkd port.
struct TwoNodes {
  Node a, b;
  TwoNodes() {
    int port_a = peers::free_port(), port_b = peers::free_port();
    while (port_b == port_a) port_b = peers::free_port();
    a.configure("1:100/5", "1:100/0", port_a, port_b);
    b.configure("1:100/0", "1:100/5", port_b, port_a);
    a.put("bbs/NODE.PRM", encode::parameter_file({{100, 5}}));
  }
};

// What B should hold for one of A's messages.
struct Expected {
  std::string subject;  // as the packed message carries it
  encode::Message sent;
  int attributes;  // as crashmail stores them: what the packet carried, with Sent
};

const Tossed* find_subject(const std::vector<Tossed>& tossed, const std::string& subject) {
  for (const Tossed& t : tossed) {
    if (t.subject == subject) return &t;
  }
  return nullptr;
}

void expect_received(const std::vector<Tossed>& tossed, const Expected& e) {
  SCOPED_TRACE("message '" + e.subject + "'");
  const Tossed* t = find_subject(tossed, e.subject);
  ASSERT_NE(t, nullptr) << "not in B's message path";
  EXPECT_EQ(t->from, e.sent.from);
  EXPECT_EQ(t->to, e.sent.to);
  EXPECT_EQ(t->date, e.sent.date);
  EXPECT_EQ(t->orig_net, e.sent.orig.net);
  EXPECT_EQ(t->orig_node, e.sent.orig.node);
  EXPECT_EQ(t->dest_net, e.sent.dest.net);
  EXPECT_EQ(t->dest_node, e.sent.dest.node);
  EXPECT_EQ(t->text, e.sent.text);
  EXPECT_EQ(t->attributes, e.attributes) << std::hex << t->attributes;
  // crashmail writes lower-case names
  EXPECT_EQ(t->name.substr(t->name.size() - 4), ".msg");
}

encode::Message message(const std::string& subject, encode::Address dest, int attributes, const std::string& text) {
  encode::Message m;
  m.from = "John Smith";
  m.to = dest.node == 0 ? "Hub Sysop" : "Node Sysop";
  m.subject = subject;
  m.date = "12 Dec 26  09:30:00";
  m.orig = {100, 5};
  m.dest = dest;
  m.attributes = attributes | encode::kLocal;
  m.text = text;
  return m;
}

// A day and a night of node A: held mail waits for B's poll, no-send mail stays, crash and
// direct mail, routed mail and an ARC bundle go out at night; crashmail on B tosses all of it.
TEST(Interop, DayAndNightFromZarvThroughBinkdToCrashmail) {
  REQUIRE_PEERS(tools);
  TwoNodes nodes;
  Node& a = nodes.a;
  Node& b = nodes.b;

  std::string attached;
  for (int i = 0; i < 5000; ++i) attached.push_back(static_cast<char>((i * 7919) % 256));
  a.put("files/REPORT.BIN", attached);

  const encode::Address hub{100, 0};
  const std::vector<std::pair<int, encode::Message>> base = {
      {1, message("Normal to the hub", hub, kPrivate, "Picked up by day.\rSecond line.\r")},
      {2, message("Crash to the hub", hub, encode::kCrash, "Sent crash at night.\r")},
      {3, message("Hold for the hub", hub, encode::kHold, "Waits for the hub's call.\r")},
      {4, message(a / "files/REPORT.BIN", hub, encode::kFileAttached, "The report is attached.\r")},
      {5, message("FILES.LST NEWS.TXT,pw", hub, encode::kFileRequest, "")},
      {6, message("Kill when sent", hub, encode::kKillSent, "Gone from A once packed.\r")},
      {7, message("Through the host to 9", {100, 9}, 0, "Routed at night.\r")},
      {8, message("Through the host to 10", {100, 10}, kPrivate, "Routed and bundled.\r")},
  };
  for (const auto& [number, m] : base) a.put("bbs/net/" + std::to_string(number) + ".MSG", encode::stored_message(m));

  // Day: the guide's cron line of the day run.
  e2e::RunResult day = peers::run_cron(a, "-sA");
  ASSERT_EQ(day.status, 0) << day.out << day.err << log_of(a);
  EXPECT_EQ(day.out + day.err, "");
  EXPECT_EQ(peers::files_in(a / "spool/outb"),
            (std::vector<std::string>{"00640000.HLO", "00640000.HUT", "00640000.NCT", "00640000.REQ", "00640009.NOT",
                                      "0064000a.NOT"}));
  EXPECT_FALSE(scratch::file_exists(a / "bbs/net/5.MSG"));
  EXPECT_FALSE(scratch::file_exists(a / "bbs/net/6.MSG"));

  {
    // A calls out: nothing is waiting that is not held, so it does not call B at all.
    peers::Server server_b(tools.binkd, b.binkd_config(), b / "log/binkd/server.out", b.port);
    e2e::RunResult call = call_out(tools, a);
    EXPECT_EQ(call.status, 0) << call.out << call.err;
  }
  EXPECT_EQ(peers::files_in(b / "spool/inb"), std::vector<std::string>{}) << log_of(a);
  {
    // B polls A and takes the held mail, the attached file and the request.
    peers::Server server_a(tools.binkd, a.binkd_config(), a / "log/binkd/server.out", a.port);
    e2e::RunResult poll = call_out(tools, b, {"-P", "1:100/5"});
    EXPECT_EQ(poll.status, 0) << poll.out << poll.err;
  }
  EXPECT_EQ(peers::files_in(a / "spool/outb"),
            (std::vector<std::string>{"00640000.NCT", "00640009.NOT", "0064000a.NOT"}))
      << "no-send files are never sent\n" << log_of(a);
  const std::string received = scratch::read_file(b / "spool/inb/REPORT.BIN");
  EXPECT_TRUE(received == attached) << "the attached file arrived with " << received.size() << " of "
                                    << attached.size() << " bytes, or other bytes\n"
                                    << log_of(b);
  std::string request;
  for (const std::string& name : peers::files_in(b / "spool/inb")) {
    if (name.ends_with(".req")) request = scratch::read_file(b / ("spool/inb/" + name));
  }
  EXPECT_EQ(request, "FILES.LST\r\nNEWS.TXT !pw\r\n");

  e2e::RunResult toss_day = peers::run_cron(b, "crashmail SETTINGS");
  EXPECT_EQ(toss_day.status, 0) << toss_day.out << toss_day.err;
  std::vector<Tossed> by_day = peers::tossed_messages(b / "bbs/net");
  EXPECT_EQ(by_day.size(), 4u) << log_of(b);
  expect_received(by_day, {"Normal to the hub", base[0].second, kPrivate | encode::kSent});
  expect_received(by_day, {"Kill when sent", base[5].second, encode::kKillSent | encode::kSent});
  expect_received(by_day, {"Hold for the hub", base[2].second, encode::kHold | encode::kSent});
  expect_received(by_day, {"REPORT.BIN ", base[3].second, encode::kFileAttached | encode::kSent});

  // Night: the guide's systemd service with the night tag.
  e2e::RunResult night = peers::run_service(a, "B");
  ASSERT_EQ(night.status, 0) << night.out << night.err << log_of(a);
  // The host's normal mail, with the other nodes' mail routed into it, is in the bundle.
  EXPECT_EQ(peers::files_in(a / "spool/outb"),
            (std::vector<std::string>{"00000005.MO1", "00640000.CUT", "00640000.DLO"}))
      << log_of(a);
  EXPECT_EQ(peers::files_in(a / "spool/zarv"), std::vector<std::string>{}) << "bundle packets left behind";
  {
    peers::Server server_b(tools.binkd, b.binkd_config(), b / "log/binkd/server.out", b.port);
    e2e::RunResult call = call_out(tools, a);
    EXPECT_EQ(call.status, 0) << call.out << call.err;
  }
  // The mailer truncated the sent archive, as its attach-list line asks.
  EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{"00000005.MO1"}) << log_of(a);
  EXPECT_EQ(scratch::read_file(a / "spool/outb/00000005.MO1"), "");
  EXPECT_TRUE(scratch::file_exists(b / "spool/inb/00000005.MO1")) << log_of(b);

  e2e::RunResult toss_night = peers::run_cron(b, "crashmail SETTINGS");
  EXPECT_EQ(toss_night.status, 0) << toss_night.out << toss_night.err;
  std::vector<Tossed> all = peers::tossed_messages(b / "bbs/net");
  EXPECT_EQ(all.size(), 7u) << log_of(b);
  expect_received(all, {"Crash to the hub", base[1].second, encode::kCrash | encode::kSent});
  expect_received(all, {"Through the host to 9", base[6].second, encode::kSent});
  expect_received(all, {"Through the host to 10", base[7].second, kPrivate | encode::kSent});
  // Every packet and bundle was tossed (the attached file and the request stay); nothing
  // went to the bad area.
  std::vector<std::string> left = peers::files_in(b / "spool/inb");
  left.erase(std::remove_if(left.begin(), left.end(), [](const std::string& n) { return n.ends_with(".req"); }),
             left.end());
  EXPECT_EQ(left, std::vector<std::string>{"REPORT.BIN"}) << log_of(b);
  EXPECT_EQ(peers::files_in(b / "bbs/bad"), std::vector<std::string>{}) << log_of(b);
}

// Two nights of mail archives for the hub, run as the guide's users: Zarv and ARCA as bbs (from
// the guide's cron line), binkd as ftn. Each night's archive has the holding area's group and a mode that group may write,
// whatever arc gave the file it built, so binkd truncates it once it is sent; the next night's
// bundle then goes into the next archive, and the hub tosses each message once.
TEST(Interop, TwoNightsOfArchivesEachMessageTossedOnce) {
  REQUIRE_PEERS(tools);
  TwoNodes nodes;
  Node& a = nodes.a;
  Node& b = nodes.b;
  const encode::Address hub{100, 0};
  const std::string archives[] = {"00000005.MO1", "00000005.MO2"};
  std::vector<std::string> subjects;
  for (int night = 0; night < 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night + 1));
    for (int k = 1; k <= 2; ++k) {
      subjects.push_back("Night " + std::to_string(night + 1) + ", message " + std::to_string(k));
      a.put("bbs/net/" + std::to_string(subjects.size()) + ".MSG",
            encode::stored_message(message(subjects.back(), hub, 0, "In the night's bundle.\r")));
    }
    // The cron line: bbs in its own group (the service runs in group ftn).
    e2e::RunResult run = peers::run_cron(a, "-sB");
    ASSERT_EQ(run.status, 0) << run.out << run.err << log_of(a);
    EXPECT_EQ(run.out + run.err, "");
    const std::string archive = a / ("spool/outb/" + archives[night]);
    EXPECT_EQ(peers::files_in(a / "spool/outb"), (std::vector<std::string>{archives[night], "00640000.DLO"}))
        << log_of(a);
    EXPECT_FALSE(scratch::file_exists(a / "spool/outb/.archiving")) << "the archiver's work directory is left";
    struct stat st;
    if (stat(archive.c_str(), &st) != 0) st = {};
    if (peers::as_guide_users()) {
      EXPECT_EQ(st.st_gid, peers::kFtn) << "the archive's group";
    }
    EXPECT_EQ(st.st_mode & 07777, 0664u) << "the archive's mode";
    // The inspector finds nothing wrong: the mailer may truncate the archive.
    const e2e::RunResult dump = e2e::run("NIMBdump", {a / "spool/outb"});
    EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
    {
      peers::Server server_b(tools.binkd, b.binkd_config(), b / "log/binkd/server.out", b.port);
      e2e::RunResult call = call_out(tools, a);
      EXPECT_EQ(call.status, 0) << call.out << call.err;
    }
    EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{archives[night]}) << log_of(a);
    EXPECT_EQ(scratch::read_file(archive), "") << "binkd did not truncate the archive it sent\n" << log_of(a);
    e2e::RunResult toss = peers::run_cron(b, "crashmail SETTINGS");
    ASSERT_EQ(toss.status, 0) << toss.out << toss.err;
    const std::vector<Tossed> tossed = peers::tossed_messages(b / "bbs/net");
    for (const std::string& subject : subjects) {
      EXPECT_EQ(std::count_if(tossed.begin(), tossed.end(), [&](const Tossed& t) { return t.subject == subject; }), 1)
          << subject << "\n" << log_of(b);
    }
    EXPECT_EQ(tossed.size(), subjects.size()) << log_of(b);
  }
}

// The other way: crashmail on A tosses a packet into A's message path. It writes lower-case
// names, its own bytes after each field's NUL, zones in the header's fill, kludge lines in
// the text, and marks every message it writes Sent: Zarv leaves those alone. Once the Sent
// bit is cleared (as when the operator sends a message on again), Zarv packs the message
// and it reaches B whole.
TEST(Interop, MessagesTossedByCrashmailArePackedByZarv) {
  REQUIRE_PEERS(tools);
  TwoNodes nodes;
  Node& a = nodes.a;
  Node& b = nodes.b;

  scratch::write_file(a / "text.txt", "A message in transit.\nIts second line.\n");
  // The hub's packet carries the link's packet password, which A's crashmail asks for.
  e2e::RunResult wrote = peers::run_as("ftn", tools.crashwrite,
                                  {"DIR", a / "spool/inb", "FROMNAME", "Far User", "FROMADDR", "1:200/1", "TONAME",
                                   "Node Sysop", "TOADDR", "1:100/9", "SUBJECT", "In transit through A", "TEXT",
                                   a / "text.txt", "PKTFROMADDR", "1:100/0", "PKTTOADDR", "1:100/5", "PASSWORD",
                                   "PKTPW"});
  ASSERT_EQ(wrote.status, 0) << wrote.out << wrote.err;
  e2e::RunResult toss = peers::run_cron(a, "crashmail SETTINGS");
  ASSERT_EQ(toss.status, 0) << toss.out << toss.err;
  std::vector<Tossed> at_a = peers::tossed_messages(a / "bbs/net");
  ASSERT_EQ(at_a.size(), 1u) << log_of(a);
  const Tossed in_transit = at_a[0];
  EXPECT_EQ(in_transit.attributes & encode::kSent, encode::kSent);
  const std::string path = a / ("bbs/net/" + in_transit.name);
  const std::string as_tossed = scratch::read_file(path);

  // Sent: Zarv packs nothing and changes nothing.
  e2e::RunResult night = peers::run_service(a, "B");
  ASSERT_EQ(night.status, 0) << night.out << night.err << log_of(a);
  EXPECT_EQ(scratch::read_file(path), as_tossed);
  EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{});

  std::string unsent = as_tossed;
  unsent[186] = static_cast<char>(unsent[186] & ~encode::kSent);
  scratch::write_file(path, unsent);
  night = peers::run_service(a, "B");
  ASSERT_EQ(night.status, 0) << night.out << night.err << log_of(a);
  EXPECT_EQ(scratch::read_file(path), as_tossed) << "marked Sent again, nothing else changed";
  EXPECT_EQ(peers::files_in(a / "spool/outb"), (std::vector<std::string>{"00000005.MO1", "00640000.DLO"}))
      << log_of(a);
  {
    peers::Server server_b(tools.binkd, b.binkd_config(), b / "log/binkd/server.out", b.port);
    e2e::RunResult call = call_out(tools, a);
    EXPECT_EQ(call.status, 0) << call.out << call.err;
  }
  e2e::RunResult toss_b = peers::run_cron(b, "crashmail SETTINGS");
  ASSERT_EQ(toss_b.status, 0) << toss_b.out << toss_b.err;
  std::vector<Tossed> at_b = peers::tossed_messages(b / "bbs/net");
  ASSERT_EQ(at_b.size(), 1u) << log_of(b);
  const Tossed& got = at_b[0];
  EXPECT_EQ(got.from, "Far User");
  EXPECT_EQ(got.to, "Node Sysop");
  EXPECT_EQ(got.subject, "In transit through A");
  EXPECT_EQ(got.date, in_transit.date);
  EXPECT_EQ(got.orig_net, 200);
  EXPECT_EQ(got.orig_node, 1);
  EXPECT_EQ(got.dest_net, 100);
  EXPECT_EQ(got.dest_node, 9);
  EXPECT_EQ(got.text, in_transit.text);
  EXPECT_NE(got.text.find("A message in transit.\rIts second line.\r"), std::string::npos) << got.text;
  EXPECT_EQ(got.attributes, in_transit.attributes);
}

}  // namespace

namespace {

// Zarv while binkd is in the middle of a session with the node: A's binkd sends a packet of
// five messages to B at 4,000 bytes a second and holds the node's busy flag meanwhile; Zarv,
// run then with five new messages for the same node, leaves them for the next run instead of
// adding them to the packet that binkd deletes once it is sent. The next run packs them and
// the next session sends them: crashmail on B tosses all ten, each once.
TEST(Interop, ZarvLeavesANodeAloneWhileBinkdIsInASessionWithIt) {
  REQUIRE_PEERS(tools);
  TwoNodes nodes;
  Node& a = nodes.a;
  Node& b = nodes.b;
  scratch::write_file(a / "etc/binkd.cfg", scratch::read_file(a / "etc/binkd.cfg") + "limit-rate 4k *\n");
  const encode::Address hub{100, 0};
  auto write_messages = [&](int first) {
    for (int k = first; k < first + 5; ++k) {
      std::string text;
      for (int line = 0; line < 100; ++line) text += "Line " + std::to_string(line) + " of message " + std::to_string(k) + ".\r";
      a.put("bbs/net/" + std::to_string(k) + ".MSG", encode::stored_message(message("Message " + std::to_string(k), hub, 0, text)));
    }
  };
  auto run_zarv = [&] { return peers::run_zarv(a); };
  write_messages(1);
  e2e::RunResult first = run_zarv();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string packet = scratch::read_file(a / "spool/outb/00640000.OUT");
  ASSERT_GT(packet.size(), 8000u);

  {
    peers::Server server_a(tools.binkd, a.binkd_config(), a / "log/binkd/server.out", a.port);
    e2e::RunResult poll;
    std::thread caller([&] { poll = call_out(tools, b, {"-P", "1:100/5"}); });
    const std::string flag = a / "spool/outb/00640000.bsy";
    // The flag is there and holds binkd's process id: binkd is in the session.
    bool in_session = false;
    for (int i = 0; i < 1000 && !in_session; ++i) {
      const std::string text = scratch::read_file(flag);
      in_session = !text.empty() && text.back() == '\n';
      if (!in_session) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(in_session) << "binkd made no busy flag\n" << log_of(a);
    const std::string flag_text = scratch::read_file(flag);
    write_messages(6);
    const std::string message_6 = scratch::read_file(a / "bbs/net/6.MSG");
    e2e::RunResult during = run_zarv();
    // binkd is still in the session: its flag is the same.
    EXPECT_EQ(scratch::read_file(flag), flag_text) << "the session ended before Zarv ran: make it slower";
    caller.join();
    EXPECT_EQ(poll.status, 0) << poll.out << poll.err;
    EXPECT_EQ(during.status, 0) << during.out << during.err;
    EXPECT_NE(during.out.find("\rNode 100/0 is busy, left for the next run\r\n"), std::string::npos) << during.out;
    EXPECT_TRUE(scratch::read_file(a / "bbs/net/6.MSG") == message_6) << "message 6 was changed";
    // binkd sent the packet as it was and deleted it; its session process removes the flag
    // a moment after the caller has gone.
    for (int i = 0; i < 1000 && !peers::files_in(a / "spool/outb").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{}) << log_of(a);
    std::vector<std::string> received;
    for (const std::string& name : peers::files_in(b / "spool/inb")) {
      if (scratch::read_file(b / ("spool/inb/" + name)) == packet) received.push_back(name);
    }
    EXPECT_EQ(received.size(), 1u) << log_of(b);

    e2e::RunResult next = run_zarv();
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{"00640000.OUT"});
    e2e::RunResult poll_again = call_out(tools, b, {"-P", "1:100/5"});
    EXPECT_EQ(poll_again.status, 0) << poll_again.out << poll_again.err;
  }
  EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{}) << log_of(a);
  e2e::RunResult toss = peers::run_cron(b, "crashmail SETTINGS");
  EXPECT_EQ(toss.status, 0) << toss.out << toss.err;
  std::vector<Tossed> tossed = peers::tossed_messages(b / "bbs/net");
  EXPECT_EQ(tossed.size(), 10u) << log_of(b);
  for (int k = 1; k <= 10; ++k) {
    int found = 0;
    for (const Tossed& t : tossed) found += t.subject == "Message " + std::to_string(k) ? 1 : 0;
    EXPECT_EQ(found, 1) << "message " << k;
  }
}

}  // namespace
