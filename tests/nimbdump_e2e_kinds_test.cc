// NIMBdump end to end, one of each kind of file: the examples' files as the programs write
// them, shown as text (golden outputs, checked by eye once) and as JSON that holds the same
// facts; nothing is changed, and the exit status says whether every file was well-formed.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/nimbdump_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using nimbdump_e2e::dump;
using nimbdump_e2e::expect_golden;
using Json = nlohmann::json;

// The example node after Zarv packed its messages, with the clock held still; the message
// path before packing is kept as net-before.
struct PackedNode {
  // The scratch directory lives as long as the fixture, so every dump in a test sees the same
  // packed node.
  scratch::Dir dir;
  e2e::RunResult zarv;
  PackedNode() {
    nimbdump_e2e::copy_example("node", dir.path);
    // The message path is copied before Zarv runs because packing changes it; for example, the
    // forwarded message 7 is deleted once it is packed.
    std::filesystem::copy(dir / "net", dir / "net-before");
    // The holding area that -hout names is made beforehand.
    scratch::make_dir(dir / "out");
    e2e::RunOptions options;
    options.cwd = dir.path;
    // frozen_clock() is empty without libfaketime; tests that build this fixture check for that
    // first and skip, because the golden outputs depend on the fixed clock.
    options.env = nimbdump_e2e::frozen_clock();
    // Zarv reads NODE.PRM, packs the messages of net and writes its packets and lists into out;
    // all of these paths are relative to cwd.
    zarv = e2e::run("Zarv", {"-iNODE.PRM", "-mnet", "-hout"}, options);
  }
};

Json parsed(const e2e::RunResult& r) {
  // With exceptions off, output that is not JSON becomes a discarded value, so the failure shows
  // the raw output instead of ending the test with an exception.
  Json j = Json::parse(r.out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.out;
  return j;
}

}  // namespace

TEST(NimbdumpKinds, TheExampleNodeBeforeAndAfterZarv) {
  // The golden files hold dates from the fixed clock, so without libfaketime the test is skipped
  // rather than failed.
  if (nimbdump_e2e::frozen_clock().empty()) GTEST_SKIP() << "libfaketime is needed (apt-get install libfaketime)";
  PackedNode node;
  ASSERT_EQ(node.zarv.status, 0) << node.zarv.out << node.zarv.err;
  // The snapshot is taken after Zarv has run; none of the dumps below may change this tree.
  const auto before = nimbdump_e2e::tree(node.dir.path);
  struct Case {
    std::vector<std::string> args;
    const char* golden;
    int status;
  };
  // -iNODE.PRM is given where the dump has to know the own addresses, for example to tell what
  // Zarv would do with a message.
  const Case cases[] = {
      {{"-iNODE.PRM", "net-before"}, "message_path.txt", 0},
      {{"-iNODE.PRM", "net-before/4.MSG", "net-before/5.MSG"}, "stored_messages.txt", 0},
      {{"-iNODE.PRM", "out"}, "holding_area.txt", 0},
      {{"out/00c80002.OUT", "out/012c0003.HUT"}, "packets.txt", 0},
      {{"out/012c0003.FLO", "out/00c80002.REQ"}, "lists.txt", 0},
      {{"NODE.PRM"}, "parameter_file.txt", 0},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = dump(node.dir.path, c.args);
    EXPECT_EQ(r.status, c.status) << c.golden;
    EXPECT_EQ(r.err, "") << c.golden;
    // With NIMB_UPDATE_GOLDEN set, this writes the file and then compares the output with what it
    // has just written.
    expect_golden(c.golden, r.out);
  }
  // A message that the host has not yet marked: what Zarv does depends on -n.
  const e2e::RunResult forwarded = dump(node.dir.path, {"-iNODE.PRM", "net-before/7.MSG"});
  const e2e::RunResult kept = dump(node.dir.path, {"-iNODE.PRM", "-n", "net-before/7.MSG"});
  EXPECT_NE(forwarded.out.find("Zarv: packed for 500/5 into the normal packet 01f40005.OUT, then deleted (InTransit)"),
            std::string::npos) << forwarded.out;
  EXPECT_NE(kept.out.find("Zarv: passed over: -n is given and its origin is no own address"), std::string::npos) << kept.out;
  EXPECT_EQ(nimbdump_e2e::tree(node.dir.path), before);
}

TEST(NimbdumpKinds, NodelistUserFileAndAddressLookup) {
  scratch::Dir dir;
  nimbdump_e2e::copy_example("nodelist", dir.path);
  // NIMBnode -f writes NODELIST.SYS and NODELIST.IDX from the example, and Vorl adds the user
  // whose record is dumped, so the dump reads files the programs themselves made.
  ASSERT_EQ(e2e::run_in(dir.path, "NIMBnode", {"-f"}).status, 0);
  ASSERT_EQ(e2e::run_in(dir.path, "Vorl", {"john", "smith", "secret"}).status, 0);
  const auto before = nimbdump_e2e::tree(dir.path);
  e2e::RunResult r = dump(dir.path, {"NODELIST.SYS", "USER.BBS"});
  EXPECT_EQ(r.status, 0);
  expect_golden("nodelist_and_user.txt", r.out);
  // The password shows only when asked for.
  EXPECT_EQ(r.out.find("Secret"), std::string::npos);
  EXPECT_NE(dump(dir.path, {"-p", "USER.BBS"}).out.find("password \"Secret\""), std::string::npos);

  // One node through the index, as the host finds it; the index given or the records.
  r = dump(dir.path, {"-a100/21", "NODELIST.IDX"});
  EXPECT_EQ(r.status, 0);
  expect_golden("nodelist_lookup.txt", r.out);
  r = dump(dir.path, {"-a100/99", "NODELIST.SYS"});
  EXPECT_EQ(r.status, 3);  // not listed
  EXPECT_NE(r.out.find("100/99: not in NODELIST.IDX"), std::string::npos) << r.out;
  EXPECT_EQ(nimbdump_e2e::tree(dir.path), before);
}

TEST(NimbdumpKinds, MailArchiveAndThePacketsInIt) {
  // ARCA depends on the arc program, so the test is skipped without it.
  if (e2e::find_program("arc").empty()) GTEST_SKIP() << "arc is needed (apt-get install arc)";
  scratch::Dir dir;
  encode::Message m = encode::message_with_text("In the archive.\r");
  m.orig = {100, 5};
  m.dest = {100, 1};
  scratch::write_file(dir / "0A141E00.PKT", encode::packet(encode::packet_header({100, 5}, {100, 1}), {encode::packed_message(m)}));
  scratch::write_file(dir / "0A141E01.PKT", encode::packet(encode::packet_header({100, 5}, {100, 2})));
  e2e::RunOptions options;
  options.cwd = dir.path;
  // NIMB_BIN_DIR is put before the rest of PATH so that ARCA is found by name.
  options.path_prefix = {NIMB_BIN_DIR};
  // The name list starts with a space, as ARCA's usage shows; afterwards only the archive is left
  // in the directory, as the last check confirms.
  ASSERT_EQ(e2e::run("ARCA", {"00000004.MO1", " 0A141E00.PKT 0A141E01.PKT", "/D"}, options).status, 0);
  const e2e::RunResult r = dump(dir.path, {"00000004.MO1"});
  EXPECT_EQ(r.status, 0) << r.out;
  expect_golden("mail_archive.txt", r.out);
  const Json j = parsed(dump(dir.path, {"--json", "00000004.MO1"}));
  const Json& archive = j["files"][0];
  EXPECT_EQ(archive["kind"], "mail_archive");
  EXPECT_EQ(archive["archive_kind"], "ARC");
  // The members keep the order of the name list; the second packet was written without messages,
  // so its end reports 0.
  ASSERT_EQ(archive["members"].size(), 2u);
  EXPECT_EQ(archive["members"][0]["name"], "0A141E00.PKT");
  EXPECT_EQ(archive["members"][0]["packet"]["end"]["messages"], 1);
  EXPECT_EQ(archive["members"][1]["packet"]["end"]["messages"], 0);
  // No file was extracted beside the archive.
  EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"00000004.MO1"});
}

TEST(NimbdumpKinds, JsonHoldsTheFactsOfTheText) {
  if (nimbdump_e2e::frozen_clock().empty()) GTEST_SKIP() << "libfaketime is needed (apt-get install libfaketime)";
  PackedNode node;
  ASSERT_EQ(node.zarv.status, 0);
  ASSERT_EQ(e2e::run_in(node.dir.path, "Vorl", {"john", "smith", "secret"}).status, 0);
  const std::vector<std::string> files = {"out/00c80002.OUT", "net-before/5.MSG", "out/012c0003.FLO",
                                          "out/00c80002.REQ", "NODE.PRM",         "USER.BBS"};
  // The 8 reports come back in argument order (the six files, then out, then net-before), and the
  // indexes below rely on that order.
  std::vector<std::string> args = {"--json", "-iNODE.PRM"};
  args.insert(args.end(), files.begin(), files.end());
  args.push_back("out");
  args.push_back("net-before");
  const e2e::RunResult r = dump(node.dir.path, args);
  EXPECT_EQ(r.status, 0);
  const Json j = parsed(r);
  EXPECT_EQ(j["status"], 0);
  const Json& f = j["files"];
  ASSERT_EQ(f.size(), 8u);
  // Every file must be well-formed, which matches the overall status 0.
  for (const Json& report : f) EXPECT_TRUE(report["well_formed"].get<bool>()) << report["path"];

  // The packet: as its text says in packets.txt.
  const std::string text = dump(node.dir.path, {"out/00c80002.OUT"}).out;
  EXPECT_EQ(f[0]["kind"], "packet");
  EXPECT_EQ(f[0]["header"]["origin"], "100/1");
  EXPECT_EQ(f[0]["header"]["date"], "2026-12-12 09:00:00");
  ASSERT_EQ(f[0]["messages"].size(), 2u);
  // The number, offset and length of each message in the JSON must form a heading that the text
  // dump contains, so the two outputs agree.
  for (const Json& m : f[0]["messages"]) {
    const std::string heading = "message " + std::to_string(m["number"].get<int>()) + " at offset " +
                                std::to_string(m["offset"].get<int>()) + ", " + std::to_string(m["length"].get<int>()) + " bytes";
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_NE(text.find("subject: \"" + m["subject"].get<std::string>() + "\""), std::string::npos);
  }
  EXPECT_NE(text.find("end marker at offset " + std::to_string(f[0]["end"]["end_marker"].get<int>())), std::string::npos);

  // The stored message and what Zarv does with it.
  EXPECT_EQ(f[1]["kind"], "stored_message");
  // Stored message 5 is a file attach made locally: Zarv would pack it into 012c0003.OUT, list its
  // file in 012c0003.FLO and mark it sent instead of deleting it.
  EXPECT_EQ(f[1]["attribute_names"], Json({"FileAttached", "Local"}));
  EXPECT_EQ(f[1]["date_packed"], "16 Mar 88  11:00:00");
  EXPECT_EQ(f[1]["zarv"]["packet"], "012c0003.OUT");
  EXPECT_EQ(f[1]["zarv"]["attach_list"], "012c0003.FLO");
  EXPECT_EQ(f[1]["zarv"]["after_packing"], "marked_sent");
  // The lists, the parameter file and the user file.
  EXPECT_EQ(f[2]["lines"][0]["path"], "files/nodelist.zip");
  EXPECT_EQ(f[2]["lines"][0]["file"], "present");
  EXPECT_EQ(f[3]["lines"][1]["name"], "FILES");
  EXPECT_EQ(f[3]["lines"][1]["password"], "present");
  // As in the text, the JSON says only that a password is present; the password's text appears
  // only on request.
  EXPECT_FALSE(f[3]["lines"][1].contains("password_text"));
  EXPECT_EQ(f[4]["own_addresses"], Json({"100/1", "100/2"}));
  EXPECT_EQ(f[5]["records"][0]["name"], "John Smith");
  EXPECT_FALSE(f[5]["records"][0].contains("password_text"));
  // The holding area and the message path: the same nodes and plans as their texts.
  EXPECT_EQ(f[6]["kind"], "holding_area");
  // The holding area has three nodes; node 0 is 200/2, and its second file is a packet of 2
  // messages.
  ASSERT_EQ(f[6]["nodes"].size(), 3u);
  EXPECT_EQ(f[6]["nodes"][0]["address"], "200/2");
  EXPECT_EQ(f[6]["nodes"][0]["files"][1]["messages"], 2);
  EXPECT_EQ(f[7]["kind"], "message_path");
  // Seven messages are to be packed, and the second message of destination 2 goes with flavour C.
  EXPECT_EQ(f[7]["to_pack"], 7);
  EXPECT_EQ(f[7]["destinations"][0]["address"], "500/5");
  EXPECT_EQ(f[7]["destinations"][2]["messages"][1]["zarv"]["flavour"], "C");
}

TEST(NimbdumpKinds, TextsAreConvertedFromCodePage437) {
  scratch::Dir dir;
  // The from name and the text use bytes above 0x7F; the expected strings are the same characters
  // in UTF-8, identical in the text and in the JSON.
  encode::Message m = encode::message_with_text("Gr\x81\xE1" "e \xC9\xCD\xBB\r");
  m.from = "J\x94rg";
  scratch::write_file(dir / "1.MSG", encode::stored_message(m));
  const e2e::RunResult text = dump(dir.path, {"1.MSG"});
  EXPECT_NE(text.out.find("from user: \"J\xC3\xB6rg\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("| Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << text.out;
  const Json j = parsed(dump(dir.path, {"--json", "1.MSG"}));
  EXPECT_EQ(j["files"][0]["from"], "J\xC3\xB6rg");
  EXPECT_EQ(j["files"][0]["text_lines"][0]["text"], "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

TEST(NimbdumpKinds, UsageAndUnknownFiles) {
  scratch::Dir dir;
  scratch::write_file(dir / "notes.txt", "just text\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of the error output
  };
  // Usage errors end with status 2 before any file is read; a file that cannot be identified or
  // opened is reported on standard output with status 1, leaving standard error empty.
  const Case cases[] = {
      {{}, 2, "NIMBdump: no file or directory given\nusage: NIMBdump"},
      {{"-x", "notes.txt"}, 2, "NIMBdump: unknown option -x\n"},
      {{"-a261", "notes.txt"}, 2, "NIMBdump: -a needs a node's address glued on (-a261/20 or -a1:261/20), not '261'\n"},
      {{"-inothere.prm", "notes.txt"}, 2, "NIMBdump: -inothere.prm: cannot open"},
      {{"notes.txt"}, 1, ""},
      {{"missing"}, 1, ""},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = dump(dir.path, c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    // Only the start of standard error is compared, so the usage text that follows the message may
    // change.
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
  }
  // Each path gets its own report and its own verdict, in argument order.
  e2e::RunResult r = dump(dir.path, {"notes.txt", "missing"});
  EXPECT_EQ(r.out,
            "notes.txt: no file of the node: told neither by its content nor by its name\n"
            "  problem: no file of the node: told neither by its content nor by its name\n"
            "  verdict: malformed (1 problem)\n"
            "missing: cannot open: No such file or directory\n"
            "  problem: cannot open: No such file or directory\n"
            "  verdict: malformed (1 problem)\n");
  r = dump(dir.path, {"--help"});
  EXPECT_EQ(r.status, 0);
  // --help writes the usage to standard output and ends with status 0.
  EXPECT_EQ(r.out.substr(0, 16), "usage: NIMBdump ");
}

TEST(NimbdumpKinds, WhatMakesAUserFileParameterFileOrStoredMessageMalformed) {
  scratch::Dir dir;
  const std::string user = encode::user_record("John Smith", "Secret");
  std::string stored = encode::stored_message(encode::Message{});
  // Overwriting the first 36 bytes, the from-user field, with 'x' leaves that field without its
  // terminating NUL.
  stored.replace(0, 36, std::string(36, 'x'));  // a from-user name without its NUL
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // In USER.BBS the one whole record ends at offset 180 and 20 more bytes end at 200; NODE.PRM is
  // cut to 100 of the 361 bytes Zarv reads; OLD.PRM is written as version 13.
  const Case cases[] = {
      {"USER.BBS", user + user.substr(0, 20), "problem: a record cut off at offset 200: 20 bytes after the last whole record at offset 180\n"},
      {"NODE.PRM", encode::parameter_file({{100, 5}}).substr(0, 100), "problem: cut off at offset 100: Zarv reads 361 bytes and refuses a shorter file\n"},
      {"OLD.PRM", encode::parameter_file({{100, 5}}, 13), "problem: version 13 at offset 0, not 14: Zarv refuses it\n"},
      {"1.MSG", stored.substr(0, 100), "problem: header cut off at offset 100: a stored message header is 190 bytes\n"},
      {"2.MSG", stored, "problem: the from user at offset 0 has no NUL within its 36 bytes\n"},
  };
  for (const Case& c : cases) {
    scratch::write_file(dir / c.name, c.bytes);
    const e2e::RunResult r = dump(dir.path, {c.name});
    // Each of these files is malformed, so each run ends with status 1.
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
  }
}
