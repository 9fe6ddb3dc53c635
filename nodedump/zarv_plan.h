// What Zarv does with a stored message, from the decisions it makes itself (the formats
// library's outbound rules): passed over and why, or packed into which packet of which
// flavour, its attaches and requests, and whether it is deleted or marked Sent after.
#pragma once

#include <string>
#include <vector>

#include "fido/holding_names.h"
#include "fido/outbound_rules.h"
#include "fido/stored_message.h"
#include "nodedump/dump_state.h"
#include "nodedump/output.h"

namespace nodedump {

// One word of an attach's subject and the files it finds (from the current directory).
struct AttachWord {
  std::string word;
  std::vector<std::string> found;
};

// Where packing stands in one destination: the flavour in force, and the attach list's
// letter once a message of the destination has opened it (0 before).
struct DestinationRun {
  char flavour = fido::kFlavourNormal;
  char attach_letter = 0;
};

struct MessagePlan {
  int number = 0;                    // 0: the name is no message number
  fido::OutboundVerdict verdict = fido::OutboundVerdict::selected;
  fido::NodeAddress destination;
  bool request = false;              // a file request: lines in the request list, no packed message
  bool attach = false;               // a file attach: lines in the attach list
  char flavour = 0;                  // the packet's flavour letter
  std::string directory;             // "" for the holding area, else "the outbound of zone 2" or
                                     // "the point directory 00640005.pnt"
  std::string undeliverable;         // why Zarv cannot make that directory; "" when it can (or
                                     // when no holding area was given to look beside)
  std::string packet;                // bare names in that directory
  std::string request_list;
  std::string attach_list;
  std::vector<AttachWord> words;     // attach: each word of the subject
  bool deleted = false;              // deleted after packing; otherwise marked Sent
  std::uint16_t attributes = 0;
};

// The INTL, FMPT and TOPT lines of a message file as Zarv's scan reads them (within its first
// read); none when the file cannot be read.
fido::MessageKludges read_message_kludges(int fd);

// Plans a message of the destination, as the next one packed in it; its kludge lines count
// when the node settings file gives the own zone.
MessagePlan plan_message(const DumpState& state, int number, const fido::StoredHeader& h,
                         const fido::MessageKludges& kludges, DestinationRun& run);

// "packed for 200/2 into the crash packet 00c80002.CUT, then deleted (KillSent)", or why it is
// passed over.
std::string plan_text(const DumpState& state, const MessagePlan& plan);
Json plan_json(const MessagePlan& plan);

// True when an attach names a word that finds no file (Zarv reports it and sends the message
// without it).
bool plan_misses_files(const MessagePlan& plan);

}  // namespace nodedump
