#pragma once
// Routes one incoming line: a reply to the call that waits for it, a service
// event to the relay, a model-lab event to the main window as kestrune://lab.
// A line that is none of these is dropped with a WARN; a faulty one whose id
// names a waiting call ends that call with an error.
#include <string_view>

#include "state/bridge.hpp"

namespace kestrune {

// `line` is one line without its ending, already checked to be UTF-8.
void route_line(Bridge& bridge, std::string_view line);

}  // namespace kestrune
