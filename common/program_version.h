// What --version prints: the program's own version and the package's, one line.
#pragma once

#include <string>
#include <string_view>

#include "common/version.h"

namespace nimb {

// "Zarv 1.04 (Nimb node tools 0.1.0)\n"
inline std::string version_text(std::string_view program, std::string_view own) {
  std::string text(program);
  text += ' ';
  text += own;
  text += " (Nimb node tools ";
  text += kPackageVersion;
  text += ")\n";
  return text;
}

}  // namespace nimb
