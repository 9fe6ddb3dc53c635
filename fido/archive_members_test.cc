// Mail archives: kinds told from first bytes, ARC headers walked, other kinds through
// libarchive, members read whole or refused past a limit.
#include "fido/archive_members.h"

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.h"
#include "tests/support/scratch.h"

namespace {

using fido::ArchiveKind;
using fido::ArchiveRead;

// Copies every byte the string's length covers, including embedded NULs.
std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// An ARC archive made by the arc program from the files given (name, bytes).
std::string make_arc(const scratch::Dir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  // Writes each file into the scratch directory and runs arc there with relative names, so member
  // names are exactly as given. arc's output goes to a log file. A failed run is reported, but the
  // path is still returned, so the listing that follows fails visibly.
  proc::ChildRun run;
  run.args = {"arc", "a", "T.ARC"};
  run.directory = dir.path;
  run.output_path = dir / "arc.log";
  for (const auto& [name, bytes] : files) {
    scratch::write_file(dir / name, bytes);
    run.args.push_back(name);
  }
  proc::ChildResult result = proc::run_child(run);
  EXPECT_TRUE(result.exited && result.status == 0) << "arc is needed (apt-get install arc)";
  return dir / "T.ARC";
}

// Each entry is a regular file whose size is set before its data is written. No return code is
// checked; a bad archive shows up when it is listed.
std::string make_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, bytes] : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return path;
}

// Deterministic, so a member read back can be compared byte for byte with what went in; different
// seeds give different contents.
std::string some_bytes(size_t n, unsigned seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131 + seed * 7 + (i >> 5)) & 0xFF));
  return s;
}

TEST(ArchiveKind, ToldByFirstBytes) {
  // Cases that contain NUL bytes are built with an explicit length, because a string built from
  // the literal alone would stop at the first NUL.
  const struct {
    std::string bytes;
    ArchiveKind kind;
  } cases[] = {
      {std::string("\x1A\x08" "0001000A.PKT\0", 15), ArchiveKind::arc},
      {std::string("\x1A\x00", 2), ArchiveKind::arc},  // empty archive
      {std::string("\x1A\x02", 2), ArchiveKind::arc},  // too short to tell more
      // A packet from node 538 starts 1A 02 too; its next bytes are no name.
      {std::string("\x1A\x02\x01\x00\xEA\x07\x00\x00", 8), ArchiveKind::none},
      {std::string("\x1A\x50" "NAME\0", 7), ArchiveKind::none},  // no such method
      {"PK\x03\x04rest", ArchiveKind::zip},
      {"PK\x05\x06", ArchiveKind::zip},
      {std::string("\x20\x00-lh5-rest", 11), ArchiveKind::lzh},
      {"Rar!\x1A\x07\x00", ArchiveKind::rar},
      {"\x60\xEA\x10\x00", ArchiveKind::arj},
      {"AREA:X\r\n", ArchiveKind::none},
      {"", ArchiveKind::none},
  };
  // The case's bytes are printed on failure to show which case it was.
  for (const auto& c : cases) {
    auto b = bytes_of(c.bytes);
    EXPECT_EQ(fido::archive_kind_of(b.data(), b.size()), c.kind) << c.bytes;
  }
}

// Members are listed in the order given to arc, and the first member's header starts at offset 0.
TEST(ArchiveMembers, ArcMadeByTheArchiverIsListedAndReadBack) {
  scratch::Dir dir;
  std::string big = some_bytes(5000, 1);
  std::string path = make_arc(dir, {{"00010002.PKT", big}, {"EMPTY.PKT", ""}, {"SMALL.PKT", "ab\r\n"}});
  fido::ArchiveListing listing = fido::list_archive_members(path);
  ASSERT_EQ(listing.result, ArchiveRead::ok) << listing.detail;
  EXPECT_EQ(listing.kind, ArchiveKind::arc);
  ASSERT_EQ(listing.members.size(), 3u);
  EXPECT_EQ(listing.members[0].name, "00010002.PKT");
  EXPECT_EQ(listing.members[0].size, 5000u);
  EXPECT_EQ(listing.members[0].offset, 0u);

  std::vector<unsigned char> got;
  std::string detail;
  // The lower-case name still finds the member, because ARC names are matched without regard to
  // case.
  EXPECT_EQ(fido::read_archive_member(path, "00010002.pkt", 10000, got, detail), ArchiveRead::ok) << detail;
  EXPECT_EQ(std::string(got.begin(), got.end()), big);
  EXPECT_EQ(fido::read_archive_member(path, "EMPTY.PKT", 10, got, detail), ArchiveRead::ok) << detail;
  EXPECT_TRUE(got.empty());
  // 4999 is one under the listed size of 5000, so the refusal comes from the listing before arc
  // runs, and `got` is left empty.
  EXPECT_EQ(fido::read_archive_member(path, "00010002.PKT", 4999, got, detail), ArchiveRead::too_large);
  EXPECT_TRUE(got.empty());
  // A name not in the archive gives archiver_failed, not not_archive.
  EXPECT_EQ(fido::read_archive_member(path, "NONE.PKT", 10, got, detail), ArchiveRead::archiver_failed);
}

TEST(ArchiveMembers, EveryCutOfAnArcIsDamagedAndNeverReadPastItsEnd) {
  scratch::Dir dir;
  std::string path = make_arc(dir, {{"A.PKT", some_bytes(300, 2)}, {"B.PKT", some_bytes(200, 3)}});
  std::string whole = scratch::read_file(path);
  // Each prefix ends inside a header, inside packed bytes, or just before the end marker's second
  // byte. Each of these is damaged.
  for (size_t cut = 2; cut < whole.size(); ++cut) {  // the last two bytes: the end marker
    scratch::write_file(dir / "CUT.ARC", whole.substr(0, cut));
    fido::ArchiveListing listing = fido::list_archive_members(dir / "CUT.ARC");
    EXPECT_EQ(listing.result, ArchiveRead::damaged) << "cut at " << cut;
    // Until the cut reaches the end marker, only the first member can be complete; the last cuts
    // may hold both.
    EXPECT_LE(listing.members.size(), cut < whole.size() - 2 ? 1u : 2u);
    EXPECT_FALSE(listing.detail.empty());
  }
  // Bytes after the end marker are never read, so the archive still lists as ok.
  scratch::write_file(dir / "MORE.ARC", whole + "trailing bytes after the end marker");
  EXPECT_EQ(fido::list_archive_members(dir / "MORE.ARC").result, ArchiveRead::ok);
}

TEST(ArchiveMembers, ZipThroughTheLibrary) {
  scratch::Dir dir;
  // 70000 bytes is larger than the 65536-byte buffer, so the member is gathered over more than one
  // read.
  std::string text = some_bytes(70000, 4);
  std::string path = make_zip(dir / "mail.zip", {{"0001000A.PKT", text}, {"B.PKT", "x"}});
  fido::ArchiveListing listing = fido::list_archive_members(path);
  ASSERT_EQ(listing.result, ArchiveRead::ok) << listing.detail;
  EXPECT_EQ(listing.kind, ArchiveKind::zip);
  ASSERT_EQ(listing.members.size(), 2u);
  EXPECT_EQ(listing.members[0].name, "0001000A.PKT");
  EXPECT_EQ(listing.members[0].size, 70000u);

  std::vector<unsigned char> got;
  std::string detail;
  // A limit equal to the size passes; one byte less gives too_large.
  EXPECT_EQ(fido::read_archive_member(path, "0001000A.PKT", 70000, got, detail), ArchiveRead::ok) << detail;
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
  EXPECT_EQ(fido::read_archive_member(path, "0001000A.PKT", 69999, got, detail), ArchiveRead::too_large);
  EXPECT_TRUE(got.empty());

  std::string whole = scratch::read_file(path);
  // Half a zip fails partway through libarchive's walk, which is reported as damaged.
  scratch::write_file(dir / "cut.zip", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(fido::list_archive_members(dir / "cut.zip").result, ArchiveRead::damaged);
}

TEST(ArchiveMembers, FilesThatAreNoArchive) {
  scratch::Dir dir;
  scratch::write_file(dir / "text", "not an archive\n");
  EXPECT_EQ(fido::list_archive_members(dir / "text").result, ArchiveRead::not_archive);
  // A missing file fails at open, before any kind is told.
  EXPECT_EQ(fido::list_archive_members(dir / "missing").result, ArchiveRead::cannot_open);
  // These bytes are recognised as ARJ, but with no reader for ARJ the result is archiver_failed
  // rather than not_archive.
  scratch::write_file(dir / "x.arj", "\x60\xEA\x10\x00");
  EXPECT_EQ(fido::list_archive_members(dir / "x.arj").result, ArchiveRead::archiver_failed);
}

}  // namespace
