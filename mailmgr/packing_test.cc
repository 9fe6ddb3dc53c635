// The flavour each message goes in.
#include "mailmgr/packing.h"

#include <gtest/gtest.h>

#include "fido/holding_names.h"
#include "fido/stored_message.h"

namespace zarv {

using namespace fido;

TEST(Packing, FlavourOfAMessage) {
  // Both flags set at once; the expected flavour for this case depends on the current flavour.
  constexpr std::uint16_t both = kAttrCrash | kAttrHoldForPickup;
  struct Case {
    char current;
    std::uint16_t attributes;
    char flavour;
  };
  // With neither flag the flavour is 'O' whatever the current one, and one flag alone decides it.
  // With both flags a current 'C' stays 'C' and any other becomes 'H'. kAttrKillSent alone changes
  // nothing.
  const Case cases[] = {
      {'O', 0, 'O'},          {'O', kAttrCrash, 'C'}, {'O', kAttrHoldForPickup, 'H'}, {'O', both, 'H'},
      {'C', 0, 'O'},          {'C', kAttrCrash, 'C'}, {'C', kAttrHoldForPickup, 'H'}, {'C', both, 'C'},
      {'H', 0, 'O'},          {'H', kAttrCrash, 'C'}, {'H', kAttrHoldForPickup, 'H'}, {'H', both, 'H'},
      {'O', kAttrKillSent, 'O'},
  };
  for (const Case& c : cases) {
    // The streamed text names the failing case by its current flavour and attributes.
    EXPECT_EQ(message_flavour(c.current, c.attributes), c.flavour) << c.current << " " << c.attributes;
  }
}

}  // namespace zarv
