// Merges in the holding area: packets and attach lists appended to another of their kind.
#include "mailmgr/merges.h"

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/encoders.h"
#include "tests/support/output.h"
#include "tests/support/scratch.h"

namespace zarv {

namespace {

using namespace std::string_literals;
using encode::filler_header;
using encode::kEnd;
using scratch::file_exists;
using scratch::read_file;
using scratch::write_file;

// The new packet keeps its own header and end marker and gets the old packet's messages after its
// own; for "messages both", N1 is followed by M1, then one end marker.
TEST(MergePackets, AppendsMessagesAndDropsTheOldHeader) {
  struct Case {
    const char* what;
    std::string old_packet;
    std::string new_packet;
    std::string want;
  };
  // The headers are filled with different letters, 'a' and 'b', so the expected bytes show whose
  // header survived.
  const Case cases[] = {
      {"messages both", filler_header('a') + "M1" + kEnd, filler_header('b') + "N1" + kEnd,
       filler_header('b') + "N1M1" + kEnd},
      {"new without messages", filler_header('a') + "M1xyz" + kEnd, filler_header('b') + kEnd,
       filler_header('b') + "M1xyz" + kEnd},
      {"old without messages", filler_header('a') + kEnd, filler_header('b') + "N1" + kEnd,
       filler_header('b') + "N1" + kEnd},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    ZarvState state;
    // 00640001 is net 100, node 1; the hold packet goes into the normal packet of the same node.
    write_file(dir / "00640001.HUT", c.old_packet);
    write_file(dir / "00640001.OUT", c.new_packet);
    EXPECT_TRUE(merge_packets(state, dir / "00640001.HUT", dir / "00640001.OUT")) << c.what;
    EXPECT_EQ(read_file(dir / "00640001.OUT"), c.want) << c.what;
    EXPECT_FALSE(file_exists(dir / "00640001.HUT")) << c.what;
  }
}

TEST(MergePackets, AnOldFileThatIsNoWholePacketIsSetAsideWithItsBytes) {
  const std::string three = encode::three_message_packet().bytes();
  // "abc" is shorter than a header and an end marker, a header alone has no end marker, and the
  // two cuts stop inside the packet's last bytes, so none of these is whole.
  const std::string cases[] = {"abc", filler_header('a'), three.substr(0, three.size() - 1),
                               three.substr(0, three.size() - 30)};
  for (const std::string& old_packet : cases) {
    scratch::Dir dir;
    ZarvState state;
    write_file(dir / "00640001.HUT", old_packet);
    write_file(dir / "00640001.OUT", filler_header('b') + kEnd);
    bool merged = true;
    const output::Written shown =
        output::capture([&] { merged = merge_packets(state, dir / "00640001.HUT", dir / "00640001.OUT"); });
    EXPECT_FALSE(merged) << old_packet.size();
    // Setting the file aside is one failure the run carries on past, counted once.
    EXPECT_EQ(state.failures, 1);
    EXPECT_EQ(shown.out, "\r\n" + dir / "00640001.HUT" + " is no whole packet: set aside as " + dir /
                             "00640001.HUT.aside\r\n");
    // The directory ends up holding only the renamed old file, with its exact bytes, and the new
    // packet untouched.
    EXPECT_EQ(scratch::contents(dir.path),
              (std::map<std::string, std::string>{{"00640001.HUT.aside", old_packet},
                                                  {"00640001.OUT", filler_header('b') + kEnd}}));
  }
}

// Every length from 0 to the whole three-message packet is tried, first as the old packet and then
// as the new one; kept is the list of messages that lie whole within that length.
TEST(MergePackets, EveryCutOfEitherPacketLosesNoWholeMessage) {
  const encode::PacketPieces three = encode::three_message_packet();
  const std::string whole = three.bytes();
  const encode::PacketPieces another = encode::one_message_packet();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    const std::vector<std::string> kept = three.whole_within(length);

    // The old packet cut: set aside whole, the new one as it was; only the whole packet goes in.
    scratch::Dir dir;
    ZarvState state;
    write_file(dir / "00640001.HUT", cut);
    write_file(dir / "00640001.OUT", another.bytes());
    bool merged = false;
    output::Written shown =
        output::capture([&] { merged = merge_packets(state, dir / "00640001.HUT", dir / "00640001.OUT"); });
    // An empty file holds nothing to lose: it is merged as the nothing it holds.
    EXPECT_EQ(merged, length == whole.size() || length == 0) << length;
    if (merged) {
      EXPECT_EQ(shown.out + shown.err, "") << length;
      EXPECT_EQ(read_file(dir / "00640001.OUT"), another.with_appended(kept)) << length;
      EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"00640001.OUT"}) << length;
    } else {
      EXPECT_EQ(read_file(dir / "00640001.OUT"), another.bytes()) << length;
      EXPECT_EQ(read_file(dir / "00640001.HUT.aside"), cut) << length;
      ::unlink((dir / "00640001.HUT.aside").c_str());
    }
    // The count is reset so the second half checks its own single failure.
    state.failures = 0;

    // The new packet cut: the old one's messages follow its whole ones. One too short for a
    // header and an end marker is no packet: the merge fails and keeps both as they were.
    write_file(dir / "00640002.HUT", another.bytes());
    write_file(dir / "00640002.OUT", cut);
    shown = output::capture([&] { merged = merge_packets(state, dir / "00640002.HUT", dir / "00640002.OUT"); });
    // Below a header plus an end marker, the merge fails with EINVAL, which the report shows as
    // "Invalid argument".
    if (length < encode::kPacketHeaderSize + kEnd.size()) {
      EXPECT_FALSE(merged) << length;
      EXPECT_EQ(state.failures, 1) << length;  // a failure the run carries on past
      EXPECT_EQ(shown.err,
                "Can't merge '" + dir / "00640002.HUT" + "' into '" + dir / "00640002.OUT" + "': Invalid argument\n")
          << length;
      EXPECT_EQ(read_file(dir / "00640002.OUT"), cut) << length;
      EXPECT_EQ(read_file(dir / "00640002.HUT"), another.bytes()) << length;
      EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"00640001.OUT", "00640002.HUT", "00640002.OUT"}))
          << length;
    } else {
      EXPECT_TRUE(merged) << length;
      EXPECT_EQ(state.failures, 0) << length;
      EXPECT_EQ(shown.out + shown.err, "") << length;
      // A longer cut of the new packet is expected to keep its header and whole messages, followed
      // by the old packet's message.
      const encode::PacketPieces whole_ones = {three.header, kept};
      EXPECT_EQ(read_file(dir / "00640002.OUT"), whole_ones.with_appended(another.messages)) << length;
      EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"00640001.OUT", "00640002.OUT"})) << length;
    }
  }
}

TEST(MergePackets, FailedWriteKeepsBothPackets) {
  scratch::Dir dir;
  ZarvState state;
  std::string old_packet = filler_header('a') + std::string(100000, 'm') + kEnd;
  std::string new_packet = filler_header('b') + "N1" + kEnd;
  write_file(dir / "00640001.HUT", old_packet);
  write_file(dir / "00640001.OUT", new_packet);
  // Writes past 4096 bytes fail (EFBIG), as a full disk would stop them part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  bool merged = true;
  // The limit is lowered only around the merge and restored at once, so the test's own reads and
  // writes are not limited.
  const output::Written shown = output::capture([&] {
    setrlimit(RLIMIT_FSIZE, &small);
    merged = merge_packets(state, dir / "00640001.HUT", dir / "00640001.OUT");
    setrlimit(RLIMIT_FSIZE, &saved);
  });
  EXPECT_FALSE(merged);
  // After the failed append, both files are expected byte for byte as they were.
  EXPECT_EQ(read_file(dir / "00640001.OUT"), new_packet);
  EXPECT_EQ(read_file(dir / "00640001.HUT"), old_packet);
  EXPECT_EQ(shown.err,
            "Can't merge '" + dir / "00640001.HUT" + "' into '" + dir / "00640001.OUT" + "': File too large\n");
}

TEST(MergeAttachLists, AppendsLinesOrReportsTheCollision) {
  scratch::Dir dir;
  ZarvState state;
  // The s suffix keeps the embedded NUL, which the merge must copy with the rest of the line.
  write_file(dir / "00640001.HLO", "c:\\b.zip\n#x\0y\n"s);
  write_file(dir / "00640001.FLO", "c:\\a.zip\n");
  output::Written shown =
      output::capture([&] { EXPECT_TRUE(merge_attach_lists(state, dir / "00640001.HLO", dir / "00640001.FLO")); });
  EXPECT_EQ(shown.out, "adding " + dir / "00640001.HLO" + " to " + dir / "00640001.FLO" + "\n");
  EXPECT_EQ(read_file(dir / "00640001.FLO"), "c:\\a.zip\nc:\\b.zip\n#x\0y\n"s);
  EXPECT_FALSE(file_exists(dir / "00640001.HLO"));

  // Last lines without a line feed: the two lists' lines never run together, and the merged
  // list ends with a line feed for the next line added.
  write_file(dir / "00640003.HLO", "c:\\b.zip");
  // Neither list ends with a line feed; the merged list gets one between the lines and one at the
  // end.
  write_file(dir / "00640003.FLO", "c:\\a.zip");
  output::capture([&] { EXPECT_TRUE(merge_attach_lists(state, dir / "00640003.HLO", dir / "00640003.FLO")); });
  EXPECT_EQ(read_file(dir / "00640003.FLO"), "c:\\a.zip\nc:\\b.zip\n");

  // A directory under the list's name makes opening the new list fail, so the collision line is
  // shown and the old list stays as it was.
  scratch::make_dir(dir / "00640002.FLO");
  write_file(dir / "00640002.HLO", "c:\\b.zip\n");
  shown = output::capture([&] { EXPECT_FALSE(merge_attach_lists(state, dir / "00640002.HLO", dir / "00640002.FLO")); });
  EXPECT_EQ(shown.out,
            "\rName collision cannot be avoided '" + dir / "00640002.HLO" + "' -=> '" + dir / "00640002.FLO" + "'\n");
  EXPECT_EQ(read_file(dir / "00640002.HLO"), "c:\\b.zip\n");
}

}  // namespace

}  // namespace zarv
