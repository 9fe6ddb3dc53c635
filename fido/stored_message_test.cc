// Stored messages read whole: the header and the text up to its NUL; the mark written back
// alone.
#include "fido/stored_message.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace fido {

// Checks split_stored_message on buffers made from one encoded header, and write_stored_attributes
// against a file on disk. The first test runs a table of buffers and compares the returned flag,
// the text size and the header bytes. The second test splits an encoded message, edits it in
// memory and writes only its attribute word back, then compares the file byte by byte.
TEST(StoredMessage, AMessageReadWholeSplitsAtItsTextsFirstNul) {
  encode::Message m;
  const std::string header = encode::stored_header(m);
  struct Case {
    std::string bytes;
    bool whole;
    std::size_t text_size;
  };
  const Case cases[] = {
      {header.substr(0, kStoredHeaderSize - 1), false, 0},
      {header, true, 0},
      {header + "text", true, 4},
      {header + std::string("text\0more\0", 10), true, 4},
      {header + std::string("\0text", 5), true, 0},
  };
  for (const Case& c : cases) {
    StoredHeader h;
    // Starting at 99 shows that a case expecting zero got it from the call and not from this
    // initial value.
    std::size_t text_size = 99;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(split_stored_message(bytes, c.bytes.size(), &h, &text_size), c.whole) << c.bytes.size();
    // A buffer one byte short of the header only has its result checked.
    if (!c.whole) continue;
    EXPECT_EQ(text_size, c.text_size) << c.bytes.size();
    EXPECT_EQ(std::string(h.raw.begin(), h.raw.end()), header);
  }
}

TEST(StoredMessage, TheMarkIsTheAttributeWordAlone) {
  scratch::Dir dir;
  encode::Message m;
  const std::string file = encode::stored_message(m);
  scratch::write_file(dir / "1.MSG", file);
  StoredHeader h;
  std::size_t text_size = 0;
  ASSERT_TRUE(split_stored_message(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &h, &text_size));
  // A changed field other than the attributes stays as it is on disk.
  h.raw[kSubjectOffset] = 'X';
  set_attributes(h, static_cast<std::uint16_t>(attributes(h) | kAttrSent));
  int fd = open((dir / "1.MSG").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_stored_attributes(fd, h));
  close(fd);
  const std::string after = scratch::read_file(dir / "1.MSG");
  EXPECT_EQ(encode::stored_attributes(after), m.attributes | encode::kSent);
  // The bytes before and after the two-byte attribute word must match the file as first written,
  // so the 'X' put in the subject never reached the disk.
  EXPECT_EQ(after.substr(0, kAttributeOffset), file.substr(0, kAttributeOffset));
  EXPECT_EQ(after.substr(kAttributeOffset + kAttributeWidth), file.substr(kAttributeOffset + kAttributeWidth));
}

}  // namespace fido
