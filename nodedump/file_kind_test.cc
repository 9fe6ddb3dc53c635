// What a file is: its content first, its name second.
#include "nodedump/file_kind.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/encoders.h"

namespace nodedump {

TEST(FileKind, ContentFirstThenName) {
  const std::string packet = encode::three_message_packet().bytes();
  // One node record shared by the record-file and index-file cases; both record_file variants
  // built from it must come out as nodelist_sys.
  const std::vector<encode::NodeRecord> nodes = {{1, 100, 0, 9600, "N", "P", "C", 0, 0}};
  // Used only under the name "x", so the mail_archive kind in that case can come from these bytes
  // alone.
  const std::string arc = std::string("\x1a\x02", 2) + "A.PKT" + std::string(40, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    FileKind kind;
  };
  const Case cases[] = {
      {"anything.dat", packet, FileKind::packet},
      {"00640001.OUT", packet, FileKind::packet},
      {"00640001.OUT", packet.substr(0, 30), FileKind::packet},  // too short to tell: the name
      {"00640001.NOT", "", FileKind::packet},
      {"x.msg", encode::packed_message(encode::message_with_text("t")), FileKind::packed_message},
      {"12.MSG", encode::stored_message(encode::Message{}), FileKind::stored_message},
      {"notes", encode::stored_message(encode::Message{}), FileKind::stored_message},
      {"12.MSG", "short", FileKind::stored_message},
      {"x", encode::record_file(5, nodes), FileKind::nodelist_sys},
      {"x", encode::record_file(6, nodes), FileKind::nodelist_sys},
      {"x", encode::index_file(5, nodes), FileKind::nodelist_idx},
      {"NODELIST.IDX", "", FileKind::nodelist_idx},
      {"x", encode::user_record("A B", "C"), FileKind::user_file},
      {"USER.BBS", "", FileKind::user_file},
      {"x", encode::parameter_file({{100, 5}}), FileKind::parameter_file},
      {"NODE.PRM", encode::parameter_file({}), FileKind::parameter_file},  // no own address: the name
      {"00640001.FLO", "files\n", FileKind::attach_list},
      {"00640001.NFO", "files\n", FileKind::attach_list},
      {"00640001.REQ", "FILES\r\n", FileKind::request_list},
      {"x", arc, FileKind::mail_archive},
      {"00000004.MO1", "", FileKind::mail_archive},
      {"00640001.bsy", "123\n", FileKind::busy_flag},
      {"notes.txt", "text\n", FileKind::unknown},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    // file_kind gets at most kHeadSize bytes of head plus the whole size as a separate argument,
    // as a reader of a real file passes them; shorter cases pass all their bytes.
    const std::size_t head = std::min(c.bytes.size(), kHeadSize);
    // Streaming the name makes a failing case say which one it is.
    EXPECT_EQ(file_kind(c.name, bytes, head, static_cast<std::int64_t>(c.bytes.size())), c.kind) << c.name;
  }
}

// One rule tells a directory's kind by the names in it, the first that holds.
TEST(FileKind, OneRuleTellsADirectorysKind) {
  struct Case {
    std::vector<std::string> names;
    DirectoryKind kind;
  };
  // The empty list gives holding_area, so that kind is what remains when no other rule holds. A
  // busy flag beside a packet also keeps a directory a holding area, and so does NODELIST.ZIP
  // alone.
  const Case cases[] = {
      {{}, DirectoryKind::holding_area},
      {{"00640001.OUT", "00640001.FLO", "00000004.MO1"}, DirectoryKind::holding_area},
      {{"00000004.MO1"}, DirectoryKind::holding_area},  // an archive the mailer sent and truncated
      {{"00640001.OUT", "1A2B3C4D.PKT"}, DirectoryKind::holding_area},  // a stray bundle packet
      {{"1.MSG", "00640001.OUT", "NODELIST.SYS"}, DirectoryKind::message_path},
      {{"LASTREAD", "12.msg"}, DirectoryKind::message_path},
      {{"0.MSG", "x.MSG"}, DirectoryKind::holding_area},  // no message numbers
      {{"NODELIST.BBS"}, DirectoryKind::nodelist_directory},
      {{"nodelist.sys", "nodelist.idx"}, DirectoryKind::nodelist_directory},
      {{"NODELIST.347", "NODEDIFF.354"}, DirectoryKind::nodelist_directory},
      {{"NODELIST.ZIP"}, DirectoryKind::holding_area},
      {{"6a2b0001.pkt"}, DirectoryKind::inbound},
      {{"0000fff6.we0", "0000fff6.sa1"}, DirectoryKind::inbound},
      {{"12345678.dt", "12345678.hr"}, DirectoryKind::inbound},
      {{"6a2b0001.pkt", "00640001.bsy"}, DirectoryKind::holding_area},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The names are joined only to label a failing case.
    for (const std::string& name : c.names) shown += name + " ";
    EXPECT_EQ(directory_kind(c.names), c.kind) << shown;
  }
}

}  // namespace nodedump
