// Mail archives: their members listed through the formats library's archive lister (never
// extracted to a directory), and each packet in them read from memory.
#pragma once

#include <string>
#include <vector>

#include "fido/archive_members.h"
#include "nodedump/dump_state.h"

namespace nodedump {

// A member larger than this is listed but not read.
constexpr std::uint64_t kMemberReadLimit = 64ull * 1024 * 1024;

// "listing failed" texts for a listing that is not ok.
std::string listing_problem(const fido::ArchiveListing& listing);

}  // namespace nodedump
