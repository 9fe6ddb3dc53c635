// Zarv's file attaches and file requests end to end: attach lists, request lists and the
// subjects that go into packets.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

using encode::kEnd;
using encode::Message;
using zarv_e2e::Node;
using zarv_e2e::num;

namespace {

// Both bits are needed for an attach; the test at 90 shows FileAttached alone is sent as a plain
// message.
constexpr int kAttach = encode::kFileAttached | encode::kLocal;

// Every message goes to 200/2, which is 0xc8/0x0002 in hex, so the lists and packets are named
// 00c80002 with a flavour extension.
Message with(int attributes, const std::string& subject) {
  Message m;
  m.dest = {200, 2};
  m.attributes = attributes;
  m.subject = subject;
  return m;
}

// A node with files to attach: files/a.zip, files/c.zip, files/d.ZIP, files/x.txt, b.txt.
struct AttachNode : Node {
  AttachNode() {
    scratch::make_dir(dir / "files");
    // a:x.dat is a real file name that the A:X.DAT case resolves to, so a drive-style prefix is
    // matched as written.
    for (const char* name : {"files/a.zip", "files/c.zip", "files/d.ZIP", "files/x.txt", "b.txt", "a:x.dat"}) {
      scratch::write_file(dir / name, name);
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
  // Backslashes act as path separators and matching ignores case, so FILES\A.ZIP finds
  // files/a.zip. Repeated spaces collapse. The subject sent keeps only base names, each followed
  // by a space, and a wildcard stays as the pattern. A missing name is left out of both the list
  // and the subject.
  const Case cases[] = {
      {"files/a.zip b.txt", "files/a.zip\nb.txt\n", "a.zip b.txt ", ""},
      {"files/*.zip", "files/a.zip\nfiles/c.zip\nfiles/d.ZIP\n", "*.zip ", ""},
      {"FILES\\A.ZIP  B.TXT", "files/a.zip\nb.txt\n", "A.ZIP B.TXT ", ""},
      {"A:X.DAT", "a:x.dat\n", "X.DAT ", ""},
      {"nothere.zip", "", "", " can't find file 'nothere.zip' - not sent\r\n"},
      {"b.txt files/*.arc", "b.txt\n", "b.txt ", " can't find file 'files/*.arc' - not sent\r\n"},
      {"", "", "", ""},
  };
  // Each case gets a fresh node so its list starts empty.
  for (const Case& c : cases) {
    AttachNode n;
    const Message m = with(kAttach, c.subject);
    n.message(1, m);
    e2e::RunResult r = n.run();
    // Exit status 2 appears only when a console complaint does.
    EXPECT_EQ(r.status, c.console.empty() ? 0 : 2) << c.subject;  // 2: a file that is not there
    EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2   " + c.console + "\r\n") << c.subject;
    EXPECT_EQ(n.out("00c80002.FLO"), c.lines) << c.subject;
    // The list file exists even when no line was written to it, as in the empty-subject case.
    EXPECT_TRUE(scratch::file_exists(n.dir / "out/00c80002.FLO")) << c.subject;
    EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(m, m.date, c.sent) + kEnd) << c.subject;
    // Once handled, the stored message gains Sent.
    EXPECT_EQ(encode::stored_attributes(n.msg(1)), kAttach | encode::kSent) << c.subject;
  }
}

TEST(ZarvAttach, TheFirstAttachNamesTheListForTheDestination) {
  AttachNode n;
  // The crash message comes first, so both attaches go into the .CLO list. The packets still
  // follow each message's own flavour (.CUT and .OUT).
  const Message crash = with(kAttach | encode::kCrash, "b.txt"), normal = with(kAttach, "files/a.zip");
  n.message(3, crash);
  n.message(4, normal);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.CLO", "00c80002.CUT", "00c80002.OUT"}));
  EXPECT_EQ(n.out("00c80002.CLO"), "b.txt\nfiles/a.zip\n");
  // An attach list already there is added to.
  n.message(5, with(kAttach, "files/c.zip"));
  // An existing list written before the run is appended to, not replaced.
  scratch::write_file(n.dir / "out/00c80002.FLO", "old\n");
  r = n.run();
  EXPECT_EQ(n.out("00c80002.FLO"), "old\nfiles/c.zip\n");
}

TEST(ZarvAttach, OnlyMessagesWrittenHereAttachFiles) {
  AttachNode n;
  // The origin 300/3 is not this node, so no list is made and the subject travels unchanged.
  Message foreign = with(kAttach, "b.txt /etc/passwd");
  foreign.orig = {300, 3};
  n.message(1, foreign);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(foreign) + kEnd);
  // Only FileAttached without Local is no attach either.
  Node plain;
  const Message no_local = with(encode::kFileAttached, "b.txt");
  plain.message(1, no_local);
  plain.run();
  EXPECT_EQ(scratch::list_dir(plain.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
  EXPECT_EQ(encode::packet_body(plain.out("00c80002.OUT")), encode::packed_message(no_local) + kEnd);
}

TEST(ZarvAttach, RequestListLinesAndNoPacket) {
  Node n;
  // In request lines, the first comma becomes " !", so "a/b/c,p,q" gives "c !p,q". Path prefixes
  // are stripped, lines end in CRLF, and an empty subject adds nothing.
  n.message(1, with(encode::kFileRequest, "NODELIST.ARC FILES,secret C:\\X\\Y.ZIP a/b/c,p,q"));
  n.message(2, with(encode::kFileRequest, ""));
  n.message(3, with(encode::kFileUpdateReq | encode::kCrash, "NEWS.TXT"));
  scratch::write_file(n.dir / "out/00c80002.REQ", "OLD\r\n");
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (REQ)" + num(2) +
                       " ... To:  200/2    (REQ)" + num(3) + " ... To:  200/2    (REQ)" + "\r\n");
  EXPECT_EQ(n.out("00c80002.REQ"), "OLD\r\nNODELIST.ARC\r\nFILES !secret\r\nY.ZIP\r\nc !p,q\r\nNEWS.TXT\r\n");
  // Requests produce no packet in out and nothing in net.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.REQ"});
  EXPECT_EQ(scratch::list_dir(n.dir / "net"), std::vector<std::string>{});
}

TEST(ZarvAttach, RequestsBetweenMessagesKeepTheFlavour) {
  Node n;
  const Message c1 = with(encode::kCrash, "one"), c3 = with(encode::kCrash, "three");
  n.message(1, c1);
  n.message(2, with(encode::kFileRequest, "FILES"));
  n.message(3, c3);
  e2e::RunResult r = n.run();
  // Message 3 carries no tag and shares the .CUT packet with message 1, so the request in between
  // did not reset the crash flavour.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (CRASH)" + num(2) +
                       " ... To:  200/2    (REQ)" + num(3) + "\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), encode::packed_message(c1) + encode::packed_message(c3) + kEnd);
  EXPECT_EQ(n.out("00c80002.REQ"), "FILES\r\n");
}
