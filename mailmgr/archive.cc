// Mail archives: bundle packets, the archiver ARCA, and the archive's attach-list line.
#include "mailmgr/archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/holding_names.h"
#include "mailmgr/zarv_state.h"

namespace {

constexpr char kArchiver[] = "ARCA";
constexpr char kRemoveOption[] = "/D";
constexpr char kArchiveEntryMark = '#';
constexpr int kArchiveDigits = 10;
constexpr int kNewArchiveDigit = 1;
constexpr int kHundredthsValues = 256;  // the hundredths are bumped within one byte
constexpr long kNanosecondsPerHundredth = 10000000;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string hex4(std::int32_t number) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(static_cast<std::uint16_t>(number)));
  return text;
}

// The file's size, or -1 when it does not exist.
long long file_size(const std::string& path) {
  struct stat st;
  if (stat(dos::resolve(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// The search pattern (with the holding path) for the packets an entry selects, after
// widening; empty when it selects none.
std::string bundle_pattern(const std::string& holding, const NodeSpec& entry, std::int16_t own_net) {
  if (entry.net == OTHERS || entry.net == ALL) return holding + "*.OUT";
  std::int32_t net = entry.net == OURNET ? own_net : entry.net;
  if (!is_number(net)) return std::string();
  if (entry.node == ALL) return holding + hex4(net) + "*.OUT";
  if (!is_number(entry.node)) return std::string();
  return holding + hex4(net) + hex4(entry.node) + ".OUT";
}

// Renames the packet into the current directory under a bundle name from the clock, the
// hundredths bumped while the name is taken, on disk or by a bundle made earlier in the run
// (bumped names run ahead of the clock). False with errno set when it could not.
bool move_out(std::set<std::string>& used, const std::string& packet, BundleClock clock, std::string* name) {
  const int start = clock.hundredths;
  for (int k = 0; k < kHundredthsValues; ++k) {
    clock.hundredths = (start + k) % kHundredthsValues;
    *name = bundle_packet_name(clock);
    if (used.count(*name) != 0) continue;
    if (dos::rename_file(packet, *name)) {
      used.insert(*name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Positions at the end of the list, after writing a line feed when its last line has none,
// so that what is appended begins a line of its own.
bool seek_end_of_lines(std::FILE* list) {
  if (std::fseek(list, 0, SEEK_END) != 0) return false;
  long size = std::ftell(list);
  if (size <= 0) return size == 0;
  if (std::fseek(list, -1, SEEK_END) != 0) return false;
  int last = std::fgetc(list);
  if (std::fseek(list, 0, SEEK_END) != 0) return false;
  return last == '\n' || std::fputc('\n', list) != EOF;
}

// Appends every byte of the normal attach list to the open list. False on any failure.
bool copy_lines(const std::string& from, std::FILE* to) {
  std::FILE* in = dos::open_stream(from, "rb");
  if (in == nullptr) return false;
  std::vector<char> buffer(4096);
  bool ok = true;
  char last = '\n';
  std::size_t got;
  while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    ok = std::fwrite(buffer.data(), 1, got, to) == got;
    last = buffer[got - 1];
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (ok && last != '\n') ok = std::fputc('\n', to) != EOF;
  return ok && std::fflush(to) == 0;
}

// True when a line of the list names the archive: the line cut at its first blank or
// control character, what follows its first character equal to the path without regard to
// case.
bool already_listed(std::FILE* list, const std::string& archive) {
  std::string line;
  int c;
  bool more = true;
  while (more) {
    c = std::fgetc(list);
    if (c != EOF && c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    more = c != EOF;
    std::size_t cut = 0;
    while (cut < line.size() && static_cast<unsigned char>(line[cut]) > ' ') ++cut;
    if (cut > 0 && same_letters(std::string_view(line).substr(1, cut - 1), archive)) return true;
    line.clear();
  }
  return false;
}

// Lists the archive in the target's flavoured attach list, moving the lines of its normal
// attach list in first.
void list_archive(const std::string& holding, const Bundle& bundle, const std::string& archive) {
  const std::string normal = normal_attach_list_name(holding, bundle.target);
  const std::string flavoured = replace_extension(normal, std::string(1, bundle.flavour) + "LO");

  bool is_new = false;
  std::FILE* list = dos::open_stream(flavoured, "r+b");
  if (list == nullptr) {
    if (dos::exists(flavoured)) {
      // It is there but cannot be opened: it is never replaced by an empty one.
      error_line("Can't create FLO file");
      return;
    }
    con_printf("\rNew FLO file `%s' for %d/%d\r\n", flavoured.c_str(), bundle.target.net, bundle.target.node);
    list = dos::open_stream(flavoured, "w+b");
    if (list == nullptr) {
      error_line("Can't create FLO file");
      return;
    }
    is_new = true;
  }
  if (!seek_end_of_lines(list)) error_line("SEEKEND");
  if (dos::exists(normal)) {
    // The normal list goes only once all its lines are in the flavoured one.
    if (!copy_lines(normal, list)) {
      error_line("PRINT");
    } else {
      if (!dos::remove_file(normal)) error_line("Can't delete");
      is_new = false;
    }
  }
  if (!is_new) {
    if (std::fflush(list) != 0 || std::fseek(list, 0, SEEK_SET) != 0) error_line("REWIND");
    if (already_listed(list, archive)) {
      con_write("\rFile already listed for transmission.  \r\n");
      std::fclose(list);
      return;
    }
  }
  if (std::fseek(list, 0, SEEK_SET) != 0) error_line("REWIND");
  if (!seek_end_of_lines(list)) error_line("SEEKEND");
  if (std::fprintf(list, "%c%s\n", kArchiveEntryMark, archive.c_str()) < 0 || std::fflush(list) != 0) {
    error_line("PRINT");
  }
  if (std::fclose(list) != 0) error_line("CLOSE");
}

}  // namespace

BundleClock read_local_clock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  BundleClock clock;
  clock.hours = local.tm_hour;
  clock.minutes = local.tm_min;
  clock.seconds = local.tm_sec;
  clock.hundredths = static_cast<int>(now.tv_nsec / kNanosecondsPerHundredth);
  return clock;
}

std::string bundle_packet_name(const BundleClock& clock) {
  char name[16];
  std::snprintf(name, sizeof name, "%02X%02X%02X%02X.PKT", clock.hours & 0xff, clock.minutes & 0xff,
                clock.seconds & 0xff, clock.hundredths & 0xff);
  return name;
}

std::string replace_extension(std::string_view path, std::string_view extension) {
  std::string copy(path);
  std::size_t last = dos::last_component(copy);
  std::size_t dot = copy.find('.', last);
  if (dot == std::string::npos) {
    copy += '.';
  } else {
    copy.resize(dot + 1);
  }
  copy += extension;
  return copy;
}

std::string archive_path(const std::string& holding, NodeAddress own, NodeAddress target, int digit) {
  return holding + hex4(own.net - target.net) + hex4(own.node - target.node) + ".MO" + static_cast<char>('0' + digit);
}

std::string choose_archive_name(const std::string& holding, NodeAddress own, NodeAddress target) {
  con_printf("\r\nArchive is to %d/%d\r\n", target.net, target.node);
  for (int digit = 0; digit < kArchiveDigits; ++digit) {
    std::string path = archive_path(holding, own, target, digit);
    long long size = file_size(path);
    if (size < 0) continue;
    if (size > 0) {
      con_printf("Adding bundle to `%s'\r\n", path.c_str());
      return path;
    }
    // Sent and truncated by the mailer: the bundle goes into the next digit's archive.
    con_printf("Deleting old truncated `%s'\r\n", path.c_str());
    if (!dos::remove_file(path)) error_line("Can't delete");
    return archive_path(holding, own, target, (digit + 1) % kArchiveDigits);
  }
  std::string path = archive_path(holding, own, target, kNewArchiveDigit);
  con_printf("New archive `%s'\r\n", path.c_str());
  return path;
}

void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry) {
  const std::string& holding = state.settings.holding_area;
  const NodeAddress own = state.params.primary;
  if (entry.node == OTHERS) entry.net = OTHERS;
  if (entry.net == ALL || entry.net == OURNET) entry.node = ALL;
  std::string pattern = bundle_pattern(holding, entry, own.net);
  if (pattern.empty()) return;
  const std::string own_net = hex4(own.net);
  for (const std::string& name : dos::find_files(pattern)) {
    if (entry.net == OTHERS && same_letters(std::string_view(name).substr(0, own_net.size()), own_net)) continue;
    std::string packet = holding + name;
    // A node with files attached keeps its packet, unless it is of the target's net or the
    // target's node number.
    if (dos::exists(replace_extension(packet, "FLO")) && entry.net != bundle.target.net &&
        entry.node != bundle.target.node) {
      continue;
    }
    std::string moved;
    if (!move_out(state.bundle_names, packet, bundle.clock(), &moved)) {
      error_line("Can't rename");
      continue;
    }
    if (bundle.list.size() + 1 + moved.size() > kBundleListMax) archive_bundle(state, bundle);
    bundle.list += ' ';
    bundle.list += moved;
  }
}

void archive_bundle(ZarvState& state, Bundle& bundle) {
  if (bundle.list.empty()) return;
  const std::string& holding = state.settings.holding_area;
  // The archiver and the mailer find names with case: they get the path as on disk.
  const std::string archive =
      dos::resolve(choose_archive_name(holding, state.params.primary, bundle.target));
  int status = dos::run_program(kArchiver, {archive, bundle.list, kRemoveOption});
  if (status != 0) con_printf("\r\nARCA err#%d\r\n", status);
  list_archive(holding, bundle, archive);
  bundle.list.clear();
}
