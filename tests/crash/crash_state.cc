// The crash test's checker: every place a message can be, read and counted.
#include "tests/crash/crash_state.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/ascii.h"
#include "common/bytes.h"
#include "fido/archive_members.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "fido/stored_message.h"

namespace crash {
namespace {

namespace fs = std::filesystem;
using fido::NodeAddress;

// Members larger than 64 << 20 bytes (64 MiB) are not read.
constexpr std::uint64_t kMemberLimit = 64u << 20;

// Only the destination and message text of a packed message; the date, to, from and subject texts
// are passed over.
struct Packed {
  NodeAddress dest;
  std::string text;
};

// Where each message was found.
struct Places {
  int sent = 0;       // places the mailer sends
  int in_flight = 0;  // bundle packets
};

// A missing or unreadable file reads as empty, which stored_state takes as deleted.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The caller must ensure at + 2 does not pass the end of b.
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return get_u16le(reinterpret_cast<const std::uint8_t*>(b.data() + at));
}

// The text at pos up to its NUL; false when the NUL is missing.
bool text_at(const std::string& b, std::size_t* pos, std::string* text) {
  const std::size_t nul = b.find('\0', *pos);
  if (nul == std::string::npos) return false;
  *text = b.substr(*pos, nul - *pos);
  *pos = nul + 1;
  return true;
}

// A packet's messages, as a tosser reads it: header, packed messages, end marker.
bool parse_packet(const std::string& b, std::vector<Packed>* out, std::string* why) {
  if (b.size() < fido::kEmptyPacketSize) {
    *why = "shorter than a header and an end marker (" + std::to_string(b.size()) + " bytes)";
    return false;
  }
  std::size_t pos = fido::kPacketHeaderSize;
  for (;;) {
    if (pos + 2 > b.size()) {
      *why = "no end marker";
      return false;
    }
    const std::uint16_t type = u16_at(b, pos);
    if (type == 0) return true;
    // Any other type word, or a fixed part that runs past the end, stops the parse as damage.
    if (type != fido::kPackedMessageType || pos + fido::kPackedFixedSize > b.size()) {
      *why = "no packed message at offset " + std::to_string(pos);
      return false;
    }
    Packed p;
    p.dest = NodeAddress{static_cast<std::int16_t>(u16_at(b, pos + fido::kPmDestNetOffset)),
                         static_cast<std::int16_t>(u16_at(b, pos + fido::kPmDestNodeOffset))};
    pos += fido::kPackedFixedSize;
    std::string field;
    // The five texts run date, to, from, subject, text, so after the loop field holds the message
    // text.
    for (int k = 0; k < 5; ++k) {
      if (!text_at(b, &pos, &field)) {
        *why = "a message cut off at offset " + std::to_string(pos);
        return false;
      }
    }
    p.text = field;
    out->push_back(std::move(p));
  }
}

bool is_hex8(const std::string& name) {
  // Eight hex digits and a dot, as in "00640014.HUT"; read_holding also requires a length of 12.
  if (name.size() < 9 || name[8] != '.') return false;
  for (int i = 0; i < 8; ++i) {
    if (ascii::hex_value(name[static_cast<std::size_t>(i)]) < 0) return false;
  }
  return true;
}

// read_holding fills places, requested, listed_archives and owed_marks; judge then reads them, so
// it must come second.
struct Checker {
  const Model& model;
  StateCheck result;
  std::map<int, Places> places;
  std::set<std::string> listed_archives;
  std::map<std::pair<int, int>, std::set<std::string>> requested;  // node -> request lines

  void note(const std::string& text) {
    // At most 40 notes are kept; the counts go on rising past that.
    if (result.notes.size() < 40) result.notes.push_back(text);
  }
  void damage(const std::string& text) {
    ++result.damage;
    note("damage: " + text);
  }

  // Counts the messages of a packet found where the mailer sends it (or in flight).
  void count_packet(const std::string& what, const std::string& bytes, bool in_flight) {
    std::vector<Packed> messages;
    std::string why;
    if (!parse_packet(bytes, &messages, &why)) {
      damage(what + ": " + why);
      return;
    }
    for (const Packed& p : messages) {
      bool whole = false;
      const int id = message_id(p.text, &whole);
      if (id <= 0 || id > static_cast<int>(model.messages.size())) continue;
      const ModelMessage& m = model.messages[static_cast<std::size_t>(id - 1)];
      if (!whole) damage(what + ": message " + std::to_string(id) + " is not whole");
      if (p.dest.net != m.dest.net || p.dest.node != m.dest.node) {
        damage(what + ": message " + std::to_string(id) + " has another destination");
      }
      if (in_flight) {
        ++places[id].in_flight;
      } else {
        ++places[id].sent;
      }
    }
  }

  // Each line loses a trailing CR; empty lines and lines starting with '~' are skipped, and a
  // leading '#' or '^' is dropped before the file is looked up as written.
  void read_list(const std::string& path, const std::string& name) {
    std::istringstream lines(read_all(path));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '~') continue;
      const std::string file = (line[0] == '#' || line[0] == '^') ? line.substr(1) : line;
      if (!fs::is_regular_file(file)) {
        damage(name + " names the missing file " + file);
        continue;
      }
      const std::string base = fs::path(file).filename().string();
      // Only 12-character names ending in ".MO" plus one more character count as mail archives.
      if (base.size() == 12 && ascii::same_letters(base.substr(8, 3), ".MO")) listed_archives.insert(file);
    }
  }

  // Each member is parsed as a packet and counted as sent, not in flight.
  void read_archive(const std::string& path) {
    const fido::ArchiveListing listing = fido::list_archive_members(path);
    if (listing.result != fido::ArchiveRead::ok) {
      damage("listed archive " + path + " does not list whole: " + listing.detail);
      return;
    }
    for (const fido::ArchiveMember& member : listing.members) {
      std::vector<unsigned char> bytes;
      std::string detail;
      if (fido::read_archive_member(path, member.name, kMemberLimit, bytes, detail) != fido::ArchiveRead::ok) {
        damage("member " + member.name + " of " + path + " cannot be read: " + detail);
        continue;
      }
      count_packet(path + ":" + member.name, std::string(bytes.begin(), bytes.end()), false);
    }
  }

  void read_holding(const std::string& hold) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(hold)) names.push_back(e.path().filename().string());
    for (const std::string& name : names) {
      const std::string path = hold + "/" + name;
      const std::string up = ascii::upper_of(name);
      // Directories, in-progress names and busy flags count as leftovers; bundle packets are
      // exempt and counted in flight.
      if (fs::is_directory(path) || fido::is_in_progress_name(name) || ascii::upper_of(fs::path(name).extension().string()) == ".BSY") {
        // Records, temporaries, bundle packets, busy flags, the work directory.
        if (!fido::is_bundle_packet_name(name)) ++result.leftovers;
        if (!fido::is_bundle_packet_name(name)) note("left over: " + name);
      }
      if (fido::is_bundle_packet_name(name)) {
        count_packet(name, read_all(path), true);
        continue;
      }
      if (up == "PACKING.COMMIT") read_packing_record(read_all(path));
      if (!is_hex8(name) || name.size() != 12) continue;
      const std::string ext = up.substr(9);
      // Letters "UT" in places two and three (HUT, CUT) or N?T (NOT) make a packet; "LO" there or
      // N?O (NFO) make an attach list.
      const bool packet = (ext[1] == 'U' && ext[2] == 'T') || (ext[0] == 'N' && ext[2] == 'T');
      const bool list = (ext[1] == 'L' && ext[2] == 'O') || (ext[0] == 'N' && ext[2] == 'O');
      if (packet) count_packet(name, read_all(path), false);
      if (list) read_list(path, name);
      if (ext == "REQ") {
        NodeAddress node;
        std::string_view e;
        // The request list's node comes from its file name; each line becomes one request for that
        // node.
        fido::parse_holding_name(name, &node, &e);
        std::istringstream lines(read_all(path));
        std::string line;
        while (std::getline(lines, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          requested[{node.net, node.node}].insert(line);
        }
      }
    }
    // Archives are read after the loop, once every list has been seen; the set counts an archive
    // named by two lists once.
    for (const std::string& archive : listed_archives) read_archive(archive);
  }

  // The messages whose marks a packing record still owes: packed, their flags held, marked by
  // the next run (its lines "M<TAB>path<TAB>..."; the record counts only when whole).
  std::set<std::string> owed_marks;
  void read_packing_record(const std::string& text) {
    // A record that does not end "end\n" is not whole and owes no marks.
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("M\t", 0) != 0) continue;
      const std::size_t end = line.find('\t', 2);
      // The path runs from after "M\t" to the next tab or the line's end; only its file name,
      // upper-cased, is kept.
      const std::string path = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
      owed_marks.insert(ascii::upper_of(fs::path(path).filename().string()));
    }
  }

  // The stored message of a model message: 'u' unsent, 's' marked Sent (or its mark owed by a
  // packing record), 'd' deleted.
  char stored_state(const std::string& msg_dir, int id) const {
    const std::string name = std::to_string(id) + ".MSG";
    // A mark owed by a whole packing record counts as Sent whatever the file holds.
    if (owed_marks.count(name) != 0) return 's';
    const std::string bytes = read_all(msg_dir + "/" + name);
    // A missing or empty file is deleted; one shorter than a stored header counts as unsent.
    if (bytes.empty()) return 'd';
    if (bytes.size() < fido::kStoredHeaderSize) return 'u';
    return (u16_at(bytes, fido::kAttributeOffset) & fido::kAttrSent) ? 's' : 'u';
  }

  void judge(const std::string& msg_dir) {
    std::set<std::pair<int, int>> dup_nodes;
    for (const ModelMessage& m : model.messages) {
      const Places p = places[m.id];
      // A message packed before the run counts as already sent.
      const char state = m.stored ? stored_state(msg_dir, m.id) : 's';
      if (state == 'u') ++result.unsent;
      if (m.kind == 'R') {
        // A request is lost once its stored message is no longer unsent and no request-list line
        // for its destination names it.
        const bool requested_now = requested[{m.dest.net, m.dest.node}].count(request_name(m.id)) != 0;
        if (state != 'u' && !requested_now) {
          ++result.lost;
          note("lost: request " + std::to_string(m.id));
        }
        continue;
      }
      if (state != 'u' && p.sent + p.in_flight == 0) {
        ++result.lost;
        note("lost: message " + std::to_string(m.id) + (state == 'd' ? " (deleted)" : " (marked Sent)"));
      }
      if (p.sent == 0 && p.in_flight > 0) ++result.in_flight;
      // Sent once and still unsent makes 2 copies, a duplicate; unsent and found nowhere makes 1;
      // copies in flight never count here.
      const int copies = p.sent + (state == 'u' ? 1 : 0);
      if (copies > 1 && p.sent > 0) {
        ++result.duplicates;
        dup_nodes.insert({m.dest.net, m.dest.node});
        note("duplicate: message " + std::to_string(m.id) + " in " + std::to_string(p.sent) + " places" +
             (state == 'u' ? " and still unsent" : ""));
      }
    }
    // The number of distinct destinations among the duplicates.
    result.duplicate_nodes = static_cast<int>(dup_nodes.size());
  }
};

}  // namespace

StateCheck check_node(const std::string& dir, const Model& model) {
  Checker c{model, {}, {}, {}, {}, {}};
  c.read_holding(dir + "/hold");
  c.judge(dir + "/msg");
  return c.result;
}

}  // namespace crash
