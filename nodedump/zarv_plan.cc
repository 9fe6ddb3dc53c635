// What Zarv does with a stored message, from the decisions it makes itself.
#include "nodedump/zarv_plan.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "fido/outbound_layout.h"
#include "nodedump/text_facts.h"

namespace nodedump {
namespace {

// Any flavour other than crash, hold or direct is worded "normal".
const char* flavour_word(char flavour) {
  switch (flavour) {
    case fido::kFlavourCrash:
      return "crash";
    case fido::kFlavourHold:
      return "hold";
    case fido::kFlavourDirect:
      return "direct";
    default:
      return "normal";
  }
}

// The empty string is returned only for a value outside the enumeration.
const char* verdict_key(fido::OutboundVerdict verdict) {
  switch (verdict) {
    case fido::OutboundVerdict::selected:
      return "selected";
    case fido::OutboundVerdict::not_from_here:
      return "not_from_here";
    case fido::OutboundVerdict::local:
      return "local";
    case fido::OutboundVerdict::sent:
      return "sent";
    case fido::OutboundVerdict::addressed_here:
      return "addressed_here";
  }
  return "";
}

// The bits that make the message go once it is packed: "KillSent", "InTransit KillSent".
std::string delete_reasons(std::uint16_t attributes) {
  std::string reasons;
  for (int bit = 0; bit < 16; ++bit) {
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    if ((attributes & mask) && (fido::kAttrDeleteAfterPacking & mask)) {
      if (!reasons.empty()) reasons += " ";
      reasons += fido::attribute_name(bit);
    }
  }
  return reasons;
}

}  // namespace

// Only the first kScanReadSize bytes are read, so kludges beyond them are not found; a failed read
// or split returns empty kludges, as if the message had none.
fido::MessageKludges read_message_kludges(int fd) {
  std::vector<std::uint8_t> start(fido::kScanReadSize);
  const std::int64_t got = io::read_start(fd, start.data(), start.size());
  fido::StoredHeader h;
  std::size_t text_size = 0;
  if (got < 0 || !fido::split_stored_message(start.data(), static_cast<std::size_t>(got), &h, &text_size)) return {};
  // The text starts right after the fixed stored header, and text_size from the split keeps the
  // view within the bytes read.
  return fido::read_kludges(
      std::string_view(reinterpret_cast<const char*>(start.data()) + fido::kStoredHeaderSize, text_size));
}

namespace {

// Why Zarv, run by this user, cannot make the directory and its missing parents; "" when it
// is there or can be made: the nearest one that exists must take new names.
std::string cannot_make(const std::string& directory) {
  std::string path = directory;
  while (path.size() > 1 && dos::is_separator(path.back())) path.pop_back();
  // A directory that already exists needs nothing made.
  if (dos::is_directory(path)) return "";
  std::string parent = path;
  // Walks up one component at a time to the nearest existing directory; an empty parent means none
  // of a relative path exists, and "." stands for it.
  do {
    parent = parent.substr(0, dos::last_component(parent));
    while (parent.size() > 1 && dos::is_separator(parent.back())) parent.pop_back();
  } while (!parent.empty() && !dos::is_directory(parent));
  const std::string shown_parent = parent.empty() ? "." : parent;
  // Write and search permission on that nearest directory is taken as enough to make the chain
  // below it; errno comes from access when it fails.
  if (::access(shown_parent.c_str(), W_OK | X_OK) == 0) return "";
  return path + "/ does not exist, and this user cannot make it in " + shown_parent + "/ (" + std::strerror(errno) + ")";
}

// The directory Zarv packs the node's files into, beside or in the holding area given.
std::string node_directory_path(const DumpState& state, fido::NodeAddress to) {
  // A separator is added so the zone and point helpers get the holding area as a directory prefix.
  std::string outbound = state.holding_area;
  if (!outbound.empty() && !dos::is_separator(outbound.back())) outbound += "/";
  // Another zone's outbound replaces the holding area as the base.
  if (to.zone != state.node.zone) outbound = fido::zone_outbound(outbound, to.zone);
  // With no base, or for a node that is no point, the outbound itself; a point's files lie in the
  // point directory named by its net and node.
  if (outbound.empty() || to.point == 0) return outbound;
  return fido::point_directory(outbound, fido::NodeAddress{to.net, to.node});
}

}  // namespace

MessagePlan plan_message(const DumpState& state, int number, const fido::StoredHeader& h,
                         const fido::MessageKludges& kludges, DestinationRun& run) {
  MessagePlan plan;
  plan.number = number;
  plan.attributes = fido::attributes(h);
  // The verdict is worked out even without a message number, so destination is filled; for number
  // 0 or below the plan returns before verdict is stored.
  const fido::MessageVerdict verdict =
      fido::message_verdict(state.params, state.settings.forward, h, kludges, state.node.zone);
  plan.destination = verdict.packet_node;
  if (number <= 0) return plan;
  plan.verdict = verdict.verdict;
  // Only a selected message gets packing details; the others keep just number, attributes,
  // destination and verdict.
  if (plan.verdict != fido::OutboundVerdict::selected) return plan;
  // Where the node's files lie: another zone's outbound beside the holding area, or the point
  // directory of a point of this system; their names carry the point as the node.
  const fido::NodePlace place = fido::node_place(fido::outbound_layout("", state.node.zone), plan.destination);
  const fido::NodeAddress files = place.files;
  if (place.outbound.zone != state.node.zone) {
    plan.directory = "the outbound of zone " + std::to_string(place.outbound.zone);
  }
  if (place.point_directory) {
    plan.directory = "the point directory " + place.directory;
    plan.directory.pop_back();
  }
  // The check runs only when the files leave the holding area itself and a holding area is known;
  // otherwise undeliverable stays empty.
  if (!plan.directory.empty() && !state.holding_area.empty()) {
    plan.undeliverable = cannot_make(node_directory_path(state, plan.destination));
  }
  plan.deleted = fido::goes_after_packing(plan.attributes);
  // File requests return here: always deleted, with no packet, flavour or attach list, and without
  // touching run.
  if (fido::is_file_request(plan.attributes)) {
    plan.request = true;
    plan.deleted = true;
    plan.request_list = fido::request_list_name("", files);
    return plan;
  }
  // run's flavour is combined with this message's, so it carries over between messages that share
  // one DestinationRun; plan.flavour is the combined value.
  run.flavour = fido::message_flavour(run.flavour, plan.attributes);
  plan.flavour = run.flavour;
  plan.packet = fido::packet_name("", files, plan.flavour);
  if (fido::is_file_attach(state.params, h)) {
    plan.attach = true;
    // The attach letter is fixed by the first attach of the run and reused for later ones, even
    // after the flavour changes.
    if (run.attach_letter == 0) run.attach_letter = fido::attach_letter(run.flavour);
    plan.attach_list = fido::attach_list_name("", files, run.attach_letter);
    for (const std::string& word : fido::subject_words(fido::subject(h))) {
      // Each subject word is looked up with find_files; an empty result is what plan_misses_files
      // reports.
      plan.words.push_back(AttachWord{word, dos::find_files(word)});
    }
  }
  return plan;
}

std::string plan_text(const DumpState& state, const MessagePlan& plan) {
  // Tested before the verdict, since plan_message never stores a verdict for such numbers.
  if (plan.number <= 0) return "passed over: its name is no message number from 1 to 32767";
  switch (plan.verdict) {
    case fido::OutboundVerdict::not_from_here:
      return "passed over: -n is given and its origin is no own address";
    case fido::OutboundVerdict::local:
      return "passed over: its destination net is 0 (a local message)";
    case fido::OutboundVerdict::sent:
      return "passed over: it has the Sent bit";
    case fido::OutboundVerdict::addressed_here:
      return "passed over: it is addressed to an own address (it has arrived here)";
    case fido::OutboundVerdict::selected:
      break;
  }
  const std::string to = address(plan.destination);
  const std::string where = plan.directory.empty() ? "" : " in " + plan.directory;
  // An undeliverable plan is described in place of its packing details.
  if (!plan.undeliverable.empty()) {
    return "undeliverable this way: Zarv would pack it for " + to + " into " + plan.directory + ", but " +
           plan.undeliverable + "; Zarv says so, leaves it unsent and ends with status 2";
  }
  std::string text;
  if (plan.request) {
    text = "a file request to " + to + ": its subject's names go into the request list " + plan.request_list +
           where + ", then it is deleted";
  } else {
    text = "packed for " + to + " into the " + flavour_word(plan.flavour) + " packet " + plan.packet + where;
    if (plan.attach) {
      text += "; its files listed in " + plan.attach_list + ":";
      if (plan.words.empty()) text += " (no names in its subject)";
      for (const AttachWord& w : plan.words) {
        text += " " + shown(w.word) +
                (w.found.empty() ? " not found (left out)" : " found (" + std::to_string(w.found.size()) + ")");
      }
    }
    // For a packed message deleted comes from goes_after_packing, and delete_reasons names the
    // bits behind it.
    text += plan.deleted ? ", then deleted (" + delete_reasons(plan.attributes) + ")" : ", then marked Sent";
  }
  // Appended to every selected plan's text when no -i file was read.
  if (!state.have_params) text += " (no -i: no own address known)";
  return text;
}

Json plan_json(const MessagePlan& plan) {
  Json j = {{"number", plan.number}};
  // Mirrors plan_text: "no_message_number" for numbers of 0 or below, otherwise the verdict_key
  // word.
  if (plan.number <= 0) {
    j["selected"] = false;
    j["reason"] = "no_message_number";
    return j;
  }
  j["selected"] = plan.verdict == fido::OutboundVerdict::selected;
  j["reason"] = verdict_key(plan.verdict);
  if (plan.verdict != fido::OutboundVerdict::selected) return j;
  j["destination"] = address(plan.destination);
  if (!plan.directory.empty()) j["directory"] = plan.directory;
  if (!plan.undeliverable.empty()) j["undeliverable"] = plan.undeliverable;
  if (plan.request) {
    j["request_list"] = plan.request_list;
  } else {
    // The flavour character itself, not its word.
    j["flavour"] = std::string(1, plan.flavour);
    j["packet"] = plan.packet;
  }
  // attach is only ever set past the request return in plan_message, so a request never gets
  // attach_list.
  if (plan.attach) {
    j["attach_list"] = plan.attach_list;
    Json words = Json::array();
    for (const AttachWord& w : plan.words) {
      Json found = Json::array();
      for (const std::string& name : w.found) found.push_back(json_name(name));
      words.push_back({{"word", json_text(w.word)}, {"found", found}});
    }
    j["attach_words"] = words;
  }
  j["after_packing"] = plan.deleted ? "deleted" : "marked_sent";
  return j;
}

// True when any subject word found no file; a plan with no words gives false.
bool plan_misses_files(const MessagePlan& plan) {
  for (const AttachWord& w : plan.words) {
    if (w.found.empty()) return true;
  }
  return false;
}

}  // namespace nodedump
