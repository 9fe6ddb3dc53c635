// The crash test's node and its model.
#include "tests/crash/crash_model.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "common/bytes.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"

namespace crash {
namespace {

using fido::NodeAddress;

// The marker every model message text starts with; message_id compares it without its NUL, so its
// 9 bytes fix where the six-digit id begins.
constexpr char kIdWord[] = "CRASH-ID ";
// One fixed date goes into every stored and packed message, so the same seed always writes the
// same bytes.
constexpr char kDate[] = "01 Jan 26  00:00:00";
constexpr int kNodesPerNet = 16;
// make_node picks from this table by an index drawn from 0 to 4, so it must hold exactly five
// nets.
const int kNets[] = {50, 100, 200, 300, 400};

// The route file: every route action, on nodes the messages go to.
constexpr char kRouteFile[] =
    "; every route action on the crash test's node\n"
    "leave 300/all\n"
    "normhold 100/13 100/14\n"
    "normcrash 100/15\n"
    "uncrash 100/16\n"
    "unhold 100/20 100/21\n"
    "direct 100/17\n"
    "poll 100/30 100/31 200/40\n"
    "hold 200/1 200/2 200/3 200/4 200/5 200/6 200/7 200/8\n"
    "  200/9 200/10\n"
    "crash 400/1 400/2 400/3\n"
    "arcto 100/7 100/8 100/9\n"
    "onehold 100/10 100/11 100/12\n"
    "onecrash 400/all\n"
    "send 300/1 300/2 300/3\n"
    "route\n"
    "docrash\n"
    "send others\n";

// Both message_text and message_id hash through here, so the SUM a message carries and the one it
// is checked against are computed the same way.
std::uint32_t fnv1a(const std::string& bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Success is judged after close, so a failed open or write reports false with the path in why; the
// directory must already exist.
bool write_file(const std::string& path, const std::string& bytes, std::string* why) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  *why = "can't write " + path;
  return false;
}

// v is narrowed to int16_t before put_i16le, so only its low 16 bits are written.
std::string le16(int v) {
  std::uint8_t b[2];
  put_i16le(b, static_cast<std::int16_t>(v));
  return std::string(reinterpret_cast<char*>(b), 2);
}

// Lowest byte first: 0x01020304 gives the bytes 04 03 02 01.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// Everything is zero except the version byte and this node's own net and node, each two
// little-endian bytes at its offset in the own-address table.
std::string parameter_file() {
  std::string s(fido::kParameterFileSize, '\0');
  s[fido::kParamVersionOffset] = static_cast<char>(fido::kParamVersion);
  s.replace(fido::kOwnTableOffset + fido::kOwnEntryNodeOffset, 2, le16(kOwn.node));
  s.replace(fido::kOwnTableOffset + fido::kOwnEntryNetOffset, 2, le16(kOwn.net));
  return s;
}

// The fields of a model message as stored.
fido::StoredFields fields_of(const ModelMessage& m, NodeAddress orig, bool kill, const std::string& subject) {
  // The destination is always m.dest and the to name carries the id; the kind picks the attributes
  // (C crash, H hold for pickup, A file attached and local, R file request, N none), and kill adds
  // kill-sent.
  fido::StoredFields f;
  f.from = "Crash Tester";
  f.to = "User " + std::to_string(m.id);
  f.subject = subject;
  f.date = kDate;
  f.orig = orig;
  f.dest = m.dest;
  std::uint16_t a = 0;
  if (m.kind == 'C') a |= fido::kAttrCrash;
  if (m.kind == 'H') a |= fido::kAttrHoldForPickup;
  if (m.kind == 'A') a |= fido::kAttrFileAttached | fido::kAttrLocal;
  if (m.kind == 'R') a |= fido::kAttrFileRequest;
  if (kill) a |= fido::kAttrKillSent;
  f.attributes = a;
  return f;
}

// A packed message as a packet holds it.
std::string packed(const ModelMessage& m, const std::string& body) {
  // From this node, without kill-sent, with a fixed subject; the five NUL-ended texts follow the
  // fixed part as date, to, from, subject, text, the order parse_packet reads.
  const fido::StoredHeader h = make_stored_header(fields_of(m, kOwn, false, "Packed before"));
  const fido::PackedFixed fixed = fido::make_packed_fixed(h);
  return std::string(fixed.begin(), fixed.end()) + fido::packed_text(kDate) + fido::packed_text("User " + std::to_string(m.id)) +
         fido::packed_text("Crash Tester") + fido::packed_text("Packed before") +
         fido::packed_text(message_text(m.id, body));
}

std::string packet_of(NodeAddress to, const std::string& messages) {
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1;
  const fido::PacketHeader h = fido::make_packet_header(kOwn, to, when);
  // The two trailing zero bytes are the end marker that parse_packet stops at.
  return std::string(h.begin(), h.end()) + messages + std::string(2, '\0');
}

// CRC-16 as ARC keeps it (polynomial A001, reflected, starting at 0).
std::uint16_t arc_crc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// An ARC archive holding the file stored (method 2).
std::string arc_of(const std::string& name, const std::string& bytes) {
  // The name is padded or cut to 13 bytes; then come the size twice (stored and original, equal
  // since nothing is compressed), a fixed word, a zero word and the CRC, and 0x1a 0x00 ends the
  // archive.
  std::string header = std::string("\x1a\x02", 2) + name;
  header.resize(2 + 13, '\0');
  header += le32(static_cast<std::uint32_t>(bytes.size())) + le16(0x5c21) + le16(0) + le16(arc_crc(bytes)) +
            le32(static_cast<std::uint32_t>(bytes.size()));
  return header + bytes + std::string("\x1a\x00", 2);
}

}  // namespace

std::string message_text(int id, const std::string& body) {
  char head[64];
  // For id 42 the head reads "CRASH-ID 000042 SUM " plus eight hex digits and a CR, 29 bytes;
  // message_id reads fixed offsets, so ids must fit six digits.
  std::snprintf(head, sizeof head, "%s%06d SUM %08x\r", kIdWord, id, static_cast<unsigned>(fnv1a(body)));
  return head + body;
}

// The id comes back whenever the marker and a 29-byte head are there, even when the sum fails;
// only whole tells whether the body matched.
int message_id(const std::string& text, bool* whole) {
  *whole = false;
  const std::size_t word = sizeof kIdWord - 1;
  if (text.compare(0, word, kIdWord) != 0 || text.size() < word + 20) return 0;
  const int id = std::atoi(text.substr(word, 6).c_str());
  // The sum follows the marker, id and " SUM " at offset 20; the body follows the head's CR at
  // offset 29.
  const std::string sum = text.substr(word + 11, 8);
  const std::size_t body_at = word + 20;
  auto sums_to = [&](const std::string& body) {
    char expect[16];
    std::snprintf(expect, sizeof expect, "%08x", static_cast<unsigned>(fnv1a(body)));
    return sum == expect;
  };
  std::string body = text.substr(body_at);
  bool matches = sums_to(body);
  // A packed message may end with the Via line its packer added (a CR before it where the
  // text's last line ran on): no part of the body.
  const std::size_t via = body.rfind("\x01Via ");
  // The Via line is dropped only when it is the last line: it starts the body or follows a CR, and
  // its only CR is the body's final byte.
  if (!matches && via != std::string::npos && (via == 0 || body[via - 1] == '\r') && body.back() == '\r' &&
      body.find('\r', via) == body.size() - 1) {
    body.erase(via);
    // The body may end right before the Via line, or the packer added a CR to end the last line,
    // which is then dropped before hashing again.
    matches = sums_to(body) || (!body.empty() && sums_to(body.substr(0, body.size() - 1)));
  }
  *whole = matches && text[body_at - 1] == '\r';
  return id;
}

std::string request_name(int id) {
  char name[16];
  // Id 42 gives "F000042.ZIP"; the checker looks for this line in the destination's request list.
  std::snprintf(name, sizeof name, "F%06d.ZIP", id);
  return name;
}

bool make_node(const std::string& dir, int count, unsigned seed, std::string* why) {
  // Every choice draws from this one generator in a fixed order, so seed and count fix the whole
  // node; inserting or moving a pick changes every later message.
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto body = [&]() {
    // About 3 bodies in 100 run 5000 to 11999 bytes, the rest 20 to 1519; one byte in twenty is CR
    // and the others are printable 32 to 126, so a body never holds the NUL that ends a stored
    // text.
    int length = pick(100) < 3 ? 5000 + pick(7000) : 20 + pick(1500);
    std::string b;
    for (int i = 0; i < length; ++i) b += static_cast<char>(pick(20) == 0 ? '\r' : ' ' + pick(95));
    return b;
  };
  const std::string hold = dir + "/hold/";
  const std::string files = dir + "/files/";
  Model model;
  if (!write_file(dir + "/zarv.prm", parameter_file(), why) || !write_file(dir + "/route.ctl", kRouteFile, why)) {
    return false;
  }
  // Files that attaches send along.
  for (int k = 0; k < 8; ++k) {
    if (!write_file(files + "a" + std::to_string(k) + ".bin", body(), why)) return false;
  }
  const NodeAddress attach_nodes[] = {{100, 7}, {200, 11}, {400, 2}, {300, 5}};
  for (int id = 1; id <= count; ++id) {
    ModelMessage m;
    m.id = id;
    const int net = kNets[pick(5)];
    // The node is 0 one time in ten, else 1 to kNodesPerNet.
    m.dest = NodeAddress{static_cast<std::int16_t>(net), static_cast<std::int16_t>(pick(10) == 0 ? 0 : 1 + pick(kNodesPerNet))};
    if (m.dest.net == kOwn.net && m.dest.node == kOwn.node) m.dest.node = 6;  // mail for this node stays
    const int roll = pick(100);
    // The thresholds give 72% normal, 12% crash, 10% hold, 3% attach and 3% request.
    m.kind = roll < 72 ? 'N' : roll < 84 ? 'C' : roll < 94 ? 'H' : roll < 97 ? 'A' : 'R';
    std::string subject = "Message " + std::to_string(id);
    NodeAddress orig{static_cast<std::int16_t>(kNets[pick(5)]), static_cast<std::int16_t>(1 + pick(kNodesPerNet))};
    if (m.kind == 'A') {
      // An attach goes from this node to one of four fixed nodes, its subject the full path of one
      // of the eight attach files.
      m.dest = attach_nodes[pick(4)];
      subject = files + "a" + std::to_string(pick(8)) + ".bin";
      orig = kOwn;
    }
    if (m.kind == 'R') subject = request_name(id);
    // About 40 in 100 stored messages get kill-sent.
    const fido::StoredHeader h = make_stored_header(fields_of(m, orig, pick(100) < 40, subject));
    std::string stored(h.raw.begin(), h.raw.end());
    stored += message_text(id, body()) + std::string(1, '\0');
    if (!write_file(dir + "/msg/" + std::to_string(id) + ".MSG", stored, why)) return false;
    // Ids run from 1 in push order, so model.messages[id - 1] is message id, which the checker
    // relies on.
    model.messages.push_back(m);
  }
  // Messages packed before the run: in no-send, hold and crash packets, and in a bundle
  // packet of a listed mail archive.
  struct Prepacked {
    const char* name;
    NodeAddress node;
    int messages;
  };
  const Prepacked prepacked[] = {{"012c0001.NOT", {300, 1}, 3},  {"012c0002.NOT", {300, 2}, 2},
                                 {"00640014.HUT", {100, 20}, 2}, {"00640015.HUT", {100, 21}, 2},
                                 {"00640010.CUT", {100, 16}, 2}, {"01020304.PKT", {200, 1}, 3}};
  // Prepacked ids continue after count and are marked not stored, so the checker counts them as
  // already sent.
  int id = count;
  for (const Prepacked& p : prepacked) {
    std::string messages;
    for (int k = 0; k < p.messages; ++k) {
      ModelMessage m;
      m.id = ++id;
      m.dest = p.node;
      m.stored = false;
      messages += packed(m, body());
      model.messages.push_back(m);
    }
    const std::string packet = packet_of(p.node, messages);
    // This packet is not written loose: it goes into an ARC archive in the holding area, and an
    // attach list names that archive with a leading '#'.
    if (std::string(p.name) == "01020304.PKT") {
      const std::string archive = hold + "ff9c0004.MO1";  // 100/5 less 200/1
      if (!write_file(archive, arc_of(p.name, packet), why) ||
          !write_file(hold + "00c80001.HLO", "#" + archive + "\n", why)) {
        return false;
      }
    } else if (!write_file(hold + p.name, packet, why)) {
      return false;
    }
  }
  // Two more attach lists, each naming an attach file written above.
  if (!write_file(hold + "012c0003.NFO", files + "a1.bin\n", why) ||
      !write_file(hold + "00640011.FLO", files + "a2.bin\n", why)) {
    return false;
  }
  // The model is written last, so a node that has model.txt has all its other files.
  if (!write_model(dir + "/model.txt", model)) {
    *why = "can't write the model";
    return false;
  }
  return true;
}

bool write_model(const std::string& path, const Model& model) {
  std::ofstream out(path);
  for (const ModelMessage& m : model.messages) {
    // One line per message, as "7 200 3 C 1": id, net, node, kind and stored as 0 or 1, the fields
    // read_model reads back.
    out << m.id << ' ' << m.dest.net << ' ' << m.dest.node << ' ' << m.kind << ' ' << (m.stored ? 1 : 0) << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

bool read_model(const std::string& path, Model* model) {
  std::ifstream in(path);
  if (!in) return false;
  ModelMessage m;
  int net = 0, node = 0, stored = 0;
  model->messages.clear();
  // Reading stops at the first line whose five fields do not parse; kind is a single character.
  while (in >> m.id >> net >> node >> m.kind >> stored) {
    m.dest = NodeAddress{static_cast<std::int16_t>(net), static_cast<std::int16_t>(node)};
    m.stored = stored != 0;
    model->messages.push_back(m);
  }
  // An empty model reads as failure, just like a missing file.
  return !model->messages.empty();
}

}  // namespace crash
