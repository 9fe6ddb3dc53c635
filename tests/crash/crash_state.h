// The crash test's checker: the node's files held against the model of its messages.
//
// A message is found in a place that the mailer sends, now or later: a packet of any flavour,
// a no-send packet, or a packet inside a mail archive that an attach list names; or in
// flight: a bundle packet in the holding area, which the next run puts back or removes once
// its archive is listed. A message is lost when its stored message was marked Sent or deleted
// (or it was packed before the run) and it is found nowhere; it is a duplicate when it is
// found in two places that are sent, or in one while its stored message is still unsent.
// Damage is a file the mailer would read and could not: a packet that does not parse, a
// listed archive that does not list whole or holds a packet that does not parse, an attach
// list that names a missing file, and a message whose text is not whole.
#pragma once

#include <string>
#include <vector>

#include "tests/crash/crash_model.h"

namespace crash {

struct StateCheck {
  int lost = 0;
  int duplicates = 0;
  int duplicate_nodes = 0;  // destinations the duplicates go to
  int damage = 0;
  int in_flight = 0;  // messages found only in bundle packets
  int unsent = 0;     // stored messages not marked Sent and not deleted
  int leftovers = 0;  // records, temporaries and the work directory
  std::vector<std::string> notes;  // one line per finding
};

// Checks the node in dir (its message path, holding area and model).
StateCheck check_node(const std::string& dir, const Model& model);

}  // namespace crash
