// File attaches and file requests while packing: a message's subject becomes lines of its
// destination's attach list or request list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fido/node_address.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// The attach list and request list of the destination being packed, each open or not.
struct DestinationLists {
  int attach_fd = -1;
  std::string attach_path;
  std::int64_t attach_mark = 0;  // its length before the lines of the last attach
  int request_fd = -1;
  std::string request_path;
};

// Adds the attach-list lines for the subject's words (opening the destination's attach list
// of the flavour when it is not open) and gives the subject to send. A word that matches
// no file is reported on the console and counts as a failure the run carries on past. False
// when the attach list cannot be opened or written: the failure is reported and the list
// keeps no line of this subject.
bool attach_files(ZarvState& state, DestinationLists& lists, std::string_view subject, char flavour,
                  fido::NodeAddress destination, std::string* to_send);

// Takes back the lines of the last attach_files call (its message could not be packed).
void undo_attach_lines(DestinationLists& lists);

// Adds the request-list lines for the subject's words (opening the destination's request
// list when it is not open). False when the request list cannot be opened or written: the
// failure is reported and the list keeps no line of this subject.
bool write_request_lines(const ZarvState& state, DestinationLists& lists, std::string_view subject,
                         fido::NodeAddress destination);

// Closes the destination's lists.
void close_lists(DestinationLists& lists);

}  // namespace zarv
