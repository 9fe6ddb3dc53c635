// The records of mail archives in progress, and their text: a record "HHMMSSCC.BND" in the holding area (named
// from the clock) names every bundle packet before the packet is given that name, and, before
// the archiver is given them, which archive they go into and what that archive was. So the
// next run can tell whether a stopped run put the new archive in its place, and finish (list
// it, remove the bundle packets it holds) or undo (put the bundle packets back as their
// nodes' packets). A bundle packet that no record names is no file of this system's.
//
// A record is written whole under a temporary name and then given its name (or put over the
// bundle's record before it). Its lines, each ended by LF:
//   T NET NODE FLAVOUR     the archive target and the first letter of its attach list
//   M NAME NET NODE SIZE [ZONE]
//                          a bundle packet, the node whose packet it was and its size (and,
//                          once zones are known, the node's zone)
//   K NAME                 a bundle packet that the archive's checked copy holds (written
//                          before the copy replaces the archive)
//   A NAME                 the archive's bare name in the holding area (once it is known)
//   W DEVICE INODE SIZE    the archive as it was before ("W - - 0" when there was none)
//   E                      the end of the record
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/node_address.h"

namespace zarv {

// A bundle packet and the node whose normal packet it was.
struct BundleMember {
  std::string name;  // "HHMMSSCC.PKT" in the holding area
  fido::NodeAddress node;
  std::int64_t size = 0;
  bool taken = false;  // the archive's checked copy holds it
};

// A mail archive as it is at one moment: whether it exists, and which file it is.
struct ArchiveIdentity {
  bool exists = false;
  io::FileIdentity file;
};

struct BundleRecord {
  std::string archive;  // bare name in the holding area; empty while packets are set aside
  ArchiveIdentity before;  // the archive before the bundle went into it
  fido::NodeAddress target;
  char flavour = 'D';
  std::vector<BundleMember> members;
};

// What the archive (a path) is now.
ArchiveIdentity archive_now(const std::string& path);

// True when the archive is not the file it was: the checked copy was put in its place.
bool archive_replaced(const ArchiveIdentity& before, const ArchiveIdentity& now);

// Writes the record whole: over the one at *path, or where *path is empty under a new name
// in the holding area from the clock (the hundredths bumped while the name is taken), set in
// *path. False with errno set when it could not be written (the record before stays).
bool write_bundle_record(const std::string& holding, fido::BundleClock clock, const BundleRecord& record,
                         std::string* path);

// Reads a record. False for one that is not whole or not understood.
bool read_bundle_record(const std::string& path, BundleRecord* record);

}  // namespace zarv
