// The state of one run of Zarv: settings, parameter data, work list and the current packet.
// The run sequence owns one ZarvState; every phase takes it by reference, and a test makes a
// fresh one for each case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fido/node_address.h"
#include "fido/node_settings.h"
#include "fido/outbound_layout.h"
#include "fido/packet.h"
#include "fido/parameter_file.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/packing_commit.h"
#include "mailmgr/run_lock.h"

namespace zarv {

// The settings of a run, from the command line.
struct Settings {
  std::string info_file;     // -i: the host's parameter file
  std::string message_path;  // -m: ends in a separator when not empty
  std::string holding_area;  // -h: ends in a separator when not empty
  std::string prescan_file;  // -p: route file run before the scan (empty: none)
  std::string control_file;  // -c: route file run after packing (empty: none)
  char schedule_tag = 0;     // -s: a letter is held in upper case; 0 for none
  bool convert_dates = true;     // -d turns it off
  bool normalize_first = false;  // -z turns it on
  bool forward = true;           // -n turns it off
  std::string log_file;          // -l: the log of the run (empty: none)
  std::string node_settings_file;  // -a: the node settings file (empty: none)
  bool unknown_option = false;   // an option that is not understood was given (-k)
};

// One destination of the work list and its message numbers in ascending order.
struct Destination {
  fido::NodeAddress address;
  std::vector<std::int16_t> numbers;
};

// The work list: destinations newest first (the reverse of the order their first message
// was met in).
struct DestinationList {
  std::vector<Destination> destinations;
};

// What the scan learnt of one message file for packing: its bytes where the memory budget
// allowed keeping them, otherwise its length where the scan read it whole.
struct ScannedMessage {
  const std::uint8_t* bytes = nullptr;  // the header and the text up to its NUL, or none
  std::uint32_t kept = 0;               // how many bytes that is
  std::int32_t length = -1;             // the file's length; -1 when not known
  std::uint8_t listed = 0;              // times the number went into the work list
  bool spelled = false;                 // its file's name on disk is the number's name exactly
  // The file's identity when the scan read it, taken where its bytes were kept and the file
  // could be opened for writing (its mark can be written): packing then needs no second open.
  // Inode 0: not taken.
  io::FileIdentity identity;
};

// The scanned messages by number (0 to 32767), and the blocks that hold the bytes they keep.
struct ScannedMessages {
  std::string path;  // the message path as spelled on disk
  std::vector<ScannedMessage> by_number;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::size_t block_used = 0;  // bytes taken of the last block
};

// A node's packet of one flavour, open for messages: an existing packet continued at its end
// marker, or a new one written under a temporary name that the mailer ignores until it is
// given its own name.
struct NodePacket {
  fido::PacketFile file;        // the packet, or its temporary while it is new (fd -1: not open)
  std::string temporary;        // the temporary's path while the packet is new, else empty
  fido::PacketHeader header{};  // the new packet's header
  bool started = false;         // the file holds a packet (at least a header and end marker)
  bool copied = false;          // an existing packet, continued in a copy under the temporary name
};

struct ZarvState {
  Settings settings;
  fido::ParameterData params;
  // The node settings file's: the own zone (0 when there is no file) and packet passwords.
  fido::NodeSettings node;
  // Where nodes' files lie: worked out from the holding area and the own zone when first
  // asked (outbounds.h), then kept.
  mutable fido::OutboundLayout layout;
  DestinationList work;
  ScannedMessages scanned;
  NodePacket packet;  // the route commands' current packet
  // The last packets the route commands closed (newest last): a packet opened again by a
  // later command is continued without walking it again. Routing one net a line into one
  // uplink would otherwise walk the uplink's growing packet once a line.
  std::vector<fido::PacketEnd> closed_packets;
  // Bundle packet names made in this run (upper case). None is made twice: an archive
  // holds the earlier one under that name, and the archiver would replace it.
  std::set<std::string> bundle_names;
  // The records of the archives settled in this run, removed once what they did is on disk.
  std::vector<std::string> settled_bundle_records;
  // The packets packing wrote and the marks that wait for them, until the commit.
  PackingCommit commit;
  // Messages whose files changed after this time are still being written (nanoseconds).
  std::int64_t quiet_since_ns = 0;
  std::int64_t quiet_wait_left_ns = 0;  // how much longer the run may wait for them
  // Stored messages that a stopped run packed and that could not be marked since: they are
  // in a packet, and are not packed again.
  std::set<std::string> packed_unmarked;
  // The mailer's busy flags this run holds, and the nodes it found busy.
  BusyFlags busy;
  // The lock of the holding area, held for the run's life.
  RunLock lock;
  // Failures the run carried on past (each reported where it happened): the run ends with
  // kExitCarriedOn when there were any.
  int failures = 0;
};

// Counts a failure that the run carries on past.
inline void carried_on(ZarvState& state) { ++state.failures; }

}  // namespace zarv
