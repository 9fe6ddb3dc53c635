// Holding-area and message file names: what a name in the holding area or the message path
// says. A holding-area name read as one gives its address back in its own digits.
#include <string>

#include "common/ascii.h"
#include "fido/holding_names.h"
#include "fuzz/harness.h"
#include "mailmgr/message_scan.h"
#include "mailmgr/node_patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  fido::NodeAddress address{7, 7};
  std::string_view extension = "unchanged";
  if (fido::parse_holding_name(name, &address, &extension)) {
    fuzz::check(name.size() == fido::kAddressDigits + 1 + fido::kExtensionSize, "a holding name of another length");
    fuzz::check(ascii::same_letters(fido::address_hex(address), name.substr(0, fido::kAddressDigits)),
                "a holding name's address does not give its digits back");
    fuzz::check(extension.size() == fido::kExtensionSize && extension.data() == name.data() + 9,
                "a holding name's extension is not its last three characters");
    (void)zarv::stays_put(extension);
  } else {
    fuzz::check(address == fido::NodeAddress{7, 7} && extension == "unchanged",
                "a name that is no holding name changed the outputs");
  }
  (void)fido::is_in_progress_name(name);
  const std::string replaced = fido::replace_extension(name, "PKT");
  fuzz::check(replaced.size() >= 3 && replaced.compare(replaced.size() - 3, 3, "PKT") == 0,
              "a replaced extension is not the new one");
  const int number = zarv::message_number(name);
  fuzz::check(number >= 0 && number <= 32767, "a message number outside 0 to 32767");
  return 0;
}
