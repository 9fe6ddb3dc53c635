// Builders for Zarv's end-to-end tests: parameter files, stored messages, packed messages
// and packets, written byte by byte here so that the tests check the program's encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/e2e.h"

namespace zarv {

struct Address {
  int net = 0;
  int node = 0;
};

inline void put16(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>(static_cast<std::uint16_t>(v) & 0xff);
  s[at + 1] = static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
}

inline int get16(const std::string& s, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                                             (static_cast<std::uint8_t>(s[at + 1]) << 8)));
}

// Attribute bits of stored messages.
enum : int {
  kCrash = 0x0002,
  kSent = 0x0008,
  kFileAttached = 0x0010,
  kInTransit = 0x0020,
  kOrphan = 0x0040,
  kKillSent = 0x0080,
  kLocal = 0x0100,
  kHold = 0x0200,
  kBit10 = 0x0400,
  kFileRequest = 0x0800,
  kIsReturnReceipt = 0x2000,
  kFileUpdateReq = 0x8000,
};

// The host's parameter file: version byte, 300 other bytes, then (node, net) entries.
inline std::string parameter_file(const std::vector<Address>& own, int version = 14, std::size_t size = 361) {
  std::string s(std::max<std::size_t>(size, 361), '\0');
  s[0] = static_cast<char>(version);
  for (std::size_t k = 0; k < own.size() && k < 15; ++k) {
    put16(s, 301 + 4 * k, own[k].node);
    put16(s, 301 + 4 * k + 2, own[k].net);
  }
  s.resize(size);
  return s;
}

struct Message {
  std::string from = "Sysop";
  std::string to = "Someone";
  std::string subject = "Hello";
  std::string date = "15 Mar 88  14:05:09";
  bool numeric_date = false;  // 0xFF in the date field's last byte
  Address orig{100, 1};
  Address dest{200, 2};
  int attributes = 0;
  std::string text = "Text of the message.\r";
};

inline void put_field(std::string& s, std::size_t at, std::size_t width, const std::string& text) {
  s.replace(at, std::min(text.size(), width), text.substr(0, width));
}

// The stored header alone (190 bytes).
inline std::string stored_header(const Message& m) {
  std::string s(190, '\0');
  put_field(s, 0, 36, m.from);
  put_field(s, 36, 36, m.to);
  put_field(s, 72, 72, m.subject);
  put_field(s, 144, 20, m.date);
  if (m.numeric_date) s[163] = '\xff';
  put16(s, 166, m.dest.node);
  put16(s, 168, m.orig.node);
  put16(s, 172, m.orig.net);
  put16(s, 174, m.dest.net);
  put16(s, 186, m.attributes);
  return s;
}

// The stored message file: header, text and its NUL.
inline std::string stored_message(const Message& m) { return stored_header(m) + m.text + std::string(1, '\0'); }

inline int stored_attributes(const std::string& file) { return static_cast<std::uint16_t>(get16(file, 186)); }

// The packed form of a message: fixed part and five texts.
inline std::string packed_message(const Message& m, const std::string& date, const std::string& subject) {
  std::string s(14, '\0');
  put16(s, 0, 2);
  put16(s, 2, m.orig.node);
  put16(s, 4, m.dest.node);
  put16(s, 6, m.orig.net);
  put16(s, 8, m.dest.net);
  put16(s, 10, m.attributes & ~(kSent | kInTransit | kOrphan | kLocal | kBit10));
  auto cut = [](const std::string& t) { return t.substr(0, t.find('\0')) + std::string(1, '\0'); };
  return s + cut(date) + cut(m.to) + cut(m.from) + cut(subject) + cut(m.text);
}
inline std::string packed_message(const Message& m) { return packed_message(m, m.date, m.subject); }

// A packet's header fields that do not depend on the clock.
struct PacketHeader {
  Address orig, dest;
  int year = 0, month = 0, day = 0, type = 0, product = 0;
  bool rest_zero = false;  // baud, serial, password, zones and fill all zero
};

inline PacketHeader packet_header(const std::string& packet) {
  PacketHeader h;
  if (packet.size() < 58) return h;
  h.orig = {get16(packet, 20), get16(packet, 0)};
  h.dest = {get16(packet, 22), get16(packet, 2)};
  h.year = get16(packet, 4);
  h.month = get16(packet, 6);
  h.day = get16(packet, 8);
  h.type = get16(packet, 18);
  h.product = static_cast<std::uint8_t>(packet[24]);
  h.rest_zero = get16(packet, 16) == 0 && packet.substr(25, 13) == std::string(13, '\0') &&
                packet.substr(38, 20) == std::string(20, '\0');
  return h;
}

// The part of a packet after its header.
inline std::string packet_body(const std::string& packet) { return packet.size() < 58 ? "" : packet.substr(58); }

inline const std::string kEnd(2, '\0');

// The progress text of one message number: "\r%-4d ".
inline std::string num(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "\r%-4d ", number);
  return text;
}

// Zarv's banner and the settings print-out of a run.
inline const std::string kBanner = "Zarv [1.04]\r\n\n";

struct Shown {
  std::string info, messages, holding, control;
  char tag = 0;
  bool convert = true, normalize = false, forward = true;
};

inline std::string settings_text(const Shown& s) {
  std::string out;
  if (s.tag) out += std::string("Zarv processing schedule '") + s.tag + "' with\r\n";
  out += "Info file:     " + s.info + "\r\n";
  out += "Message path:  " + s.messages + "\r\n";
  out += "Holding area:  " + s.holding + "\r\n";
  out += "Control file:  " + s.control + "\r\n";
  out += std::string("Zarv will ") + (s.convert ? "" : "not ") + "convert dates to Fido<tm> format\r\n";
  out += std::string("Zarv will ") + (s.normalize ? "" : "not ") + "normalize the holding area first\r\n";
  out += std::string("Zarv will ") + (s.forward ? "" : "not ") + "forward messages for other systems\r\n";
  return out;
}

// A node in a temporary directory: the parameter file "node.prm", the message path "net"
// and the holding area "out"; Zarv runs there with relative paths.
struct Node {
  e2e::TempDir dir;
  Node(const std::vector<Address>& own = {{100, 1}}) {
    e2e::write_file(dir / "node.prm", parameter_file(own));
    e2e::make_dir(dir / "net");
    e2e::make_dir(dir / "out");
  }
  void message(int number, const Message& m) const {
    e2e::write_file(dir / ("net/" + std::to_string(number) + ".MSG"), stored_message(m));
  }
  std::string msg(int number) const { return e2e::read_file(dir / ("net/" + std::to_string(number) + ".MSG")); }
  std::string out(const std::string& name) const { return e2e::read_file(dir / ("out/" + name)); }
  e2e::RunResult run(std::vector<std::string> extra = {}, bool unprivileged = false) const {
    std::vector<std::string> args = {"-inode.prm", "-mnet", "-hout"};
    args.insert(args.end(), extra.begin(), extra.end());
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.unprivileged = unprivileged;
    return e2e::run("Zarv", args, options);
  }
  // The start of a run's output with the node's settings.
  std::string head(bool forward = true, bool convert = true) const {
    Shown s{"Node.Prm", "Net/", "Out/", "", 0, convert, false, forward};
    return kBanner + settings_text(s);
  }
};

// What a run printed after its settings, without the message scan's line.
inline std::string shown(const e2e::RunResult& r) {
  const std::string settings_end = "forward messages for other systems\r\n";
  std::size_t at = r.out.find(settings_end);
  if (at == std::string::npos) return "<no settings in: " + r.out + ">";
  std::string rest = r.out.substr(at + settings_end.size());
  std::size_t scan = rest.find("No messages (");
  if (scan != std::string::npos) rest.erase(scan, rest.find(')', scan) + 1 - scan);
  return rest;
}

// The holding path as Zarv prints it (title-cased).
inline std::string holding_shown(const e2e::RunResult& r) {
  const std::string label = "Holding area:  ";
  std::size_t at = r.out.find(label);
  if (at == std::string::npos) return "";
  at += label.size();
  return r.out.substr(at, r.out.find('\r', at) - at);
}

}  // namespace zarv
