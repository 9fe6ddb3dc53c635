// Names of stored messages and of the files in the holding area.
#include "fido/holding_names.h"

#include <cstdint>
#include <cstdio>

#include "common/ascii.h"
#include "common/dosfs.h"

namespace fido {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kMergeSuffix = ".merge";
constexpr std::string_view kPreviousSuffix = ".old";
constexpr std::string_view kSwapSuffix = ".swap";
constexpr std::size_t kPidDigitsMax = 10;
constexpr std::string_view kCommitSuffix = ".commit";
constexpr std::string_view kAsideSuffix = ".aside";
constexpr std::size_t kClockDigits = 8;

std::string clock_name(const BundleClock& clock, const char* extension) {
  char name[24];
  // Each part is masked to one byte, so it prints as two hex digits and the name fits 24 bytes.
  // For 14:05:09.50, "0E050932.PKT".
  std::snprintf(name, sizeof name, "%02X%02X%02X%02X.%s", clock.hours & 0xff, clock.minutes & 0xff,
                clock.seconds & 0xff, clock.hundredths & 0xff, extension);
  return name;
}

bool ends_with(std::string_view text, std::string_view end) {
  // same_letters makes the test ignore letter case, so ".TMP" matches ".tmp" too.
  return text.size() >= end.size() && ascii::same_letters(text.substr(text.size() - end.size()), end);
}

// Eight hex digits, a dot and the extension.
bool is_clock_name(std::string_view name, std::string_view extension) {
  // The length must be exactly eight digits, a dot and the extension. The extension is compared
  // without regard to case: "0E050932.pkt" matches "PKT".
  if (name.size() != kClockDigits + 1 + extension.size() || name[kClockDigits] != '.') return false;
  for (std::size_t i = 0; i < kClockDigits; ++i) {
    if (ascii::hex_value(name[i]) < 0) return false;
  }
  return ascii::same_letters(name.substr(kClockDigits + 1), extension);
}

}  // namespace

std::string number_hex(std::int32_t number) {
  char text[5];
  // The 16-bit cast keeps four digits: -1 gives "ffff", and bits above 16 are dropped, so text[5]
  // always fits.
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(static_cast<std::uint16_t>(number)));
  return text;
}

std::string address_hex(NodeAddress address) { return number_hex(address.net) + number_hex(address.node); }

// Only O becomes F; every other letter, C, H, D or any other, passes through unchanged.
char attach_letter(char flavour) { return flavour == kFlavourNormal ? kAttachNormal : flavour; }

std::string message_name(const std::string& message_path, int number) {
  // The number is written in decimal without padding: "/msg/" and 7 give "/msg/7.MSG".
  return message_path + std::to_string(number) + ".MSG";
}

std::string all_messages_pattern(const std::string& message_path) { return message_path + "*.MSG"; }

std::string packet_name(const std::string& holding, NodeAddress address, char flavour) {
  return holding + address_hex(address) + "." + flavour + "UT";
}

std::string attach_list_name(const std::string& holding, NodeAddress address, char letter) {
  return holding + address_hex(address) + "." + letter + "LO";
}

std::string request_list_name(const std::string& holding, NodeAddress address) {
  return holding + address_hex(address) + ".REQ";
}

std::string normal_packet_name(const std::string& holding, NodeAddress address) {
  return packet_name(holding, address, kFlavourNormal);
}

std::string normal_attach_list_name(const std::string& holding, NodeAddress address) {
  return attach_list_name(holding, address, kAttachNormal);
}

std::string busy_flag_name(const std::string& holding, NodeAddress address) {
  return holding + address_hex(address) + ".bsy";
}

bool parse_holding_name(std::string_view name, NodeAddress* address, std::string_view* extension) {
  // The name must be exactly twelve characters with a dot at index 8. The extension's letters are
  // not checked.
  if (name.size() != kAddressDigits + 1 + kExtensionSize || name[kAddressDigits] != '.') return false;
  std::uint16_t parts[2] = {0, 0};
  for (std::size_t i = 0; i < kAddressDigits; ++i) {
    int v = ascii::hex_value(name[i]);
    if (v < 0) return false;
    // i / 4 picks net for the first four digits and node for the next four, each built up in 16
    // bits. In "ffff0001" the net digits are ffff and the node is 1.
    std::uint16_t& part = parts[i / 4];
    part = static_cast<std::uint16_t>(part * 16 + v);
  }
  *address = NodeAddress{static_cast<std::int16_t>(parts[0]), static_cast<std::int16_t>(parts[1])};
  *extension = name.substr(kAddressDigits + 1);
  return true;
}

std::string zone_outbound(std::string_view holding_on_disk, int zone) {
  std::string_view path = holding_on_disk;
  while (!path.empty() && dos::is_separator(path.back())) path.remove_suffix(1);
  const std::string_view name = path.substr(dos::last_component(path));
  if (name.empty() || name == "." || name == "..") return "";
  char quasi[8];
  // %03x of the 16-bit zone gives three digits, or four above 0xfff. The eight bytes hold the dot,
  // the digits and the NUL.
  std::snprintf(quasi, sizeof quasi, ".%03x", static_cast<unsigned>(static_cast<std::uint16_t>(zone)));
  return std::string(path) + quasi + "/";
}

bool parse_zone_outbound(std::string_view holding_name, std::string_view name, int* zone) {
  // The name needs the exact holding name, a dot and at least three digits, hence the +4 length
  // test.
  if (name.size() < holding_name.size() + 4 || name.substr(0, holding_name.size()) != holding_name ||
      name[holding_name.size()] != '.') {
    return false;
  }
  const std::string_view digits = name.substr(holding_name.size() + 1);
  if (digits.size() > 4) return false;
  int value = 0;
  for (char c : digits) {
    const int v = ascii::hex_value(c);
    if (v < 0) return false;
    value = value * 16 + v;
  }
  // Three digits up to 4095; four only above it, as they are built.
  if (value == 0 || (digits.size() == 4) != (value > 0xfff)) return false;
  *zone = value;
  return true;
}

std::string point_directory(const std::string& outbound, NodeAddress boss) {
  return outbound + address_hex(boss) + ".pnt/";
}

std::string replace_extension(std::string_view path, std::string_view extension) {
  std::string copy(path);
  std::size_t last = dos::last_component(copy);
  // Everything after the first dot of the last component is replaced: "dir.x/a.b.c" with "PKT"
  // gives "dir.x/a.PKT". "a" gives "a.PKT".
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
  // number_hex wraps the differences in 16 bits: own net 1 and target net 2 give "ffff". '0' +
  // digit gives the last letter, MO0 to MO9.
  return holding + number_hex(own.net - target.net) + number_hex(own.node - target.node) + ".MO" +
         static_cast<char>('0' + digit);
}

std::string bundle_packet_name(const BundleClock& clock) { return clock_name(clock, "PKT"); }

std::string bundle_record_name(const BundleClock& clock) { return clock_name(clock, "BND"); }

bool is_bundle_packet_name(std::string_view name) { return is_clock_name(name, "PKT"); }

bool is_bundle_record_name(std::string_view name) { return is_clock_name(name, "BND"); }

std::string archive_work_directory(const std::string& holding) { return holding + ".archiving/"; }

std::string temporary_name(std::string_view path, long pid) {
  return std::string(path) + "." + std::to_string(pid) + std::string(kTemporarySuffix);
}

std::string merge_record_name(std::string_view path) { return std::string(path) + std::string(kMergeSuffix); }

std::string previous_name(std::string_view path, long pid) {
  return std::string(path) + "." + std::to_string(pid) + std::string(kPreviousSuffix);
}

std::string swap_record_name(std::string_view path) { return std::string(path) + std::string(kSwapSuffix); }

bool parse_run_name(std::string_view name, std::string_view* base, long* pid) {
  std::size_t end = 0;
  if (ends_with(name, kTemporarySuffix)) end = name.size() - kTemporarySuffix.size();
  else if (ends_with(name, kPreviousSuffix)) end = name.size() - kPreviousSuffix.size();
  else return false;
  // The search starts before the suffix to find the dot ahead of the pid. "00010002.OUT.123.tmp"
  // has end 16 and a dot at 12, giving base "00010002.OUT" and pid 123. The name ".tmp" finds its
  // dot at 0 and fails.
  const std::size_t dot = name.rfind('.', end == 0 ? 0 : end - 1);
  // dot == 0 refuses an empty base, and the pid must have one to ten characters.
  if (dot == std::string_view::npos || dot == 0 || end - dot - 1 == 0 || end - dot - 1 > kPidDigitsMax) return false;
  long value = 0;
  for (std::size_t i = dot + 1; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  // Pid 0 is refused ("a.0.tmp"), while leading zeros are accepted.
  if (value <= 0) return false;
  *base = name.substr(0, dot);
  *pid = value;
  return true;
}

std::string set_aside_name(std::string_view path) { return std::string(path) + std::string(kAsideSuffix); }

bool is_set_aside_name(std::string_view name) { return ends_with(name, kAsideSuffix); }

std::string packing_record_name(std::string_view holding) {
  return std::string(holding) + "PACKING" + std::string(kCommitSuffix);
}

bool is_in_progress_name(std::string_view name) {
  std::string_view base;
  long pid = 0;
  // "PACKING.commit" matches by its suffix, and bundle names match through is_clock_name. A node
  // file such as "00010002.OUT" matches none of these.
  return ends_with(name, kTemporarySuffix) || ends_with(name, kMergeSuffix) || ends_with(name, kCommitSuffix) ||
         ends_with(name, kAsideSuffix) || ends_with(name, kSwapSuffix) || parse_run_name(name, &base, &pid) ||
         is_clock_name(name, "PKT") || is_clock_name(name, "BND");
}

}  // namespace fido
