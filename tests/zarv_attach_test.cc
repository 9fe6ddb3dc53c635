// Zarv's file attaches and file requests end to end: attach lists, request lists and the
// subjects that go into packets.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/zarv_fixtures.h"

using zarv::kEnd;
using zarv::Message;
using zarv::Node;
using zarv::num;

namespace {

// A message attaches files only with both bits set; kFileAttached alone is not enough, as
// OnlyMessagesWrittenHereAttachFiles shows.
constexpr int kAttach = zarv::kFileAttached | zarv::kLocal;

Message with(int attributes, const std::string& subject) {
  Message m;
  // Every message goes to 200/2, whose lists and packets are named 00c80002, the net and node as
  // four hex digits each (200 is c8).
  m.dest = {200, 2};
  m.attributes = attributes;
  m.subject = subject;
  return m;
}

// A node with files to attach: files/a.zip, files/c.zip, files/d.ZIP, files/x.txt, b.txt.
struct AttachNode : Node {
  AttachNode() {
    e2e::make_dir(dir / "files");
    // Each file holds its own name as bytes. a:x.dat has a colon in its name, to match the subject
    // written with a drive letter.
    for (const char* name : {"files/a.zip", "files/c.zip", "files/d.ZIP", "files/x.txt", "b.txt", "a:x.dat"}) {
      e2e::write_file(dir / name, name);
    }
  }
};

}  // namespace

TEST(ZarvAttach, AttachListLinesAndTheSubjectSent) {
  struct Case {
    std::string subject;
    std::string lines;
    std::string sent;
    std::string console;  // what the attach writes
  };
  const Case cases[] = {
      {"files/a.zip b.txt", "files/a.zip\nb.txt\n", "a.zip b.txt ", ""},
      {"files/*.zip", "files/a.zip\nfiles/c.zip\nfiles/d.ZIP\n", "*.zip ", ""},
      {"FILES\\A.ZIP  B.TXT", "files/a.zip\nb.txt\n", "A.ZIP B.TXT ", ""},
      {"A:X.DAT", "a:x.dat\n", "X.DAT ", ""},
      {"nothere.zip", "", "", " can't find file 'nothere.zip' - not sent\r\n"},
      {"b.txt files/*.arc", "b.txt\n", "b.txt ", " can't find file 'files/*.arc' - not sent\r\n"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    AttachNode n;
    const Message m = with(kAttach, c.subject);
    n.message(1, m);
    e2e::RunResult r = n.run();
    // A missing file makes the status 2, though the message is still packed and sent.
    EXPECT_EQ(r.status, c.console.empty() ? 0 : 2) << c.subject;  // 2: a file that is not there
    EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2   " + c.console + "\r\n") << c.subject;
    EXPECT_EQ(n.out("00c80002.FLO"), c.lines) << c.subject;
    // The attach list is made even when it gets no line, as with an empty subject or a missing
    // file.
    EXPECT_TRUE(e2e::file_exists(n.dir / "out/00c80002.FLO")) << c.subject;
    EXPECT_EQ(zarv::packet_body(n.out("00c80002.OUT")), zarv::packed_message(m, m.date, c.sent) + kEnd) << c.subject;
    EXPECT_EQ(zarv::stored_attributes(n.msg(1)), kAttach | zarv::kSent) << c.subject;
  }
}

TEST(ZarvAttach, TheFirstAttachNamesTheListForTheDestination) {
  AttachNode n;
  const Message crash = with(kAttach | zarv::kCrash, "b.txt"), normal = with(kAttach, "files/a.zip");
  n.message(3, crash);
  n.message(4, normal);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  // The crash message's packet is CUT and the normal one's is OUT, but both attach lines go to the
  // CLO list named by the first attach.
  EXPECT_EQ(e2e::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.CLO", "00c80002.CUT", "00c80002.OUT"}));
  EXPECT_EQ(n.out("00c80002.CLO"), "b.txt\nfiles/a.zip\n");
  // An attach list already there is added to.
  n.message(5, with(kAttach, "files/c.zip"));
  e2e::write_file(n.dir / "out/00c80002.FLO", "old\n");
  // Messages 3 and 4 add no lines again, so message 5, a normal attach, is the only one and fills
  // the FLO list.
  r = n.run();
  EXPECT_EQ(n.out("00c80002.FLO"), "old\nfiles/c.zip\n");
}

TEST(ZarvAttach, OnlyMessagesWrittenHereAttachFiles) {
  AttachNode n;
  // The subject names a path outside the node's directory. Since the message comes from 300/3, it
  // is packed unchanged and no list is made.
  Message foreign = with(kAttach, "b.txt /etc/passwd");
  foreign.orig = {300, 3};
  n.message(1, foreign);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
  EXPECT_EQ(zarv::packet_body(n.out("00c80002.OUT")), zarv::packed_message(foreign) + kEnd);
  // Only FileAttached without Local is no attach either.
  Node plain;
  const Message no_local = with(zarv::kFileAttached, "b.txt");
  plain.message(1, no_local);
  plain.run();
  EXPECT_EQ(e2e::list_dir(plain.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
  EXPECT_EQ(zarv::packet_body(plain.out("00c80002.OUT")), zarv::packed_message(no_local) + kEnd);
}

TEST(ZarvAttach, RequestListLinesAndNoPacket) {
  Node n;
  // FILES,secret becomes FILES !secret, the drive and directories of C:\X\Y.ZIP are dropped, and
  // in a/b/c,p,q only the first comma separates, giving c !p,q.
  n.message(1, with(zarv::kFileRequest, "NODELIST.ARC FILES,secret C:\\X\\Y.ZIP a/b/c,p,q"));
  // An empty request subject adds no line.
  n.message(2, with(zarv::kFileRequest, ""));
  // An update request from a crash message still goes into the same REQ list.
  n.message(3, with(zarv::kFileUpdateReq | zarv::kCrash, "NEWS.TXT"));
  e2e::write_file(n.dir / "out/00c80002.REQ", "OLD\r\n");
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (REQ)" + num(2) +
                       " ... To:  200/2    (REQ)" + num(3) + " ... To:  200/2    (REQ)" + "\r\n");
  // Request lines end in CR LF, unlike attach lines, and are added after the OLD line already
  // there.
  EXPECT_EQ(n.out("00c80002.REQ"), "OLD\r\nNODELIST.ARC\r\nFILES !secret\r\nY.ZIP\r\nc !p,q\r\nNEWS.TXT\r\n");
  EXPECT_EQ(e2e::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.REQ"});
  // No packet is made, and the request messages are gone from the message path after the run.
  EXPECT_EQ(e2e::list_dir(n.dir / "net"), std::vector<std::string>{});
}

TEST(ZarvAttach, RequestsBetweenMessagesKeepTheFlavour) {
  Node n;
  const Message c1 = with(zarv::kCrash, "one"), c3 = with(zarv::kCrash, "three");
  n.message(1, c1);
  n.message(2, with(zarv::kFileRequest, "FILES"));
  n.message(3, c3);
  e2e::RunResult r = n.run();
  // Message 3 prints no flavour label, yet the expected CUT packet holds it with message 1.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (CRASH)" + num(2) +
                       " ... To:  200/2    (REQ)" + num(3) + "\r\n");
  EXPECT_EQ(zarv::packet_body(n.out("00c80002.CUT")), zarv::packed_message(c1) + zarv::packed_message(c3) + kEnd);
  EXPECT_EQ(n.out("00c80002.REQ"), "FILES\r\n");
}
