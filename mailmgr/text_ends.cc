// The bytes that end a packed message's text: a Via line where zones are known, then the NUL.
#include "mailmgr/text_ends.h"

#include "common/clock.h"
#include "common/version.h"
#include "fido/via_line.h"
#include "mailmgr/outbounds.h"

namespace zarv {

TextEnds text_ends(const ZarvState& state) {
  TextEnds ends;
  if (zones_known(state)) {
    const std::string via = fido::make_via_line(in_own_zone(state, state.params.primary), wallclock::now(),
                                                kViaProgram, nimb::kPackageVersion);
    ends.after_line_end = via;
    ends.after_open_line = "\r" + via;
  }
  ends.after_line_end.push_back('\0');
  ends.after_open_line.push_back('\0');
  return ends;
}

bool ends_a_line(const std::uint8_t* last, std::size_t size) {
  if (size == 0) return true;
  if (last[size - 1] == '\r') return true;
  return size >= 2 && last[size - 1] == '\n' && last[size - 2] == '\r';
}

}  // namespace zarv
