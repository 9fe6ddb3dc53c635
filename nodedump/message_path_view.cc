// A message path: what the next Zarv run (with the same -i, -s and -n) packs, destination by
// destination in its order, and the messages it passes over and why, from the decisions
// Zarv makes itself.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "fido/outbound_rules.h"
#include "fido/stored_message.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"
#include "nodedump/zarv_plan.h"

namespace nodedump {
namespace {

// A message the plan selected, kept with its header and kludges so the packing pass can plan it
// again without reopening the file.
struct Selected {
  int number;
  std::string name;
  fido::StoredHeader header;
  fido::MessageKludges kludges;
};

// One destination address and the selected messages bound for it.
struct Destination {
  fido::NodeAddress address;
  std::vector<Selected> messages;  // ascending by number
};

}  // namespace

// Works in two passes. The scan plans each message with its own empty DestinationRun and groups
// the selected ones by destination. Packing then plans each destination's messages again, sharing
// one run per destination, so that state carried between messages shows up.
void show_message_path(DumpState& state, const std::string& path) {
  std::string dir = path;
  // Adding a separator only when one is missing makes "dir" and "dir/" give the same pattern.
  if (dir.empty() || !dos::is_separator(dir.back())) dir += "/";
  const std::vector<std::string> names = dos::find_files(fido::all_messages_pattern(dir));
  std::string heading = "message path, " + count_text(names.size(), "stored message", "stored messages");
  if (state.have_params) {
    std::string own;
    for (std::size_t k = 0; k < state.params.own_count; ++k) own += (k ? " " : "") + address(state.params.own[k]);
    heading += "; own addresses from -i" + state.settings.info_file + ": " + (own.empty() ? "none" : own);
  } else {
    heading += "; no -i: no own address known";
  }
  if (state.node.zone != 0) {
    heading += "; own zone " + std::to_string(state.node.zone) + " from -s" + state.settings.node_settings_file;
  }
  if (!state.settings.forward) heading += "; -n: only messages written here go";
  open_report(state, nullptr, path, "message_path", heading);
  std::vector<Problem> problems;
  // The scan: each file in the order the directory gives them; destinations in the order their
  // first message was met, the newest first.
  std::vector<Destination> met;
  // Maps the four address numbers to a position in met. A destination therefore keeps the place
  // where its first message was met, and met's order, read in reverse, is the packing order.
  std::map<std::array<int, 4>, std::size_t> index;
  open_items(state, "passed_over");
  for (const std::string& name : names) {
    const int number = fido::message_number(name);
    fido::StoredHeader h;
    DestinationRun no_run;
    // Names without a positive number are never opened. They are still planned, with an empty
    // header, so the report shows what Zarv decides for them.
    if (number <= 0) {
      const MessagePlan plan = plan_message(state, number, h, {}, no_run);
      open_item(state, name + ": " + plan_text(state, plan));
      json_fact(state, "name", json_name(name));
      json_fact(state, "zarv", plan_json(plan));
      close_item(state);
      continue;
    }
    const int fd = dos::open_file(dir + name, O_RDONLY);
    const bool read = fd >= 0 && fido::read_stored_header(fd, &h) == fido::HeaderRead::ok;
    // Kludges are read only when an own zone is known from -s, and only after the header was read.
    const fido::MessageKludges kludges = read && state.node.zone != 0 ? read_message_kludges(fd) : fido::MessageKludges{};
    if (fd >= 0) ::close(fd);
    if (!read) {
      // An unreadable file becomes a problem. It is left out of both the passed-over list and the
      // packing.
      problems.push_back({-1, name + ": Zarv cannot read its 190-byte header (\"Can't read\")"});
      continue;
    }
    const MessagePlan plan = plan_message(state, number, h, kludges, no_run);
    if (plan.verdict != fido::OutboundVerdict::selected) {
      open_item(state, name + ": " + plan_text(state, plan));
      json_fact(state, "name", json_name(name));
      json_fact(state, "zarv", plan_json(plan));
      close_item(state);
      continue;
    }
    const fido::NodeAddress to = plan.destination;
    // try_emplace inserts only for a new address; fresh tells whether met needs a new Destination
    // at the index just stored.
    auto [at, fresh] = index.try_emplace({to.zone, to.net, to.node, to.point}, met.size());
    if (fresh) met.push_back(Destination{to, {}});
    auto& list = met[at->second].messages;
    // Keeps each list ascending by number whatever order the directory gives. For example, numbers
    // met as 7, 3, 5 end up as 3, 5, 7.
    const auto place = std::lower_bound(list.begin(), list.end(), number,
                                        [](const Selected& s, int n) { return s.number < n; });
    list.insert(place, Selected{number, name, h, kludges});
  }
  close_items(state);

  // Packing: the newest destination first, its messages in ascending order, the flavour
  // carried from one message to the next.
  std::size_t total = 0;
  for (const Destination& d : met) total += d.messages.size();
  fact(state, "to_pack", total,
       "the next run packs " + count_text(total, "message", "messages") + " for " +
           count_text(met.size(), "destination", "destinations"));
  open_items(state, "destinations");
  // Reverse order: the destination whose first message was met last is packed first.
  for (auto d = met.rbegin(); d != met.rend(); ++d) {
    open_item(state, "destination " + address(d->address) + ": " +
                         count_text(d->messages.size(), "message", "messages"));
    json_fact(state, "address", address(d->address));
    open_items(state, "messages");
    // A fresh run for each destination, so each plan_message call sees the messages of that
    // destination planned before it.
    DestinationRun run;
    for (const Selected& s : d->messages) {
      const MessagePlan plan = plan_message(state, s.number, s.header, s.kludges, run);
      if (!plan.undeliverable.empty()) {
        problems.push_back({-1, s.name + ": undeliverable this way: " + plan.undeliverable});
      }
      if (plan_misses_files(plan)) {
        problems.push_back({-1, s.name + ": an attached file is not there (Zarv reports it and sends the message without it)"});
      }
      // Each message is written as a plain JSON object or a single text line, not as an item with
      // facts.
      if (state.out.json) {
        json_open(state.out, nullptr, false);
        json_value(state.out, "name", json_name(s.name));
        json_value(state.out, "zarv", plan_json(plan));
        json_close(state.out, false);
      } else {
        text_line(state.out, s.name + ": " + plan_text(state, plan));
      }
    }
    close_items(state);
    close_item(state);
  }
  close_items(state);
  close_report(state, problems);
}

}  // namespace nodedump
