// Zarv's start-up end to end: banner, usage, options, settings and the parameter file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

using zarv_e2e::kBanner;
using zarv_e2e::Shown;

namespace {

// The usage Zarv prints after its banner, with CR LF line ends and an extra bare LF after each
// paragraph.
const std::string kUsage =
    "Creates `.OUT' and `.FLO' files for outbound matrix traffic.  For more\r\n"
    "information on how to operate this program, read the directions.  You\r\n"
    "can find them in Zarv.DOC.\r\n\n"
    "USAGE:Zarv -iINFOPATH  -mMESSAGEPATH  -hHOLDINGPATH -pPRESCANPATH\r\n"
    "     -cCONTROLFILE -sCHAR -d -z -n -k -aSETTINGSFILE -lLOGFILE\r\n\n"
    "         Char .......... a single character for this schedule tag\r\n"
    "         InfoPath ...... the Nimb .PRM file to use for network information\r\n"
    "         MessagePath ... the sub-directory containing outbound messages\r\n"
    "         HoldingPath ... the sub-directory for the OUT/FLO files\r\n"
    "         PreScanPath ... the file with routing information to be used\r\n"
    "                         before message scanning takes place\r\n"
    "         ControlFile ... the file with routing information\r\n"
    "         -d tells Zarv NOT to convert dates to the older Fido<tm> format\r\n"
    "         -z tells Zarv to make all 'no-send' packets normal again\r\n"
    "         -n tells Zarv not to forward messages from other nodes\r\n"
    "         SettingsFile .. the node settings file: the own zone, the links' packet passwords\r\n"
    "         LogFile ....... the file each action and failure of the run is added to\r\n\n"
    "EXAMPLE: Zarv -iC:\\Nimb -mD:\\NET -hC:\\Nimb -hC:\\Nimb\\Matrix.Ctl -d -z -n\r\n\n";

// Runs Zarv with dir as its working directory, so relative arguments such as node.prm, net and out
// name entries of the scratch node.
e2e::RunResult zarv_in(const scratch::Dir& dir, const std::vector<std::string>& args) {
  return e2e::run_in(dir.path, "Zarv", args);
}

}  // namespace

TEST(ZarvStartup, NoArgumentsOrABadOptionGiveTheUsage) {
  zarv_e2e::Node s;
  // Failures: no arguments, an unknown letter, a digit, a lone dash, a sign before the letter, a
  // word without a dash, a trailing non-option and an unknown option among valid ones.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-x"},
      {"-9"},
      {"-"},
      {"-+m"},
      {"node.prm"},
      {"-inode.prm", "-mnet", "-hout", "extra"},
      {"-inode.prm", "-q", "-mnet", "-hout"},
  };
  for (const auto& args : cases) {
    e2e::RunResult r = zarv_in(s.dir, args);
    const std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(r.status, 1) << shown;
    // Each failure prints the banner and usage with status 1 and writes nothing to standard error.
    EXPECT_EQ(r.out, kBanner + kUsage) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
  // Asked for, the usage is no failure; --version gives the program's and the package's.
  e2e::RunResult r = zarv_in(s.dir, {"-inode.prm", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kUsage);
  r = zarv_in(s.dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  // --version prints one line ending in a bare LF, unlike the CR LF of the other output.
  EXPECT_EQ(r.out, std::string("Zarv 1.04 (Nimb node tools ") + nimb::kPackageVersion + ")\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(scratch::list_dir(s.dir / "out"), std::vector<std::string>{});
}

TEST(ZarvStartup, OptionsInEitherCaseLaterOnesWinPathsTitleCased) {
  zarv_e2e::Node s;
  // The case of an option letter does not matter, and a later option replaces an earlier one. So
  // -inode.prm wins over -Iother.prm, -mnet over -Mx, and -Sb over -sa, which shows as B.
  e2e::RunResult r = zarv_in(s.dir, {"-Iother.prm", "-inode.prm", "-Mx", "-mnet", "-hOUT", "-Cc:\\mail\\route.ctl",
                                     "-P2nd-node", "-sa", "-Sb", "-D", "-z", "-N"});
  EXPECT_EQ(r.status, 2) << r.err;  // route files that cannot be opened
  // Paths are title-cased: a letter is capitalised unless it follows a letter or digit, so
  // 2nd-node becomes 2nd-Node and route.ctl becomes Route.Ctl.
  Shown shown{"Node.Prm", "Net/", "Out/", "C:\\Mail\\Route.Ctl", 'B', false, true, false};
  // The -P file is tried before the message scan and the -c file after it; neither exists, hence
  // status 2.
  EXPECT_EQ(r.out, kBanner + zarv_e2e::settings_text(shown) + "\r\nNormalizing ...\r\n\rNormalizing completed\r\n" +
                       "\r\nCan't open route file (2nd-Node)\r\n" + "No messages (Net/)" +
                       "\r\nCan't open route file (C:\\Mail\\Route.Ctl)\r\n");
  // The relative holding area draws a warning on standard error, apart from the normal output.
  EXPECT_EQ(r.err, "Zarv: the holding area Out/ is a relative path: the mailer reads the paths in attach lists from its "
                   "own directory and will not find them; give -h an absolute path\n");
}

TEST(ZarvStartup, DirectorySettingsEndInASeparator) {
  zarv_e2e::Node s;
  struct Case {
    std::string arg;
    std::string shown;
    int status;  // 2: a message path that does not exist
  };
  // The D: paths do not exist here and give status 2. A path without a trailing separator gets a
  // '/', while one ending in a backslash keeps it.
  const Case cases[] = {
      {"-mD:\\NET", "D:\\Net/", 2},
      {"-mD:\\NET\\", "D:\\Net\\", 2},
      {"-m" + s.dir.path + "/net", "", 0},
      {"-m" + s.dir.path + "/net/", "", 0},
      {"-mnet/", "Net/", 0},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = zarv_in(s.dir, {"-inode.prm", c.arg, "-hout"});
    EXPECT_EQ(r.status, c.status) << c.arg;
    std::string shown = c.shown;
    // An empty shown marks an absolute scratch path, whose display is worked out below.
    if (shown.empty()) {
      // An absolute path: title-cased, with one separator at its end.
      std::string p = c.arg.substr(2);
      if (p.back() != '/') p += '/';
      shown = p;
      // after records whether the previous character was a letter or digit: a letter after one is
      // lowercased, any other uppercased, so "/tmp/a1b" shows as "/Tmp/A1b".
      bool after = false;
      for (char& ch : shown) {
        bool alpha = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (alpha) ch = after ? static_cast<char>(std::tolower(ch)) : static_cast<char>(std::toupper(ch));
        after = alpha || (ch >= '0' && ch <= '9');
      }
    }
    EXPECT_NE(r.out.find("Message path:  " + shown + "\r\n"), std::string::npos) << c.arg << "\n" << r.out;
    // A message path that does not exist is named as such.
    const std::string said = c.status == 2 ? "No message path " + shown + ": it does not exist\r\n" : "No messages (" + shown + ")";
    EXPECT_NE(r.out.find(said), std::string::npos) << c.arg << "\n" << r.out;
  }
  // The holding area gets its separator the same way.
  e2e::RunResult r = zarv_in(s.dir, {"-inode.prm", "-mnet", "-hD:\\NET"});
  EXPECT_NE(r.out.find("Holding area:  D:\\Net/\r\n"), std::string::npos);
}

TEST(ZarvStartup, ScheduleTagAndNotSupportedOption) {
  zarv_e2e::Node s;
  // A bare -s after -sx clears the tag again, so no tag is shown and the run succeeds.
  e2e::RunResult r = zarv_in(s.dir, {"-inode.prm", "-mnet", "-hout", "-sx", "-s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + zarv_e2e::settings_text({"Node.Prm", "Net/", "Out/", ""}) + "No messages (Net/)");

  // An option that is not understood is said and the run goes on, ending with status 2.
  r = zarv_in(s.dir, {"-s5", "-inode.prm", "-k", "-mnet", "-hout"});
  EXPECT_EQ(r.status, 2);
  Shown shown{"Node.Prm", "Net/", "Out/", "", '5'};
  EXPECT_EQ(r.out, kBanner + "-k not supported yet\r\n" + zarv_e2e::settings_text(shown) + "No messages (Net/)");
}

TEST(ZarvStartup, ChecksInTheirOrder) {
  zarv_e2e::Node s;
  scratch::write_file(s.dir / "bad.prm", encode::parameter_file({{100, 1}}, 13));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Each case lacks one thing, and the earliest check wins. Problems with the .PRM file come
  // before a missing message path, and that comes before a missing hold path. An empty -m after
  // -mnet clears the path, and every case stops with status 1.
  const Case cases[] = {
      {{"-i", "-mnet", "-hout"}, "No .PRM file specified.\r\n"},
      {{"-ibad.prm"}, "Wrong control file version found in 'Bad.Prm' - exiting\r\n"},
      {{"-imissing.prm", "-hout"}, "Could not open 'Missing.Prm' - exiting\r\n"},
      {{"-inode.prm", "-hout"}, "No MESSAGE PATH specified.\r\n"},
      {{"-inode.prm", "-mnet", "-m"}, "No MESSAGE PATH specified.\r\n"},
      {{"-inode.prm", "-mnet"}, "No HOLD PATH specified.\r\n"},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = zarv_in(s.dir, c.args);
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.out, kBanner + c.out);
  }
  // Without -i the info file is the current directory, which no file can be read from.
  e2e::RunResult r = zarv_in(s.dir, {"-mnet", "-hout"});
  EXPECT_EQ(r.status, 1);
  // 21 and 14 are the lengths of the fixed text before and after the directory's path.
  EXPECT_EQ(r.out.substr(0, kBanner.size() + 21), kBanner + "Could not read from '");
  EXPECT_EQ(r.out.substr(r.out.size() - 14), "/' - exiting\r\n");

  // A current directory whose path takes 79 characters or more gives no info file.
  for (std::size_t length : {78, 79}) {
    std::string deep = s.dir.path + "/";
    // Pads with d's so the working directory's path is exactly length characters long.
    deep += std::string(length - deep.size(), 'd');
    scratch::make_dir(deep);
    e2e::RunOptions options;
    options.cwd = deep;
    // The message path and holding area are absolute because the working directory is now the deep
    // one.
    r = e2e::run("Zarv", {"-m" + s.dir.path + "/net", "-h" + s.dir.path + "/out"}, options);
    EXPECT_EQ(r.status, 1);
    // At 78 characters the directory is still tried as the info file; at 79 Zarv reports no .PRM
    // file, as if no -i name were given.
    const std::string expected = length == 78 ? "Could not read from '" : "No .PRM file specified.\r\n";
    EXPECT_EQ(r.out.substr(kBanner.size(), expected.size()), expected) << length;
  }
}

TEST(ZarvStartup, ParameterFileCases) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string failure;  // empty: accepted
  };
  std::vector<encode::Address> fifteen;
  for (int k = 0; k < 15; ++k) fifteen.push_back({100 + k, k});
  // The third argument of parameter_file sets the file's length: 305 and 360 bytes fail, while 361
  // and 2000 pass. Version 14 passes, and 15 fails.
  const Case cases[] = {
      // A file shorter than its 361 bytes is cut off, not a parameter file of own addresses 0/0.
      {"empty", "", "Could not read from 'Node.Prm' - exiting\r\n"},
      {"version only", std::string(1, '\x0e'), "Could not read from 'Node.Prm' - exiting\r\n"},
      {"short", encode::parameter_file({{100, 1}}, 14, 305), "Could not read from 'Node.Prm' - exiting\r\n"},
      {"one byte short", encode::parameter_file({{100, 1}}, 14, 360), "Could not read from 'Node.Prm' - exiting\r\n"},
      {"exact", encode::parameter_file({{100, 1}}, 14, 361), ""},
      {"wrong version", encode::parameter_file({{100, 1}}, 15), "Wrong control file version found in 'Node.Prm' - exiting\r\n"},
      {"gap", encode::parameter_file({{100, 1}, {200, 2}, {0, 3}, {300, 3}}), ""},
      {"fifteen", encode::parameter_file(fifteen), ""},
      {"negative net first", encode::parameter_file({{-5, 7}, {200, 2}}), ""},
      {"longer", encode::parameter_file({{100, 1}}, 14, 2000), ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh node, with its node.prm replaced by the case's bytes.
    zarv_e2e::Node s;
    scratch::write_file(s.dir / "node.prm", c.bytes);
    e2e::RunResult r = zarv_in(s.dir, {"-inode.prm", "-mnet", "-hout"});
    if (!c.failure.empty()) {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.out, kBanner + c.failure) << c.what;
    } else {
      EXPECT_EQ(r.status, 0) << c.what;
      // An accepted file gives the same settings and an empty scan, whatever its own-address table
      // or extra length.
      EXPECT_EQ(r.out, kBanner + zarv_e2e::settings_text({"Node.Prm", "Net/", "Out/", ""}) + "No messages (Net/)") << c.what;
    }
  }
}
