// Holding-area maintenance: flavour changes by renaming, no-send names given back, and the
// merging of packets and attach lists whose new name is taken.
//
// A flavour change works through the matching names in batches of 256 in directory order;
// after each full batch the directory is searched again, so that names that could not be
// changed are tried again. The search is not repeated on disk: the set of matching names is
// kept up to date as files are renamed, which gives the same batches in linear time.
#include "mailmgr/flavour.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/packet.h"

namespace {

constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kAddressDigits = 8;
constexpr std::size_t kExtensionSize = 3;
constexpr std::size_t kCopyBufferSize = 32768;

std::array<std::uint8_t, kCopyBufferSize> g_copy_buffer;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_of(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name in the order the directory search gives: letters upper-cased first.
struct SortedName {
  std::string upper;
  std::string name;
  auto operator<=>(const SortedName&) const = default;
};

// Writes all the bytes at the descriptor's position.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exact_at(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

void report_merge_failure(const std::string& old_path, const std::string& new_path) {
  std::string label = "Can't merge '" + old_path + "' into '" + new_path + "'";
  error_line(label.c_str());
}

void collision(const std::string& old_path, const std::string& new_path) {
  con_printf("\rName collision cannot be avoided '%s' -=> '%s'\n", old_path.c_str(), new_path.c_str());
}

// A merge that worked deletes the old file; one that failed is reported and keeps it. An old
// file that cannot be deleted is reported too, but counts as merged, so that its contents are
// not appended a second time.
bool finish_merge(bool ok, const std::string& old_path, const std::string& new_path) {
  if (!ok) {
    report_merge_failure(old_path, new_path);
    return false;
  }
  if (!dos::remove_file(old_path)) error_line(("Can't delete " + old_path).c_str());
  return true;
}

// Closes a descriptor and keeps the errno of an earlier failure.
void close_quietly(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// Writes a line feed at the end of a text file open for reading and writing (positioned at its
// end) unless it is empty or ends with one.
bool end_last_line(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_CUR);
  if (size <= 0) return size == 0;
  std::uint8_t last = 0;
  if (!read_exact_at(fd, &last, 1, size - 1)) return false;
  return last == '\n' || write_all(fd, reinterpret_cast<const std::uint8_t*>("\n"), 1);
}

// The new extension of a name, or false when the name is passed over.
bool new_extension(std::string_view extension, char flavour, std::string& out) {
  if (flavour == kRestoreMode) {
    char third = upper(extension[2]);
    if (third == 'O') {
      out = std::string(1, extension[1]) + "LO";
    } else if (third == 'T') {
      out = std::string(1, extension[1]) + "UT";
    } else {
      return false;
    }
  } else {
    char second = upper(extension[1]);
    char first;
    if (second == 'L') {
      first = flavour == kToNormal ? 'F' : flavour;
    } else if (second == 'U') {
      first = flavour == kToNormal ? 'O' : flavour;
    } else {
      return false;
    }
    out = std::string(1, first) + std::string(extension.substr(1));
  }
  // The new extension is spelled as this system builds names, whatever case was found.
  out = upper_of(out);
  // A file that has the target name already stays as it is.
  return out != upper_of(extension);
}

}  // namespace

bool parse_holding_name(std::string_view name, NodeAddress& address, std::string_view& extension) {
  if (name.size() != kAddressDigits + 1 + kExtensionSize || name[kAddressDigits] != '.') return false;
  std::uint16_t parts[2] = {0, 0};
  for (std::size_t i = 0; i < kAddressDigits; ++i) {
    int v = hex_value(name[i]);
    if (v < 0) return false;
    std::uint16_t& part = parts[i / 4];
    part = static_cast<std::uint16_t>(part * 16 + v);
  }
  address.net = static_cast<std::int16_t>(parts[0]);
  address.node = static_cast<std::int16_t>(parts[1]);
  extension = name.substr(kAddressDigits + 1);
  return true;
}

bool change_file_flavour(const std::string& holding, const std::string& name, char flavour, bool announce,
                std::string& renamed) {
  NodeAddress address;
  std::string_view extension;
  std::string ext;
  if (!parse_holding_name(name, address, extension) || !new_extension(extension, flavour, ext)) return false;
  if (!announce) {
    if (flavour == kRestoreMode) {
      con_printf("\rSEND TO %4d/%-4d", address.net, address.node);
    } else {
      con_printf("\r%s %4d/%-4d", flavour_word(flavour), address.net, address.node);
    }
  }
  std::string new_name = name.substr(0, kAddressDigits + 1) + ext;
  std::string old_path = holding + name;
  std::string new_path = holding + new_name;
  if (!dos::exists(new_path)) {
    if (!dos::rename_file(old_path, new_path)) {
      con_printf("\r\nCan't rename '%s' to '%s'\r\n", old_path.c_str(), new_path.c_str());
      return false;
    }
    renamed = new_name;
    return true;
  }
  renamed.clear();
  if (upper(ext[2]) == 'O') return merge_attach_lists(old_path, new_path);
  return merge_packets(old_path, new_path);
}

const char* flavour_word(char flavour) {
  switch (flavour) {
    case 'C':
      return "CRASH  ";
    case 'H':
      return "HOLD   ";
    case 'D':
      return "DIRECT ";
    default:
      return "UNDO   ";
  }
}

void change_flavour(const std::string& holding, std::string_view pattern, char flavour, bool announce) {
  if (announce) con_write("\r\nNormalizing ...\r\n");
  std::set<SortedName> matching;
  for (std::string& name : dos::find_files(holding + std::string(pattern))) {
    std::string up = upper_of(name);
    matching.insert(SortedName{std::move(up), std::move(name)});
  }
  std::vector<SortedName> batch;
  while (!matching.empty()) {
    batch.clear();
    for (auto it = matching.begin(); it != matching.end() && batch.size() < kBatchSize; ++it) batch.push_back(*it);
    bool progress = false;
    for (const SortedName& found : batch) {
      std::string renamed;
      if (!change_file_flavour(holding, found.name, flavour, announce, renamed)) continue;
      progress = true;
      matching.erase(found);
      // A new name that the pattern still matches is found by the next search.
      if (!renamed.empty() && dos::wild_match(pattern, renamed)) matching.insert(SortedName{upper_of(renamed), renamed});
    }
    if (batch.size() < kBatchSize) break;
    // A full batch that changed nothing would be found again and again: its names are set
    // aside and the search goes on with the names after them.
    if (!progress) {
      for (const SortedName& found : batch) matching.erase(found);
    }
  }
  if (announce) con_write("\rNormalizing completed\r\n");
}

bool merge_attach_lists(const std::string& old_path, const std::string& new_path) {
  int in = dos::open_file(old_path, O_RDONLY);
  if (in < 0) {
    collision(old_path, new_path);
    return false;
  }
  int out = dos::open_file(new_path, O_RDWR);
  if (out < 0) {
    collision(old_path, new_path);
    ::close(in);
    return false;
  }
  con_printf("adding %s to %s\n", old_path.c_str(), new_path.c_str());
  // A last line without its line feed gets one, so that no two lines run together.
  off_t start = ::lseek(out, 0, SEEK_END);
  bool ok = start >= 0 && end_last_line(out) &&
            copy_file_data(in, out, g_copy_buffer.data(), g_copy_buffer.size()) == 0 && end_last_line(out);
  if (!ok && start >= 0) {
    int saved = errno;
    if (::ftruncate(out, start) != 0) {
      // The list keeps the lines written so far; the old list stays as well.
    }
    errno = saved;
  }
  if (::close(out) != 0) ok = false;
  close_quietly(in);
  return finish_merge(ok, old_path, new_path);
}

bool append_packet_messages(PacketFile& packet, int in) {
  struct stat old_stat;
  if (::fstat(in, &old_stat) != 0) return false;
  // The old packet's messages follow the new packet's; the old end marker is replaced by the
  // new packet's own, which the append writes (also when the old packet was cut short).
  // Only whole messages go: bytes after the old end marker, or a message cut off, would end
  // the new packet for its readers before the messages appended after them.
  off_t from = static_cast<off_t>(kPacketHeaderSize);
  off_t to = old_stat.st_size;
  std::int64_t end = 0;
  bool ok = true;
  switch (walk_packet(in, &end)) {
    case Walk::marker:
    case Walk::no_marker:
      to = static_cast<off_t>(end);
      break;
    case Walk::unknown: {
      // No packed messages this system can walk: all its bytes but a final end marker.
      std::array<std::uint8_t, kEndMarkerSize> tail{};
      if (to - from >= static_cast<off_t>(kEndMarkerSize)) {
        ok = read_exact_at(in, tail.data(), tail.size(), to - static_cast<off_t>(kEndMarkerSize));
        if (tail == kEndMarker) to -= static_cast<off_t>(kEndMarkerSize);
      }
      break;
    }
    case Walk::error:
      ok = false;
      break;
  }
  // Fewer than two bytes after the header hold no message.
  if (to - from < static_cast<off_t>(kEndMarkerSize)) to = from;
  while (ok && from < to) {
    std::size_t size = static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(g_copy_buffer.size())));
    ok = read_exact_at(in, g_copy_buffer.data(), size, from) && append_bytes(packet, g_copy_buffer.data(), size);
    from += static_cast<off_t>(size);
  }
  if (ok) ok = commit_append(packet);
  // On failure the packet is cut back to where the append began.
  if (!ok) abandon_append(packet);
  return ok;
}

bool merge_packets(const std::string& old_path, const std::string& new_path) {
  int in = dos::open_file(old_path, O_RDONLY);
  if (in < 0) {
    report_merge_failure(old_path, new_path);
    return false;
  }
  PacketFile packet;
  packet.path = new_path;
  packet.fd = dos::open_file(new_path, O_RDWR);
  bool ok = packet.fd >= 0;
  if (ok && !find_packet_end(packet)) {
    if (errno == 0) errno = EINVAL;  // shorter than a header and an end marker: no packet
    ok = false;
  }
  if (ok) ok = append_packet_messages(packet, in);
  if (packet.fd >= 0 && !close_packet_file(packet)) ok = false;
  close_quietly(in);
  return finish_merge(ok, old_path, new_path);
}

int copy_file_data(int in, int out, std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(in, buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return 0;
    if (!write_all(out, buffer, static_cast<std::size_t>(n))) return -1;
  }
}
