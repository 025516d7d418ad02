#pragma once
// One incoming line from the service, parsed once and sorted by kind before
// anything acts on it. Route with std::visit:
//     std::visit(Overloaded{
//         [](Blank) {},                                 // skip silently
//         [](Reply& r) { /* r.envelope to its waiting call */ },
//         [](Event& e) { /* relay */ },
//         [](LabEvent& l) { /* to_json_text(l.object) to the main window */ },
//         [](Malformed& m) { /* WARN "{}, ignoring" with m.reason */ },
//     }, line);
#include <string>
#include <string_view>
#include <variant>

#include "protocol/events.hpp"
#include "protocol/json_text.hpp"
#include "protocol/response.hpp"

namespace kestrune::protocol {

struct Blank {};  // empty or white space only

struct Reply {
    ResponseEnvelope envelope;
};

// A model-lab event, passed on as it came (the whole parsed object).
struct LabEvent {
    Json object;
};

// A line to drop. `reason` is ready to log: outside text in it is cut short.
struct Malformed {
    std::string reason;
};

using IncomingLine = std::variant<Blank, Reply, Event, LabEvent, Malformed>;

// Parses the line (without its line feed) and decides its kind: an object with
// "event" is a lab event or a service event (even when it also has "id"); else
// an object with "id" is a reply; anything else is malformed.
IncomingLine classify_line(std::string_view line);

}  // namespace kestrune::protocol
