// The list translated last time: a run whose list is verified writes it as NODELIST.nnn
// beside NODELIST.BBS, so the newest raw list of that name in the output directory is the
// one the outputs were made from.
#pragma once

#include <string>

#include "fido/raw_nodelist.h"

namespace nodexlat {

// True when the output directory holds NODELIST.BBS and a raw list NODELIST.nnn whose
// header date is not older than the header given; *name is that file's bare name.
bool translated_before(const std::string& output_dir, const fido::NodelistHeader& header, std::string* name);

}  // namespace nodexlat
