// 8-bit texts of the node's files (code page 437, the host's character set) as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace fido {

// The text with every byte from 128 to 255 replaced by the UTF-8 form of its code page 437
// character; bytes below 128 stay as they are.
std::string cp437_to_utf8(std::string_view text);

}  // namespace fido
