// The INTL, FMPT and TOPT lines of a message text: the input read as the text. A line that
// is read gives a zone and points that the packet header can carry: no zone of 0, no point
// or number outside 1..32767 (a point of 0 means none).
#include <string_view>

#include "fido/message_kludges.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fido::MessageKludges k = fido::read_kludges(text);
  if (k.has_intl) {
    fuzz::check(k.intl_destination.zone > 0 && k.intl_origin.zone > 0, "an INTL line with a zone of 0");
    fuzz::check(k.intl_destination.net >= 0 && k.intl_destination.node >= 0 && k.intl_origin.net >= 0 &&
                    k.intl_origin.node >= 0,
                "an INTL line with a negative net or node");
  }
  fuzz::check(k.from_point >= 0 && k.to_point >= 0, "a negative point");
  // The lines count up to the text's first NUL only.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    const fido::MessageKludges before = fido::read_kludges(text.substr(0, nul));
    fuzz::check(before.has_intl == k.has_intl && before.to_point == k.to_point && before.from_point == k.from_point,
                "bytes after the NUL changed what was read");
  }
  const fido::StoredHeader h;  // net and node 0
  const fido::NodeAddress to = fido::full_destination(h, k, 1);
  fuzz::check(to.point == k.to_point, "the destination lost its point");
  fuzz::check(k.has_intl ? to.zone == k.intl_destination.zone : to.zone == 1, "the destination's zone");
  return 0;
}
