// The floor of durable packing, for bench/pack.sh: the least work that packs a message base
// into an empty holding area as safely as Zarv does, in plain system calls. The run lock on
// the holding area; the message directory listed once; each message read whole; one busy
// flag per node, a link to a per-run template, held until the node's marks; each packet
// written whole under a temporary name and renamed without replacing; one syncfs; then the
// marks (a 2-byte write of the attribute word, or the file removed where it is to go).
//
// Usage: pack_floor MESSAGE_DIR HOLDING_DIR. Not a program of the node: no settings, no
// routing, the bench's own stored messages only (node 1:100/1 to 1:NET/NODE).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The stored message header: 190 bytes, the text after it up to its NUL.
constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kToOffset = 36;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kDateOffset = 144;
constexpr std::size_t kDestNodeOffset = 166;
constexpr std::size_t kOrigNodeOffset = 168;
constexpr std::size_t kCostOffset = 170;
constexpr std::size_t kOrigNetOffset = 172;
constexpr std::size_t kDestNetOffset = 174;
constexpr std::size_t kAttrOffset = 186;
constexpr std::uint16_t kAttrCrash = 0x0002;
constexpr std::uint16_t kAttrSent = 0x0008;
constexpr std::uint16_t kAttrKillSent = 0x0080;
constexpr std::uint16_t kAttrHold = 0x0200;
constexpr std::size_t kPacketHeaderSize = 58;

std::uint16_t get_u16le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put_u16le(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

// A text field up to its NUL or its width, then one NUL.
void put_text(std::string& out, const std::uint8_t* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field) : width - 1;
  out.append(reinterpret_cast<const char*>(field), n);
  out += '\0';
}

struct Message {
  std::string path;
  std::vector<std::uint8_t> bytes;
  bool goes = false;
};

// A node's packets by flavour (normal, crash, hold): the indexes of their messages.
struct Node {
  std::uint16_t net = 0, node = 0;
  std::array<std::vector<std::size_t>, 3> packets;
};

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Reads a file whole with one read where it fits the buffer (the next call shows its end).
bool read_whole(const std::string& path, std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t have = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data() + have, buffer.size() - have, static_cast<off_t>(have));
    if (n < 0) {
      ::close(fd);
      return false;
    }
    have += static_cast<std::size_t>(n);
    if (have < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  bytes->assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(have));
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pack_floor MESSAGE_DIR HOLDING_DIR\n");
    return 2;
  }
  const std::string messages = std::string(argv[1]) + "/";
  const std::string holding = std::string(argv[2]) + "/";
  const int lock = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) fail(holding);

  std::vector<std::string> names;
  DIR* dir = ::opendir(argv[1]);
  if (!dir) fail(messages);
  while (const dirent* e = ::readdir(dir)) {
    const std::size_t n = std::strlen(e->d_name);
    if (n > 4 && std::strcmp(e->d_name + n - 4, ".MSG") == 0) names.emplace_back(e->d_name);
  }
  ::closedir(dir);

  std::vector<Message> list;
  std::map<std::uint32_t, Node> nodes;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (const std::string& name : names) {
    Message m;
    m.path = messages + name;
    if (!read_whole(m.path, buffer, &m.bytes)) fail(m.path);
    if (m.bytes.size() < kHeaderSize) continue;
    const std::uint16_t attr = get_u16le(&m.bytes[kAttrOffset]);
    if (attr & kAttrSent) continue;
    m.goes = (attr & kAttrKillSent) != 0;
    const std::uint16_t net = get_u16le(&m.bytes[kDestNetOffset]);
    const std::uint16_t node = get_u16le(&m.bytes[kDestNodeOffset]);
    Node& to = nodes[static_cast<std::uint32_t>(net) << 16 | node];
    to.net = net;
    to.node = node;
    to.packets[(attr & kAttrCrash) ? 1 : (attr & kAttrHold) ? 2 : 0].push_back(list.size());
    list.push_back(std::move(m));
  }

  const std::string pid = std::to_string(static_cast<long>(::getpid()));
  const std::string flag_template = holding + "FLOORFLG." + pid + ".tmp";
  {
    const int fd = ::open(flag_template.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const std::string line = pid + " floor\n";
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) fail(flag_template);
    ::close(fd);
  }
  static constexpr const char* kExtensions[3] = {"OUT", "CUT", "HUT"};
  std::vector<std::string> flags;
  std::vector<std::size_t> packed;
  char name[32];
  for (const auto& [key, node] : nodes) {
    std::snprintf(name, sizeof name, "%04x%04x.bsy", node.net, node.node);
    const std::string flag = holding + name;
    if (::link(flag_template.c_str(), flag.c_str()) != 0) {
      if (errno == EEXIST) continue;
      fail(flag);
    }
    flags.push_back(flag);
    for (std::size_t f = 0; f < 3; ++f) {
      if (node.packets[f].empty()) continue;
      std::string packet(kPacketHeaderSize, '\0');
      packet[0] = 1;
      packet[2] = static_cast<char>(node.node & 0xff);
      packet[3] = static_cast<char>(node.node >> 8);
      packet[18] = 2;
      for (const std::size_t i : node.packets[f]) {
        const std::uint8_t* h = list[i].bytes.data();
        put_u16le(packet, 2);
        put_u16le(packet, get_u16le(h + kOrigNodeOffset));
        put_u16le(packet, get_u16le(h + kDestNodeOffset));
        put_u16le(packet, get_u16le(h + kOrigNetOffset));
        put_u16le(packet, get_u16le(h + kDestNetOffset));
        put_u16le(packet, get_u16le(h + kAttrOffset));
        put_u16le(packet, get_u16le(h + kCostOffset));
        packet.append(reinterpret_cast<const char*>(h + kDateOffset), 20);
        put_text(packet, h + kToOffset, 36);
        put_text(packet, h, 36);
        put_text(packet, h + kSubjectOffset, 72);
        const std::uint8_t* text = h + kHeaderSize;
        const std::size_t size = list[i].bytes.size() - kHeaderSize;
        const void* nul = std::memchr(text, 0, size);
        packet.append(reinterpret_cast<const char*>(text),
                      nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text) : size);
        packet += '\0';
        packed.push_back(i);
      }
      packet.append(2, '\0');
      std::snprintf(name, sizeof name, "%04x%04x.%s", node.net, node.node, kExtensions[f]);
      const std::string path = holding + name;
      const std::string temporary = path + "." + pid + ".tmp";
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) fail(temporary);
      ::close(fd);
      if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) fail(path);
    }
  }
  if (::syncfs(lock) != 0) fail(holding);
  for (const std::size_t i : packed) {
    const Message& m = list[i];
    if (m.goes) {
      if (::unlink(m.path.c_str()) != 0) fail(m.path);
      continue;
    }
    const int fd = ::open(m.path.c_str(), O_WRONLY | O_CLOEXEC);
    std::uint8_t attr[2] = {m.bytes[kAttrOffset], static_cast<std::uint8_t>(m.bytes[kAttrOffset + 1] | kAttrSent >> 8)};
    attr[0] = static_cast<std::uint8_t>(attr[0] | (kAttrSent & 0xff));
    if (fd < 0 || ::pwrite(fd, attr, 2, kAttrOffset) != 2) fail(m.path);
    ::close(fd);
  }
  for (const std::string& flag : flags) ::unlink(flag.c_str());
  ::unlink(flag_template.c_str());
  return 0;
}
