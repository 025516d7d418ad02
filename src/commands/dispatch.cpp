#include "commands/dispatch.hpp"

#include <nlohmann/json.hpp>

namespace kestrune {

void dispatch_command(shell::App&, shell::Invocation call) {
    // No command is known yet; an unknown name is refused with its name as sent.
    call.reply.reject(nlohmann::json("Command " + call.command + " not found").dump());
}

}  // namespace kestrune
