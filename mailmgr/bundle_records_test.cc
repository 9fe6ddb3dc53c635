// Records of mail archives in progress: written whole, read back, refused when not whole.
#include "mailmgr/bundle_records.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace zarv {
namespace {

// The members cover every kind of line at once: one taken member gives a K line, one has a
// negative net and the lowest node number with zone 2, and the target sits at the edges of the
// 16-bit range.
BundleRecord archiving_record() {
  BundleRecord r;
  r.target = fido::NodeAddress{-2, 32767};
  r.flavour = 'H';
  r.members = {BundleMember{"0A141E00.PKT", {100, 1}, 60, true},
               BundleMember{"0A141E01.PKT", {-1, -32768, 2}, 123456, false}};  // from zone 2's outbound
  r.archive = "fe660004.MO1";
  r.before = ArchiveIdentity{true, {2049, 98765, 4321}};
  return r;
}

// Every field that the record text carries is compared; the ASSERT on the member count keeps the
// indexing below in range.
void expect_same(const BundleRecord& a, const BundleRecord& b) {
  EXPECT_EQ(a.archive, b.archive);
  EXPECT_EQ(a.before.exists, b.before.exists);
  EXPECT_EQ(a.before.file.device, b.before.file.device);
  EXPECT_EQ(a.before.file.inode, b.before.file.inode);
  EXPECT_EQ(a.before.file.size, b.before.file.size);
  EXPECT_EQ(a.target.net, b.target.net);
  EXPECT_EQ(a.target.node, b.target.node);
  EXPECT_EQ(a.flavour, b.flavour);
  ASSERT_EQ(a.members.size(), b.members.size());
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    EXPECT_EQ(a.members[i].name, b.members[i].name);
    EXPECT_EQ(a.members[i].node.net, b.members[i].node.net);
    EXPECT_EQ(a.members[i].node.node, b.members[i].node.node);
    EXPECT_EQ(a.members[i].node.zone, b.members[i].node.zone);
    EXPECT_EQ(a.members[i].size, b.members[i].size);
    EXPECT_EQ(a.members[i].taken, b.members[i].taken);
  }
}

// Three stages are covered: setting aside (no A, W or K lines), an archive with none before ("W -
// - 0"), and a full archiving record.
TEST(BundleRecords, WrittenWholeAndReadBackAtEveryStage) {
  scratch::Dir d;
  const std::string holding = d.path + "/";
  BundleRecord setting_aside = archiving_record();
  setting_aside.archive.clear();
  setting_aside.before = ArchiveIdentity{};
  for (BundleMember& m : setting_aside.members) m.taken = false;
  BundleRecord no_archive_before = archiving_record();
  no_archive_before.before = ArchiveIdentity{};
  for (const BundleRecord& r : {setting_aside, no_archive_before, archiving_record()}) {
    std::string path;
    ASSERT_TRUE(write_bundle_record(holding, fido::BundleClock{10, 20, 30, 0}, r, &path));
    // The clock 10:20:30.00 in hex is 0A 14 1E 00, which gives "0A141E00.BND".
    EXPECT_EQ(path, holding + "0A141E00.BND");
    BundleRecord back;
    ASSERT_TRUE(read_bundle_record(path, &back));
    expect_same(r, back);
    // Written again over itself, then a second record beside it takes the next hundredth.
    ASSERT_TRUE(write_bundle_record(holding, fido::BundleClock{10, 20, 30, 0}, r, &path));
    std::string second;
    ASSERT_TRUE(write_bundle_record(holding, fido::BundleClock{10, 20, 30, 0}, r, &second));
    // The first name is taken, so the hundredths are bumped from 00 to 01.
    EXPECT_EQ(second, holding + "0A141E01.BND");
    // Only the two records are left, so no temporary name outlives either write.
    EXPECT_EQ(scratch::list_dir(d.path), (std::vector<std::string>{"0A141E00.BND", "0A141E01.BND"}));
    // Both are removed so that the next stage finds the clock's first name free again.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(unlink(second.c_str()), 0);
  }
}

TEST(BundleRecords, ARecordCutShortOrChangedIsNotRead) {
  scratch::Dir d;
  std::string path;
  ASSERT_TRUE(write_bundle_record(d.path + "/", fido::BundleClock{}, archiving_record(), &path));
  const std::string whole = scratch::read_file(path);
  BundleRecord back;
  // Every strict prefix fails: the empty file fails as a read of zero bytes, and all others lack
  // the final "E\n".
  for (std::size_t n = 0; n < whole.size(); ++n) {
    scratch::write_file(path, whole.substr(0, n));
    EXPECT_FALSE(read_bundle_record(path, &back)) << n;
  }
  // Each text ends with "E\n", so only the fault named beside it can refuse it.
  const std::string bad[] = {
      "T 100 1 H\nM 0A141E00.PKT 100 1 60\nA x.MO1\nE\n",     // an archive without what it was
      "T 100 1 H\nM 0A141E00.PKT 100 1 60\nW - - 0\nE\n",     // what it was without the archive
      "T 100 1 HH\nM 0A141E00.PKT 100 1 60\nE\n",             // a flavour of two letters
      "T 100 99999 H\nM 0A141E00.PKT 100 1 60\nE\n",          // a node number out of range
      "T 100 1 H\nM 00640001.OUT 100 1 60\nE\n",              // no bundle packet name
      "T 100 1 H\nM 0A141E00.PKT 100 1 sixty\nE\n",           // no size
      "T 100 1 H\nM 0A141E00.PKT 100 1 60 0\nE\n",           // a zone 0
      "T 100 1 H\nM 0A141E00.PKT 100 1 60 2 3\nE\n",         // more than a zone
      "T 100 1 H\nX what\nE\n",                                // a line of no kind
      "T 100 1 H\nA ../x.MO1\nW - - 0\nE\n",                  // an archive outside the holding area
      "T 100 1 H\nM 0A141E00.PKT 100 1 60\nK 0A141E01.PKT\nE\n",  // held, but named nowhere
  };
  for (const std::string& text : bad) {
    scratch::write_file(path, text);
    EXPECT_FALSE(read_bundle_record(path, &back)) << text;
  }
  // Members are optional: a target and an end line alone make a record.
  scratch::write_file(path, "T 100 1 H\nE\n");
  EXPECT_TRUE(read_bundle_record(path, &back));
  EXPECT_TRUE(back.members.empty());
}

TEST(BundleRecords, AnArchiveIsReplacedWhenItIsAnotherFile) {
  const ArchiveIdentity none;
  const ArchiveIdentity was{true, {1, 10, 100}};
  EXPECT_FALSE(archive_replaced(none, none));
  EXPECT_TRUE(archive_replaced(none, was));
  // Same device and inode, so the file is the same one, only truncated to size 0.
  EXPECT_FALSE(archive_replaced(was, ArchiveIdentity{true, {1, 10, 0}}));  // truncated by the mailer
  EXPECT_TRUE(archive_replaced(was, ArchiveIdentity{true, {1, 11, 100}}));
  EXPECT_TRUE(archive_replaced(was, ArchiveIdentity{true, {2, 10, 100}}));
  // An archive that has gone since is not counted as replaced.
  EXPECT_FALSE(archive_replaced(was, none));
}

}  // namespace
}  // namespace zarv
