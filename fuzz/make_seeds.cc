// Writes the seed inputs of every fuzz target: SEEDS/<target>/<name>, from the project's
// example files and from the byte encoders of the tests.
//   make_seeds SEEDS SOURCE_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/encoders.h"

namespace {

namespace fs = std::filesystem;

// Set from argv[1] before any seed is written; g_source is argv[2], the tree whose examples/
// directory the example seeds come from.
fs::path g_seeds;
fs::path g_source;

// Makes the target's directory first, then writes the bytes whole. A failed write is not reported,
// and a later seed with the same target and name replaces the earlier one.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = g_seeds / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Reads the file whole. A missing file leaves the stream failed and gives an empty string, so its
// seed is written empty instead of stopping the run.
std::string example(const std::string& relative) {
  std::ifstream in(g_source / "examples" / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void packet_seeds() {
  const encode::PacketPieces three = encode::three_message_packet();
  seed("packet", "three", three.bytes());
  seed("packet", "one", encode::one_message_packet().bytes());
  seed("packet", "empty", encode::packet(encode::packet_header({100, 1}, {200, 2})));
  // The same packet cut seven bytes short, so it no longer ends with its full tail.
  seed("packet", "cut", three.bytes().substr(0, three.bytes().size() - 7));
  seed("packet", "trailing", three.bytes() + "after the end");
  encode::Message padded;
  // The date is fifteen characters followed by five NULs, twenty bytes in all.
  seed("packet", "padded-date",
       encode::packet(encode::filler_header('P'), {encode::packed_message(padded, "15 Mar 88 14:05" + std::string(5, '\0'),
                                                                          "Padded")}));
  // A header followed by bytes that are not built by the message encoder.
  seed("packet", "not-packed", encode::filler_header('X') + "\x07\x00" + "junk" + std::string(2, '\0'));
}

void stored_message_seeds() {
  // Turns node/net/1.MSG through 9.MSG into example-1 through example-9.
  for (int k = 1; k <= 9; ++k) seed("stored_message", "example-" + std::to_string(k), example("node/net/" + std::to_string(k) + ".MSG"));
  encode::Message m;
  seed("stored_message", "normal", encode::stored_message(m));
  // m is reused, so each later seed keeps whatever earlier fields it does not set; Message{}
  // resets it before attach, and request keeps attach's orig of 100/5.
  m.attributes = encode::kCrash | encode::kKillSent;
  m.numeric_date = true;
  m.date = "3-15-88 14:05:09";
  seed("stored_message", "crash-numeric-date", encode::stored_message(m));
  m = encode::Message{};
  m.orig = {100, 5};
  m.attributes = encode::kFileAttached | encode::kLocal;
  m.subject = "files/readme.txt files/*.TXT missing.zip";
  seed("stored_message", "attach", encode::stored_message(m));
  m.attributes = encode::kFileRequest;
  m.subject = "FILES,secret NODELIST";
  seed("stored_message", "request", encode::stored_message(m));
  m = encode::Message{};
  m.attributes = encode::kHold | encode::kInTransit;
  m.text = std::string(3000, 'x');
  seed("stored_message", "hold-long", encode::stored_message(m));
  seed("stored_message", "header-only", encode::stored_header(encode::Message{}));
  // 100/16's packet name is taken by a directory: the run ends where it stands.
  m = encode::Message{};
  m.dest = {100, 16};
  seed("stored_message", "run-ends", encode::stored_message(m));
}

void parameter_seeds() {
  seed("parameter_file", "example", example("node/NODE.PRM"));
  seed("parameter_file", "one", encode::parameter_file({{100, 5}}));
  seed("parameter_file", "akas", encode::parameter_file({{100, 5}, {100, 6}, {200, 1}, {0, 0}, {300, 1}}));
  seed("parameter_file", "wrong-version", encode::parameter_file({{100, 5}}, 13));
  seed("parameter_file", "long", encode::parameter_file({{100, 5}}, 14, 600));
}

void route_seeds() {
  seed("route_file", "prescan", example("node-route/prescan.ctl"));
  seed("route_file", "control", example("node-route/route.ctl"));
  seed("route_file", "archive", example("node-archive/route.ctl"));
  seed("route_file", "every-command",
       "; every command\r\nleave 100/1 100/all 200/others ournet\r\nsend 100/1 100/all\r\n"
       "hold 100/1 100/2\r\n  100/3\r\ncrash 200/1 200/all\r\npoll 100/9 1:100/10 others\r\n"
       "onehold 300/all\r\ndocrash\r\nonecrash 100/7\r\nroute\r\ndirect 100/1 100/others\r\n"
       "normhold all\r\nnormcrash 300/7\r\nunhold world\r\nuncrash 100/all\r\narcto 200/1 200/2\r\n"
       "sched a\r\nleave all\r\nsched b\r\nsend all\r\n");
  // Uses LF-only line ends, entries on continuation lines, a trailing comment, and a word that is
  // no command.
  seed("route_file", "continuations", "leave\n100/1\n  100/2 ; comment\n\tsend 100/1\nfoo\n");
  seed("route_file", "not-understood", "nothing here\n");
  // After a NUL: 100/1's normal packet.
  const std::string nul(1, '\0');
  // Joining with the one-byte string keeps the NUL; inside a literal, the conversion to
  // std::string would stop at it.
  seed("route_file", "leave-packet", "leave 100/1\n" + nul + encode::three_message_packet().bytes());
  seed("route_file", "route-packet", "route\n" + nul + encode::one_message_packet().bytes());
  seed("route_file", "hold-cut-packet", "hold 100/1\n" + nul + encode::three_message_packet().bytes().substr(0, 100));
  seed("route_file", "leave-not-packet", "leave all\n" + nul + encode::filler_header('Q') + "junk");
  // 100/16's packet name is taken by a directory: the run ends where it stands.
  seed("route_file", "run-ends", "leave 100/1\npoll 100/16\nsend 100/1\n");
}

void text_seeds() {
  int k = 0;
  // Ranges from well-formed forms to an out-of-range net (32768), a text with two colons, and one
  // route-file node list. They are named address-1 to address-9 in this order.
  for (const char* text : {"2:5020/999", "261/20", "261/20.1", "1:261/20.3", "0/0", "32767/32767", "32768/1",
                           "1:2:3", "100/all 200/others ournet world 1:100/5"}) {
    seed("node_address", "address-" + std::to_string(++k), text);
  }
  // Each name is both the seed's file name and its contents.
  for (const char* name : {"00640001.OUT", "0064000b.nfo", "ffff0001.CUT", "00640001.OUT.123.tmp",
                           "0A0B0C0D.PKT", "0A0B0C0D.BND", "00640001.OUT.merge", "12.MSG", "-3.MSG", "00000001.MO0"}) {
    seed("holding_names", name, name);
  }
  // Cuts or NUL-pads the text to 20 bytes and sets the last byte to 0xff for numeric dates. For
  // example, "3-15-88 14:05:09" has 16 characters, gets four NULs, and the last of these becomes
  // 0xff.
  const auto field = [](const std::string& text, bool numeric) {
    std::string f = text.substr(0, 20);
    f.resize(20, '\0');
    if (numeric) f[19] = '\xff';
    return f;
  };
  seed("date_text", "numeric", field("3-15-88 14:05:09", true));
  seed("date_text", "numeric-wide", field("12-31-1999 23:59:59", true));
  seed("date_text", "standard", field("15 Mar 88  14:05:09", false));
  seed("date_text", "bad-month", field("13-1-88 1:2:3", true));
  seed("attach_lists", "flo", "C:\\FILES\\README.TXT\n#/srv/files/rules.txt\n^/tmp/x\n");
  seed("attach_lists", "req", "FILES !secret\r\nNODELIST\r\n");
  seed("attach_lists", "subject", "files/readme.txt  C:\\X\\*.ZIP a:b,pw");
  seed("attach_lists", "no-end", "/srv/files/last");
  seed("user_record", "typed", "John\nSmith\nsecret");
  // Forty 'a's, a line "b", then twenty 'c's with no closing newline.
  seed("user_record", "long", std::string(40, 'a') + "\n" + "b\n" + std::string(20, 'c'));
}

void nodelist_seeds() {
  // The first byte picks the revision and the options.
  const std::string bbs = example("nodelist/NODELIST.BBS");
  // In the nodelist target, bit 0x20 writes the password file and bit 0x02 writes the files, so
  // 0x22 does both.
  for (int options : {0x00, 0x01, 0x02, 0x03, 0x22, 0x06, 0x0b, 0x13, 0x20}) {
    seed("nodelist", "example-" + std::to_string(options), std::string(1, static_cast<char>(options)) + bbs);
  }
  seed("passwords", "example", example("nodelist/NIMBNODE.PWD"));
  // The literal is split after \x1a so that the hex escape does not take in the "af" of "after".
  seed("passwords", "odd", "100/1\n/\n1/ x\n-5/+7 longpassword\n\x1a" "after\n");
  seed("flag_table", "example", example("nodelist/nodelist.fon"));
  std::string many;
  // Sixty lines over nets 0 to 600 in steps of 100 (k % 7 * 100), so nets arrive out of order with
  // several nodes each; for example, k = 8 gives net 100, node 8.
  for (int k = 0; k < 60; ++k) many += std::to_string(k % 7 * 100) + " " + std::to_string(k) + " 0 0 0 Name CM,09,02:18!19\n";
  seed("flag_table", "many", many);
}

void later_reader_seeds() {
  const std::string list = example("nodelist-xlat/NODELIST.061");
  const std::string diff = example("nodelist-xlat/NODEDIFF.068");
  seed("raw_nodelist", "list", list);
  seed("raw_nodelist", "diff", diff);
  // Starts with a UTF-8 byte order mark and ends lines with LF alone.
  seed("raw_nodelist", "lf-bom", "\xef\xbb\xbf;A Nodelist for Monday -- Day number 61 : 12345\nZone,1,Z,L,S,1-1-1,9600,CM\n");
  // The list ends with its Ctrl-Z: the diff follows.
  seed("nodediff", "example", list + diff);
  seed("nodediff", "list-only", list);
  seed("settings_file", "example", example("nodelist-xlat/NIMBXLAT.CTL"));
  // Tabs, CR LF, an empty line, cost values at and past the 16-bit range, and text after a Ctrl-Z.
  seed("settings_file", "odd", "a\tb ;c\r\n\n  cost -32768 x\ncost 99999\n\x1a" "after\n");
  // An ARC archive of two stored members, one with the short header of method 1.
  const auto u32 = [](unsigned v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  };
  const std::string packet = encode::one_message_packet().bytes();
  // The first member's header is the two bytes 1A 02, a 13-byte name field, the size, three 16-bit
  // values and the size again. That makes 29 bytes before the packet bytes.
  std::string arc = std::string("\x1a\x02", 2) + encode::field("0A0B0C0D.PKT", 13) + u32(static_cast<unsigned>(packet.size())) +
                    encode::u16(0x5a21) + encode::u16(0x6000) + encode::u16(0) + u32(static_cast<unsigned>(packet.size())) +
                    packet;
  // This member's header has no second size field, so "hello" follows after 25 bytes.
  arc += std::string("\x1a\x01", 2) + encode::field("SHORT.TXT", 13) + u32(5) + encode::u16(0) + encode::u16(0) +
         encode::u16(0) + "hello";
  // The archive is closed with 1A 00. The cut copy keeps 40 bytes, so it ends 11 bytes into the
  // first member's packet.
  seed("archive_members", "arc", arc + std::string("\x1a\x00", 2));
  seed("archive_members", "arc-cut", arc.substr(0, 40));
  // The explicit lengths keep the embedded NULs. Each of these seeds holds only a format's opening
  // bytes, padded with NULs.
  seed("archive_members", "zip-start", std::string("PK\x03\x04", 4) + std::string(26, '\0'));
  seed("archive_members", "lzh-start", std::string("\x20\x00-lh0-", 7) + std::string(20, '\0'));
  const encode::PacketPieces three = encode::three_message_packet();
  seed("packet_walk", "three", three.bytes());
  seed("packet_walk", "cut", three.bytes().substr(0, three.bytes().size() - 7));
  seed("packet_walk", "trailing", three.bytes() + "after the end");
  encode::Message kludges = encode::message_with_text("\x01MSGID: 1:100/1 1234\rLine\r\x01PID: x\r");
  // The literal is split after \x01 because F is a hex digit and would otherwise join the escape.
  seed("message_kludges", "zones", "\x01INTL 2:5020/999 1:100/5\r\x01" "FMPT 3\r\x01TOPT: 7\rHello\r");
  seed("message_kludges", "odd", "Text\n\x01INTL 2:5020/999.1@fidonet 0:1/1\r\x01TOPT 99999\r\x01INTL");
  seed("via_line", "current", "21:1/100 @20250815.064649.UTC hpt/lnx 1.9 2024-02-05");
  seed("via_line", "older", "Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC");
  // The path climbs out of examples/ into docs/.
  seed("node_settings", "example", example("../docs/node/node.cfg"));
  seed("node_settings", "odd", "zone 2 ; own\npassword 2:5020/999.1 TOOLONGPW\npassword 1:1/1\nzone 0\n");
  seed("packet_walk", "kludges", encode::packet(encode::packet_header({100, 1}, {200, 2}), {encode::packed_message(kludges)}));
}

}  // namespace

// Exactly two arguments are needed; any other count prints the usage and returns 1. Write failures
// are never checked, so a run that gets past the usage check returns 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds SEEDS SOURCE_DIR\n");
    return 1;
  }
  g_seeds = argv[1];
  g_source = argv[2];
  packet_seeds();
  stored_message_seeds();
  parameter_seeds();
  route_seeds();
  text_seeds();
  nodelist_seeds();
  later_reader_seeds();
  return 0;
}
