// Zarv on a full disk: a packed message that cannot be written whole leaves its stored
// message untouched and the packet as it was, ending in its end marker.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

constexpr std::size_t kPage = 4096;

Message to_200_2(std::string text) {
  Message m;
  m.dest = {200, 2};
  m.text = std::move(text);
  return m;
}

// The node's holding area on a small file system of its own, unmounted at the end.
struct SmallDisk {
  std::string path;
  bool mounted = false;
  SmallDisk(const Node& n, const char* size) : path(n.dir / "out") {
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
    if (mounted) chmod(path.c_str(), 0777);
  }
  ~SmallDisk() {
    if (mounted) umount(path.c_str());
  }
  // Takes every free block.
  void fill() const {
    if (std::FILE* f = std::fopen((path + "/filler").c_str(), "wb")) {
      std::string block(kPage, 'x');
      while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
  }
};

}  // namespace

TEST(ZarvFullDisk, AMessageThatDoesNotFitStaysAndTheRestIsPacked) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  Node n;
  SmallDisk disk(n, "size=32k");
  ASSERT_TRUE(disk.mounted) << std::strerror(errno);
  const Message small1 = to_200_2("first"), big = to_200_2(std::string(64 * 1024, 'b')),
                small3 = to_200_2("third");
  n.message(1, small1);
  n.message(2, big);
  n.message(3, small3);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 2);  // carried on past the message that did not fit
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2   " + num(2) + num(3) + "\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "\n\rError writing message text: No space left on device\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(small1) + encode::packed_message(small3) + kEnd);
  EXPECT_EQ(n.msg(2), encode::stored_message(big));
  EXPECT_EQ(encode::stored_attributes(n.msg(1)), encode::kSent);
  EXPECT_EQ(encode::stored_attributes(n.msg(3)), encode::kSent);
}

TEST(ZarvFullDisk, NoRoomForTheFixedPartNorForAnAttachList) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  Node n;
  SmallDisk disk(n, "size=16k");
  ASSERT_TRUE(disk.mounted) << std::strerror(errno);
  // A packet that ends exactly at the end of its block, on a disk with no block free.
  Message old = to_200_2("");
  const std::size_t fixed_and_texts = encode::packed_message(old).size();
  old.text = std::string(kPage - encode::kPacketHeaderSize - kEnd.size() - fixed_and_texts, 'o');
  const std::string packet = encode::packet(encode::filler_header('\x11'), {encode::packed_message(old)});
  ASSERT_EQ(packet.size(), kPage);
  scratch::write_file(n.dir / "out/00c80002.OUT", packet);
  disk.fill();

  const Message m = to_200_2("new");
  Message attach = to_200_2("attached");
  attach.attributes = encode::kFileAttached | encode::kLocal;
  attach.subject = "node.prm";
  attach.dest = {300, 3};
  n.message(1, m);
  n.message(2, attach);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(2) + " ... To:  300/3   \r\nCan't create OUT file\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "Out/012c0003.OUT: No space left on device\n");
  EXPECT_FALSE(scratch::file_exists(n.dir / "out/012c0003.OUT"));
  EXPECT_EQ(n.msg(2), encode::stored_message(attach));

  // With the other node's packet there already, it cannot be continued either: a packet is
  // continued in a copy, which takes its place only once the copy is whole.
  unlink((disk.path + "/filler").c_str());
  scratch::write_file(n.dir / "out/012c0003.OUT", encode::packet(encode::filler_header('\x22')));
  disk.fill();
  r = n.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(2) + " ... To:  300/3   \r\nCan't create OUT file\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "Out/012c0003.OUT: No space left on device\n");
  EXPECT_EQ(n.out("00c80002.OUT"), packet);
  EXPECT_FALSE(scratch::file_exists(n.dir / "out/012c0003.FLO"));
  EXPECT_EQ(n.out("012c0003.OUT"), encode::packet(encode::filler_header('\x22')));
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.OUT", "012c0003.OUT", "filler"}));
  EXPECT_EQ(n.msg(1), encode::stored_message(m));
  EXPECT_EQ(n.msg(2), encode::stored_message(attach));
}

namespace {

// An ARC archive of one stored member (its check sum left zero, which listing does not read).
std::string arc_archive(const std::string& name, const std::string& bytes) {
  std::string header = "\x1a\x02" + name;
  header.resize(2 + 13, '\0');
  const auto u32 = [](std::size_t v) {
    std::string le;
    for (int i = 0; i < 4; ++i) le += static_cast<char>((v >> (8 * i)) & 0xff);
    return le;
  };
  header += u32(bytes.size()) + std::string(6, '\0') + u32(bytes.size());
  return header + bytes + std::string("\x1a\x00", 2);
}

}  // namespace

TEST(ZarvFullDisk, AnArchiveWithoutRoomLeavesTheArchiveAndThePacketAsTheyWere) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  Node n;
  SmallDisk disk(n, "size=64k");
  ASSERT_TRUE(disk.mounted) << std::strerror(errno);
  // Own address 100/1, target 100/2: the archive is 0000ffff.MO1. Its copy does not fit.
  std::string noise;
  for (std::size_t i = 0; i < 40 * 1024; ++i) noise += static_cast<char>((i * 7919 + i / 13) & 0xff);
  const std::string archive = arc_archive("OLD.PKT", noise);
  scratch::write_file(n.dir / "out/0000ffff.MO1", archive);
  const std::string packet = encode::packet(encode::filler_header('\x33'), {encode::packed_message(to_200_2("x"))});
  scratch::write_file(n.dir / "out/00640002.OUT", packet);
  scratch::write_file(n.dir / "route.ctl", "hold 100/2\n");
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  options.path_prefix = {NIMB_BIN_DIR};
  e2e::RunResult r = e2e::run("Zarv", {"-inode.prm", "-mnet", "-hout", "-croute.ctl"}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(zarv_e2e::errors(r), "Can't copy out/0000ffff.MO1: No space left on device\n");
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"0000ffff.MO1", "00640002.OUT"}));
  EXPECT_EQ(n.out("0000ffff.MO1"), archive);
  EXPECT_EQ(n.out("00640002.OUT"), packet);
}
