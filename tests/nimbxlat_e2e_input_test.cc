// NIMBxlat's inputs and outputs: the command line and the control file, the forms a list
// comes in, archives (ZIP through libarchive, ARC through arc), inputs that are refused or
// passed over, and outputs that cannot be written.
#include <archive.h>
#include <archive_entry.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/arc_support.h"
#include "tests/nimbxlat_e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using nimbxlat_e2e::control;
using nimbxlat_e2e::count_of;
using nimbxlat_e2e::data;
using nimbxlat_e2e::xlat;

namespace {

// The start of the usage text. CommandLine expects it right after each usage error on stderr, and
// at the very start of the --help output on stdout.
const std::string kUsageStart = "Usage: NIMBxlat [-cCONTROL] [-oDIR] [-k] [-a] [-lLOG] INPUT...\n";
// The header carries no CRC here. The lists built from it through encode::raw_nodelist are still
// expected to come out verified (", CRC verified" in TheFormsAListComesIn), and a second list with
// the same day 061 is built from it in InputsThatAreNoListsOrCannotBeRead.
const std::string kHeader = ";A Small Nodelist for Friday, March 1, 2024 -- Day number 061";

// One zone, one host and one node. Translated, they give the three NODELIST.BBS lines that
// TheFormsAListComesIn pins down; the ";S" comment line and the header give none.
const std::vector<std::string> kLines = {
    ";S a small list",
    "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM",
    "Host,240,Net_240,Berlin,H,49-30-2,9600,CM",
    ",1,One,Berlin,S,49-30-3,9600,CM",
};

// Built afresh on each call. Tests compare outputs to it byte for byte, and take its text up to
// the first CR as the header line with its CRC.
std::string small_list() { return encode::raw_nodelist(kHeader, kLines); }

// A ZIP archive of the members given (name, bytes), written with libarchive.
void make_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  // The member list may be empty, and the 'no member' case relies on that to get an archive of 0
  // members. Each entry's size is set before its header is written, and the member's bytes follow
  // that header.
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, bytes] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  // Closing finishes the archive before the handle is freed. Tests read or run on the file only
  // after this returns.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace

// Every usage error gives status 1 and an empty stdout. Its own message comes first on stderr, and
// the usage text follows straight after it.
TEST(NimbxlatInput, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // before the usage text, which follows every usage error
  };
  // "-kk" is refused, so only options that take a value have it glued on. "-c" followed by an
  // input does not take that input as its file name. "-O" is the upper-case -o, last on the line
  // with nothing after it.
  const Case cases[] = {
      {{}, 1, "NIMBxlat: no input given\n"},
      {{"-x", "NODELIST.061"}, 1, "NIMBxlat: unknown option -x\n"},
      {{"-kk", "NODELIST.061"}, 1, "NIMBxlat: unknown option -kk\n"},
      {{"-", "NODELIST.061"}, 1, "NIMBxlat: unknown option -\n"},
      {{"-c", "NODELIST.061"}, 1, "NIMBxlat: option -c needs a file name\n"},
      {{"NODELIST.061", "-O"}, 1, "NIMBxlat: option -O needs a directory\n"},
  };
  // One directory for every case, and it has no NIMBXLAT.CTL yet. The errors are expected anyway,
  // so the command line is judged before any control file is looked for.
  scratch::Dir dir;
  for (const Case& c : cases) {
    e2e::RunResult r = xlat(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.substr(c.err.size(), kUsageStart.size()), kUsageStart);
  }
  // Unlike a usage error, --help prints on stdout and exits 0.
  e2e::RunResult r = xlat(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with(kUsageStart));
  EXPECT_NE(r.out.find("Exit status: 0 done; 1 usage or control-file error;"), std::string::npos);
  EXPECT_EQ(r.err, "");
  // Options in either letter case, the value glued on, in any place among the inputs.
  scratch::write_file(dir / "NODELIST.061", small_list());
  scratch::write_file(dir / "my.ctl", "address 2:240/1\n");
  scratch::make_dir(dir / "out");
  // The inputs come before the options here. -C takes my.ctl in place of NIMBXLAT.CTL, -oout sends
  // the outputs into out, and -K is the upper-case -k.
  r = xlat(dir, {"NODELIST.061", "-Cmy.ctl", "-oout", "-K"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(scratch::file_exists(dir / "out/NODELIST.BBS"));
  // Without -c, the default NIMBXLAT.CTL is looked for in the run's directory; my.ctl does not
  // stand in for it. The missing file gives status 1 with the system's error text.
  r = xlat(dir, {"NODELIST.061"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "NIMBxlat: NIMBXLAT.CTL: cannot be read: No such file or directory\n");
}

// A control-file error gives status 1 and names the file. When the fault is on one line, it also
// gives that line's number, counting blank and comment lines. A missing address line is found only
// at the end, so that message has no number.
TEST(NimbxlatInput, ControlFileErrorsNameFileLineAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string err;
  };
  const std::string a = "address 2:240/1\n";
  const Case cases[] = {
      {"; nothing but a comment\n", "NIMBXLAT.CTL: expected an address line (address ZONE:NET/NODE)"},
      {"address 240/1\n", "NIMBXLAT.CTL:1: expected an address ZONE:NET/NODE, found '240/1'"},
      {"address 2:240/1.5\n", "NIMBXLAT.CTL:1: expected an address ZONE:NET/NODE, found '2:240/1.5'"},
      {"address\n", "NIMBXLAT.CTL:1: expected an address ZONE:NET/NODE, found nothing"},
      {a + "\n; own zone\naddress 2:240/2\n",
       "NIMBXLAT.CTL:4: expected one address line (the first is on line 1), found 'address'"},
      {a + "keep country 2\n", "NIMBXLAT.CTL:2: expected zone, region or net, found 'country'"},
      {a + "keep zone 2:1\n", "NIMBXLAT.CTL:2: expected a zone number from 1 to 32767, found '2:1'"},
      {a + "keep net 2:x\n", "NIMBXLAT.CTL:2: expected a number from 1 to 32767, or ZONE:NUMBER, found '2:x'"},
      {a + "dial 1-214- x\n", "NIMBXLAT.CTL:2: expected a number from 0 to 32767, found 'x'"},
      {a + "dial 1-214-\n",
       "NIMBXLAT.CTL:2: expected a phone prefix (or default), a cost and a replacement, found nothing"},
      {a + "dial 1-2a 0\n", "NIMBXLAT.CTL:2: expected a phone prefix of digits and dashes, or default, found '1-2a'"},
      {a + "dial 1- 0 1 2\n", "NIMBXLAT.CTL:2: expected the end of the line, found '2'"},
      {a + "dial 1- 0 x1\n", "NIMBXLAT.CTL:2: expected a replacement of digits and dashes, found 'x1'"},
      {a + "dial 1- 30 1-\ndial 1-214- 0\n",
       "NIMBXLAT.CTL:3: expected a prefix that no earlier rule takes (the rule for 1- comes first and takes every "
       "phone this one would), found '1-214-'"},
      {a + "dial default 0\ndial default 1\n",
       "NIMBXLAT.CTL:3: expected one default rule (the first is on line 2), found 'default'"},
      {a + "baud 33600 40000\n", "NIMBXLAT.CTL:2: expected a number from 0 to 32767, found '40000'"},
      {a + "baud 33600 9600\nbaud 33600 2400\n", "NIMBXLAT.CTL:3: expected a listed speed not mapped before, found '33600'"},
      {a + "hold maybe\n", "NIMBXLAT.CTL:2: expected unpublished, keep or drop, found 'maybe'"},
      {a + "unpublished-cost 5 6\n", "NIMBXLAT.CTL:2: expected the end of the line, found '6'"},
      {a + "colour blue\n",
       "NIMBXLAT.CTL:2: expected address, keep, dial, unpublished-cost, baud, hold, down or ip-only, found 'colour'"},
  };
  // A fresh directory per case, so the only control file read is that case's text.
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NIMBXLAT.CTL", c.text);
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});  // not read: the control file comes first
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.err, "NIMBxlat: " + c.err + "\n") << c.text;
    EXPECT_EQ(r.out, "");
  }
}

// Every form must give the same NODELIST.BBS as the standard one, and the CRC must still verify,
// though the bytes differ. The one exception, bytes after the Ctrl-Z, only adds a warning and
// still exits 0.
TEST(NimbxlatInput, TheFormsAListComesIn) {
  const std::string standard = small_list();
  std::string lf, crcrlf;
  // lf drops every CR; crcrlf doubles each CR, so "\r\n" becomes "\r\r\n". Both keep the final
  // Ctrl-Z.
  for (char ch : standard) {
    if (ch != '\r') lf += ch;
    crcrlf += ch == '\r' ? std::string("\r\r") : std::string(1, ch);
  }
  struct Case {
    std::string what;
    std::string bytes;
    std::string err;
  };
  // The standard list ends "\r\n\x1A", so dropping 3 bytes removes the last line end and the
  // Ctrl-Z. lf ends "\n\x1A", so dropping 1 byte removes only the Ctrl-Z.
  const Case cases[] = {
      {"standard", standard, ""},
      {"LF ends and Ctrl-Z", lf, ""},
      {"LF ends, no Ctrl-Z", lf.substr(0, lf.size() - 1), ""},
      {"no Ctrl-Z, no last line end", standard.substr(0, standard.size() - 3), ""},
      {"CR CR LF", crcrlf, ""},
      {"byte-order mark", "\xEF\xBB\xBF" + standard, ""},
      {"bytes after Ctrl-Z", standard + "junk", "NIMBxlat: NODELIST.061: the bytes after its end-of-file mark are not read\n"},
  };
  // Empty until the first case, the standard form, sets it from its own output. Every later form
  // is compared to that, and the literal check after the loop pins it down.
  std::string expected;
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", c.bytes);
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_NE(r.out.find(", CRC verified\n"), std::string::npos) << c.what;
    const std::string bbs = scratch::read_file(dir / "NODELIST.BBS");
    if (expected.empty()) expected = bbs;
    EXPECT_EQ(bbs, expected) << c.what;
  }
  // Each line gives a keyword (COUNTRY, HOST, or none for a node), the number, 0, the speed, the
  // name, the phone and the place, as the list's fields are taken here.
  EXPECT_EQ(expected,
            "COUNTRY 2 0 9600 Zone_2 49-30-1 Europe\r\nHOST 240 0 9600 Net_240 49-30-2 Berlin\r\n"
            "1 0 9600 One 49-30-3 Berlin\r\n");
}

// Each real zipped list must give the same NODELIST.BBS and nodelist.fon as its plain copy. The
// Base line names the archive, with the member read shown in parentheses.
TEST(NimbxlatInput, ZippedAndArcedListsReadLikeThePlainOnes) {
  const std::string dir_in = data("nodediff/tqwnet-2025");
  if (!scratch::file_exists(dir_in + "/tqwnet.z25")) GTEST_SKIP() << "no real zipped lists at " << dir_in;
  for (const auto& [zip, plain] : {std::pair{"tqwnet.z25", "tqwnet.325"}, std::pair{"tqwnet.z02", "tqwnet.002"}}) {
    scratch::Dir a, b;
    control(a, "1337:1/100");
    control(b, "1337:1/100");
    e2e::RunResult zipped = xlat(a, {dir_in + "/" + zip});
    e2e::RunResult unzipped = xlat(b, {dir_in + "/" + plain});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    EXPECT_EQ(scratch::read_file(a / "NODELIST.BBS"), scratch::read_file(b / "NODELIST.BBS"));
    EXPECT_EQ(scratch::read_file(a / "nodelist.fon"), scratch::read_file(b / "nodelist.fon"));
    EXPECT_NE(zipped.out.find("Base: " + dir_in + "/" + zip + " (" + plain + ")\n"), std::string::npos) << zipped.out;
  }

  // A list and a diff in archives of their own, the list in ARC, the diff in ZIP, both
  // named so that only their contents tell what they are.
  scratch::Dir dir;
  // The archiver runs with the scratch directory as its working directory, so WEEK.A holds
  // LIST.TXT under its bare name.
  control(dir, "2:240/1");
  scratch::write_file(dir / "LIST.TXT", small_list());
  e2e::RunOptions in_dir;
  in_dir.cwd = dir.path;
  e2e::RunResult arc = e2e::run(arc_support::arc_program(), {"a", "WEEK.A", "LIST.TXT"}, in_dir);
  ASSERT_EQ(arc.status, 0) << arc.out << arc.err;
  // The list's first line up to its CR: the header with its CRC. A diff must start with this line
  // to apply to the list.
  const std::string first = small_list().substr(0, small_list().find('\r'));
  // The list has 5 lines: header, ";S", Zone, Host and ",1". C4 copies the first four and D1
  // deletes the node, but the header's CRC stays the same.
  make_zip(dir / "WEEK.B", {{"CHANGES.TXT", first + "\r\nC4\r\nD1\r\n"}});
  // The only copy of the list left in the directory is now the one inside WEEK.A.
  ASSERT_EQ(unlink((dir / "LIST.TXT").c_str()), 0);
  e2e::RunResult r = xlat(dir, {"WEEK.B", "WEEK.A"});
  EXPECT_EQ(r.status, 3);  // the diff drops a line but keeps the header: the CRC tells
  // The message names the diff by archive and member. Only the first 58 bytes are compared, since
  // the two CRCs follow.
  EXPECT_EQ(r.err.substr(0, 58), "NIMBxlat: the list made by WEEK.B (CHANGES.TXT): CRC misma");
  // C5 copies all 5 lines unchanged, so the list made is the base itself. It verifies and is
  // written as NODELIST.061, after the day number in its header. The Base line comes before the
  // diff line, though the diff was given first.
  make_zip(dir / "WEEK.B", {{"CHANGES.TXT", first + "\r\nC5\r\n"}});
  r = xlat(dir, {"WEEK.B", "WEEK.A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Base: WEEK.A (LIST.TXT)\nDiff applied: WEEK.B (CHANGES.TXT)\n"), std::string::npos) << r.out;
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.061"), small_list());
}

// An archive named on the command line that cannot be used stops the run with status 2. The same
// archive found while reading a directory that also holds a list is passed over with a warning,
// and the run exits 0.
TEST(NimbxlatInput, ArchivesThatAreRefusedOrPassedOver) {
  const std::string list = small_list();
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> members;
    std::string why;
  };
  // A whole ZIP file made in a directory that is removed at the block's end; its bytes become the
  // member of the nested case.
  std::string inner;
  {
    scratch::Dir tmp;
    make_zip(tmp / "in.zip", {{"NODELIST.061", list}});
    inner = scratch::read_file(tmp / "in.zip");
  }
  const Case cases[] = {
      {"two members", {{"NODELIST.061", list}, {"README", "hello\n"}},
       "the ZIP archive holds 2 members; an archive of one nodelist or nodediff is read"},
      {"no member", {}, "the ZIP archive holds 0 members; an archive of one nodelist or nodediff is read"},
      {"nested", {{"NODELIST.Z61", inner}}, "an archive inside an archive; nested archives are not read"},
      {"no list", {{"README", "hello\n"}},
       "neither a raw nodelist, a nodediff nor an archive of one (its first line is no header line with a day "
       "number)"},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::make_dir(dir / "in");
    make_zip(dir / "in/ARCHIVE.ZIP", c.members);
    // The member is named in parentheses only when the archive holds exactly one, as in the nested
    // and no-list cases. With 0 or 2 members only the archive is named.
    const std::string name = c.what == "nested" || c.what == "no list"
                                 ? "in/ARCHIVE.ZIP (" + c.members[0].first + ")"
                                 : "in/ARCHIVE.ZIP";
    // Named: refused. Found in a directory beside a list: passed over.
    e2e::RunResult r = xlat(dir, {"in/ARCHIVE.ZIP"});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, "NIMBxlat: " + name + ": " + c.why + "\n");
    // Written after the first run, so the second run, given the directory in, finds a usable list
    // beside the archive.
    scratch::write_file(dir / "in/NODELIST.061", list);
    r = xlat(dir, {"in"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "NIMBxlat: passed over: " + name + ": " + c.why + "\n");
  }
  // A damaged archive cannot be read, wherever it is found.
  scratch::Dir dir;
  control(dir, "2:240/1");
  // Only the first half of the archive's bytes is kept. Even found through the directory ".", a
  // damaged archive stops the run with status 2 rather than being passed over, and its path is
  // joined as "./ARCHIVE.ZIP".
  make_zip(dir / "ARCHIVE.ZIP", {{"NODELIST.061", list}});
  const std::string zip = scratch::read_file(dir / "ARCHIVE.ZIP");
  scratch::write_file(dir / "ARCHIVE.ZIP", zip.substr(0, zip.size() / 2));
  e2e::RunResult r = xlat(dir, {"."});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("NIMBxlat: ./ARCHIVE.ZIP: cannot be read: ")) << r.err;
}

// Each of these cases exits with status 2 and writes no nodelist.fon.
TEST(NimbxlatInput, InputsThatAreNoListsOrCannotBeRead) {
  // The same kHeader and day 061 as small_list, but other lines. The error quotes both first
  // lines, so the two count as different lists of one date.
  const std::string other = encode::raw_nodelist(kHeader, {";S republished", "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM"});
  struct Case {
    std::string what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"missing", {}, {"NODELIST.061"}, "NIMBxlat: NODELIST.061: cannot be read: No such file or directory\n"},
      {"not a list",
       {{"NODELIST.BBS", "HOST 240 0 9600 a b c\r\n"}},
       {"NODELIST.BBS"},
       "NIMBxlat: NODELIST.BBS: neither a raw nodelist, a nodediff nor an archive of one (its first line is no header "
       "line with a day number)\n"},
      {"a directory of no list",
       {{"in/README", "hello\n"}},
       {"in"},
       "NIMBxlat: passed over: in/README: neither a raw nodelist, a nodediff nor an archive of one (its first line is "
       "no header line with a day number)\nNIMBxlat: no raw nodelist among the inputs\n"},
      {"only a diff",
       {{"NODEDIFF.068", small_list().substr(0, small_list().find('\n') + 1) + "C5\r\n"}},
       {"NODEDIFF.068"},
       "NIMBxlat: no raw nodelist among the inputs\n"},
      {"two lists of one date",
       {{"NODELIST.061", small_list()}, {"OTHER.061", other}},
       {"NODELIST.061", "OTHER.061"},
       "NIMBxlat: NODELIST.061 and OTHER.061 are two different lists of the same date: '" +
           small_list().substr(0, small_list().find('\r')) + "' and '" + other.substr(0, other.find('\r')) + "'\n"},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "2:240/1");
    for (const auto& [name, bytes] : c.files) {
      // Files under in/ need the directory to exist before they are written.
      if (name.starts_with("in/")) scratch::make_dir(dir / "in");
      scratch::write_file(dir / name, bytes);
    }
    e2e::RunResult r = xlat(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_FALSE(scratch::file_exists(dir / "nodelist.fon")) << c.what;
  }
  // The same list twice (plain and in an archive): one is passed over.
  scratch::Dir dir;
  control(dir, "2:240/1");
  scratch::write_file(dir / "NODELIST.061", small_list());
  make_zip(dir / "NODELIST.Z61", {{"NODELIST.061", small_list()}});
  e2e::RunResult r = xlat(dir, {"NODELIST.Z61", "NODELIST.061"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "NIMBxlat: passed over: NODELIST.061: the same list as NODELIST.Z61 (NODELIST.061)\n");
  // A file the run may not read.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod((dir / "NODELIST.061").c_str(), 0), 0);
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.unprivileged = true;
    ASSERT_EQ(chmod((dir / "NIMBXLAT.CTL").c_str(), 0644), 0);
    r = e2e::run("NIMBxlat", {"NODELIST.061"}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "NIMBxlat: NODELIST.061: cannot be read: Permission denied\n");
  }
}

// Every failed output gives status 5.
TEST(NimbxlatInput, OutputsThatCannotBeWrittenLeaveTheDirectoryAsItWas) {
  {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", small_list());
    // The output directory none does not exist. It is refused before anything is read or printed,
    // so stdout stays empty.
    e2e::RunResult r = xlat(dir, {"-onone", "NODELIST.061"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "NIMBxlat: cannot use the output directory none: No such file or directory\n");
    EXPECT_EQ(r.out, "");
  }
  {
    // nodelist.fon is a directory: nothing is replaced, nothing is left behind.
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", small_list());
    scratch::write_file(dir / "nodelist.bbs", "yesterday's list\r\n");
    scratch::make_dir(dir / "nodelist.fon");
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.err.starts_with("NIMBxlat: cannot write ./nodelist.fon: ")) << r.err;
    EXPECT_EQ(scratch::list_dir(dir.path),
              (std::vector<std::string>{"NIMBXLAT.CTL", "NODELIST.061", "nodelist.bbs", "nodelist.fon"}));
    EXPECT_EQ(scratch::read_file(dir / "nodelist.bbs"), "yesterday's list\r\n");
    // Once it can be: the file of that name in another letter case is replaced, keeping its mode.
    ASSERT_EQ(rmdir((dir / "nodelist.fon").c_str()), 0);
    ASSERT_EQ(chmod((dir / "nodelist.bbs").c_str(), 0640), 0);
    r = xlat(dir, {"NODELIST.061"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scratch::list_dir(dir.path),
              (std::vector<std::string>{"NIMBXLAT.CTL", "NODELIST.061", "nodelist.bbs", "nodelist.fon"}));
    EXPECT_TRUE(scratch::read_file(dir / "nodelist.bbs").starts_with("COUNTRY 2 "));
    struct stat st;
    ASSERT_EQ(stat((dir / "nodelist.bbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
  // chmod does not stop root, and mount needs root. So the rest runs as root, with the program
  // started unprivileged where the file modes matter.
  if (geteuid() != 0) GTEST_SKIP() << "an unwritable directory and a full disk need root";
  {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", small_list());
    // Mode 0555 lets the unprivileged run read ro but not create files in it. The write fails and
    // the old NODELIST.BBS is left alone.
    scratch::make_dir(dir / "ro");
    scratch::write_file(dir / "ro/NODELIST.BBS", "yesterday's list\r\n");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.unprivileged = true;
    e2e::RunResult r = e2e::run("NIMBxlat", {"-oro", "NODELIST.061"}, options);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "NIMBxlat: cannot write ro/NODELIST.BBS: Permission denied\n");
    EXPECT_EQ(scratch::contents(dir / "ro"), (std::map<std::string, std::string>{{"NODELIST.BBS", "yesterday's list\r\n"}}));
  }
  {
    // A disk too small for the outputs: the old files stay, no temporary file is left.
    const std::string world = data("nodediff/fidonet-1996/NODELIST.362");
    if (!scratch::file_exists(world)) GTEST_SKIP() << "no real nodelist at " << world;
    scratch::Dir dir;
    control(dir, "1:124/4115");
    scratch::make_dir(dir / "disk");
    const std::string disk = dir / "disk";
    // A 512 KiB tmpfs. The outputs of the real list are expected not to fit, giving "No space left
    // on device" on the first output.
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    scratch::write_file(disk + "/NODELIST.BBS", "yesterday's list\r\n");
    scratch::write_file(disk + "/nodelist.fon", "yesterday's flags\r\n");
    e2e::RunResult r = xlat(dir, {"-odisk", world});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "NIMBxlat: cannot write disk/NODELIST.BBS: No space left on device\n");
    EXPECT_EQ(scratch::contents(disk), (std::map<std::string, std::string>{{"NODELIST.BBS", "yesterday's list\r\n"},
                                                                         {"nodelist.fon", "yesterday's flags\r\n"}}));
    // The tmpfs is unmounted only after the checks, which read both old files back from it.
    umount(disk.c_str());
  }
}
