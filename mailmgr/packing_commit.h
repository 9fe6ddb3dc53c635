// The commit of packing: the packets a run wrote go in place and the stored messages in them
// are marked only once everything that carries the mail on is on disk, so that a kill, a
// full disk or a power cut at any instant leaves every message exactly once: in a packet and
// marked, or unmarked and in no packet.
//
// While packing, every packet a run changes is written under a temporary name (an existing
// packet is copied there first), the mailer's busy flags of its nodes are held, and the marks
// wait. The commit then:
//   1. syncs the holding area's file system (the temporaries and the flags);
//   2. writes the packing record, synced: each packet's temporary and name, each stored
//      message with its identity as read (inode, size) and its mark, then "end";
//   3. puts each temporary in place of its packet (an existing one is replaced), and syncs
//      again, so that every name is on disk before any mark;
//   4. marks each stored message Sent (or deletes it);
//   5. syncs the file systems of the message path and the holding area;
//   6. removes the record, then the flags.
// A run stopped before the record is whole left only temporaries, which the next run removes:
// its messages are packed again. A run stopped after it is finished by the next run from the
// record (recover_packing) before anything else: the temporaries still there go in place, the
// messages still unmarked and unchanged are marked.
//
// The record, "PACKING.commit" in the holding area, is text: one line per packet
// "P<TAB>temporary<TAB>path<TAB>N" (N: 1 for a new packet, which replaces nothing), one per
// message "M<TAB>path<TAB>inode<TAB>size<TAB>D" (D: "delete" or "sent"), then "end".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fido/stored_message.h"

namespace zarv {

struct ZarvState;

// The identity of the stored message open at fd as read for packing (all zero where it cannot
// be read): a change by the host since shows in its inode, size or change time.
io::FileIdentity identity_of(int fd);

// True when a message's file is still the one read: the same inode and size, and the same
// change time where asked (a stopped run's own mark may have set it).
bool same_message(const io::FileIdentity& read, const io::FileIdentity& now, bool with_change_time);

// The time now, and the quiet window: a message whose file changed within it (about 2
// seconds; ZARV_QUIET_SECONDS gives another, in whole seconds) is taken as still being
// written and left for the next run.
std::int64_t now_ns();
std::int64_t quiet_window_ns();

// A packet written under a temporary name, waiting to be put in place.
struct PendingPacket {
  std::string temporary;
  std::string path;
  bool is_new = false;  // no packet of the name existed: it is given the name without replacing
};

// A stored message whose packed form is in a pending packet, waiting for its mark.
struct PendingMark {
  std::string path;
  // Its number where its file's name on disk is the number's own, in the scanned message
  // path; -1 otherwise.
  std::int16_t spelled_number = -1;
  io::FileIdentity identity;
  bool goes = false;              // deleted, else marked Sent
  std::uint16_t attributes = 0;   // its attributes as packed (Sent not yet set)
  // Where its date was converted, the index of its header as packed among the commit's
  // whole headers (the whole header is written back); -1: only the attribute word is written.
  std::int32_t whole_header = -1;
  std::string packet;             // the temporary of its packet (empty for a file request)
  std::int64_t start = -1, end = -1;  // where its packed form lies in that packet
};

struct PackingCommit {
  std::vector<PendingPacket> packets;
  std::vector<PendingMark> marks;
  std::vector<fido::StoredHeader> whole_headers;  // the few that marks write back whole
};

// The record's text, and its reading: false for a record that is not whole.
std::string packing_record_text(const PackingCommit& commit);
bool parse_packing_record(const std::string& text, PackingCommit* commit);

// Commits what packing left pending (see above); nothing when nothing is pending. Failures
// are reported and counted; a mark that cannot be written keeps its line in the record for
// the next run. Gives back the busy flags packing held.
void commit_packing(ZarvState& state);

// Finishes the commit of a run that was stopped, from its record (when there is one).
void recover_packing(ZarvState& state);

// Drops a pending packet that never gets in place: its temporary goes, and so do the marks of
// the messages in it.
void abandon_pending(ZarvState& state);

}  // namespace zarv
