// Reading and writing descriptors whole: a gathered write across many parts and past a short
// count, a file read with one call, and closing descriptors by ranges.
#include "common/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

// Parts of lengths 0 to 6 in turn, each of its own letter, and what they make one after the other.
struct Parts {
  std::vector<std::string> texts;
  std::vector<struct iovec> parts;
  std::string whole;
  explicit Parts(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) texts.emplace_back(k % 7, static_cast<char>('a' + k % 26));
    for (std::string& text : texts) {
      parts.push_back({text.data(), text.size()});
      whole += text;
    }
  }
};

}  // namespace

TEST(FileIo, AGatheredWriteTakesMorePartsThanOneCallDoes) {
  scratch::Dir dir;
  const std::string path = dir / "f";
  scratch::write_file(path, "0123456789");
  const Parts p(3 * IOV_MAX + 5);
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(io::write_gathered_at(fd, p.parts.data(), p.parts.size(), 4));
  close(fd);
  EXPECT_EQ(scratch::read_file(path), "0123" + p.whole);
}

TEST(FileIo, AGatheredWriteCutShortInsideAPartGoesOnThenFails) {
  // A file size limit cuts the first call short inside a part; the call for the rest fails.
  scratch::Dir dir;
  const std::string path = dir / "f";
  const Parts p(100);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limited = old;
  limited.rlim_cur = 101;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool written = io::write_gathered_at(fd, p.parts.data(), p.parts.size(), 0);
  const int error = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  close(fd);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(scratch::read_file(path), p.whole.substr(0, 101));
}

TEST(FileIo, AFileIsReadWithOneCallUpToTheCapacity) {
  scratch::Dir dir;
  scratch::write_file(dir / "f", "twelve bytes");
  int fd = open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[32] = {};
  EXPECT_EQ(io::read_start(fd, buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer, 12), "twelve bytes");
  EXPECT_EQ(io::read_start(fd, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "twelve");
  close(fd);
}

TEST(FileIo, ClosingDescriptorsLeavesTheOthersOpen) {
  // Descriptors in runs and alone, given out of order, around one that is not in the list.
  std::vector<int> opened;
  for (int k = 0; k < 9; ++k) opened.push_back(open("/dev/null", O_RDONLY));
  for (int fd : opened) ASSERT_GE(fd, 0);
  const int kept = opened[5];
  std::vector<int> closing = {opened[8], opened[0], opened[2], opened[1], opened[6], opened[4], opened[3]};
  io::close_descriptors(closing);
  EXPECT_TRUE(closing.empty());
  for (int k = 0; k < 9; ++k) {
    const bool open_now = fcntl(opened[k], F_GETFD) != -1;
    EXPECT_EQ(open_now, opened[k] == kept || k == 7) << "descriptor " << opened[k];
  }
  close(kept);
  close(opened[7]);
}
