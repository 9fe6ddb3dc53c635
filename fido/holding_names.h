// Names of stored messages and of the files in the holding area.
//
// Every holding-area file of a node is named by the node's address as eight hex digits,
// "%04x%04x" (net then node, negative numbers in two's complement), a dot and an extension
// that says what the file is and with which flavour it goes: packets "?UT", attach lists
// "?LO", request lists "REQ", no-send names "N??", mail archives "MO0" to "MO9". Flavour
// letters: O normal, C crash, H hold, D direct; an attach list's normal letter is F. The
// mailer's busy flag is "%04x%04x.bsy" in lower case.
//
// Files in progress have names that no mailer acts on (a mailer acts on "?UT" and "?LO"
// with the flavours I, C, D, O, F and H, on "REQ", and on "bsy", "csy", "hld" and "try"):
//   NAME.PID.tmp       a file being written under a temporary name (packets, lists,
//                      archives, compiled nodelists), renamed to NAME when whole;
//                      unique per process
//   HHMMSSCC.PKT       a bundle packet on its way into a mail archive (clock: hours,
//                      minutes, seconds, hundredths, upper-case hex)
//   HHMMSSCC.BND       the record of a bundle: which archive it goes into
//   NAME.merge         the record of a merge of NAME into another file
//   NAME.PID.old       the second name an old file keeps while the files that replace it
//                      together are put in place (compiled nodelists, translated lists)
//   NAME.swap          the record of files being replaced together, named after the first
//   .archiving/        the archiver's work directory: links to the bundle packets it is
//                      given and the copy of the archive it adds them to (a name that begins
//                      with a dot, which no search of the holding area returns)
#pragma once

#include <string>
#include <string_view>

#include "fido/node_address.h"

namespace fido {

constexpr char kFlavourNormal = 'O';
constexpr char kFlavourCrash = 'C';
constexpr char kFlavourHold = 'H';
constexpr char kFlavourDirect = 'D';
constexpr char kAttachNormal = 'F';
constexpr char kNoSendMark = 'N';

constexpr std::size_t kAddressDigits = 8;
constexpr std::size_t kExtensionSize = 3;

// "%04x%04x" of the address.
std::string address_hex(NodeAddress address);
// "%04x" of a net or node number: four digits of an address's name.
std::string number_hex(std::int32_t number);

// The attach-list letter of a packet flavour: F for O, the flavour letter otherwise.
char attach_letter(char flavour);

// "%s%d.MSG"
std::string message_name(const std::string& message_path, int number);
// "%s*.MSG"
std::string all_messages_pattern(const std::string& message_path);
// "%s%04x%04x.%cUT"
std::string packet_name(const std::string& holding, NodeAddress address, char flavour);
// "%s%04x%04x.%cLO" with the attach-list letter given (F, C, H or D)
std::string attach_list_name(const std::string& holding, NodeAddress address, char letter);
// "%s%04x%04x.REQ"
std::string request_list_name(const std::string& holding, NodeAddress address);
// "%s%04x%04x.OUT"
std::string normal_packet_name(const std::string& holding, NodeAddress address);
// "%s%04x%04x.FLO"
std::string normal_attach_list_name(const std::string& holding, NodeAddress address);
// "%s%04x%04x.bsy": the mailer's busy flag of the node.
std::string busy_flag_name(const std::string& holding, NodeAddress address);

// The outbound of another zone, beside the holding area: the holding area's directory as
// spelled on disk with a dot and the zone in three lower-case hex digits (four above 4095),
// ending in "/": "/spool/outb/" and zone 2 give "/spool/outb.002/", as mailers look for it.
// Empty when the holding area's path ends in no directory name ("/", ".", "..").
std::string zone_outbound(std::string_view holding_on_disk, int zone);

// The zone of a directory name beside the holding area's: "outb.002" beside "outb" gives 2
// (the digits in either case). False for every other name.
bool parse_zone_outbound(std::string_view holding_name, std::string_view name, int* zone);

// The directory of a node's points in the node's outbound: "%04x%04x.pnt/".
std::string point_directory(const std::string& outbound, NodeAddress boss);

// The address whose eight hex digits name a point's files in its point directory: net 0 and
// the point number as the node ("0000pppp").
inline NodeAddress point_files_address(NodeAddress point) { return NodeAddress{0, point.point}; }

// A holding-area file name: eight hex digits (net, node), a dot and a three-letter
// extension. False for any other name; the outputs are then left alone.
bool parse_holding_name(std::string_view name, NodeAddress* address, std::string_view* extension);

// The path with its last component's extension replaced (or added after a "."): everything
// after the first dot of the last component goes.
std::string replace_extension(std::string_view path, std::string_view extension);

// The target's mail archive with the digit: holding path + "%04x%04x.MO%c" of the own net
// minus the target net and the own node minus the target node (16-bit differences).
std::string archive_path(const std::string& holding, NodeAddress own, NodeAddress target, int digit);

// A reading of the local clock, as a bundle name uses it.
struct BundleClock {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// "%02X%02X%02X%02X.PKT" of the clock; each part within one byte (two digits).
std::string bundle_packet_name(const BundleClock& clock);
// "%02X%02X%02X%02X.BND" of the clock.
std::string bundle_record_name(const BundleClock& clock);
// True for a bundle packet's bare name: eight hex digits and ".PKT" (any letter case).
bool is_bundle_packet_name(std::string_view name);
// True for a bundle record's bare name: eight hex digits and ".BND" (any letter case).
bool is_bundle_record_name(std::string_view name);

// The archiver's work directory in the holding area: holding path + ".archiving/".
std::string archive_work_directory(const std::string& holding);

// NAME.PID.tmp: the temporary name of a file being written.
std::string temporary_name(std::string_view path, long pid);
// NAME.merge
std::string merge_record_name(std::string_view path);
// NAME.PID.old: the second name of an old file while its replacement is put in place.
std::string previous_name(std::string_view path, long pid);
// NAME.swap: the record of files being replaced together.
std::string swap_record_name(std::string_view path);
// The NAME and the process id of a bare temporary or second name (NAME.PID.tmp or
// NAME.PID.old); false for every other name.
bool parse_run_name(std::string_view name, std::string_view* base, long* pid);
// NAME.aside: a file found where a packet should be that is no whole packet, set aside
// with its bytes so that nothing merges it into a packet and deletes it.
std::string set_aside_name(std::string_view path);
bool is_set_aside_name(std::string_view name);
// The packing record of a run that commits its packets: holding path + "PACKING.commit".
std::string packing_record_name(std::string_view holding);
// True for a bare name of a file in progress (temporary, second name, bundle packet, bundle
// record, merge, swap or packing record) or set aside: files that are no packet, list or
// archive of a node.
bool is_in_progress_name(std::string_view name);

}  // namespace fido
