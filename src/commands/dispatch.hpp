#pragma once
// Routes every page call to its command. Each call is answered exactly once.
#include "shell/shell.hpp"

namespace kestrune {

void dispatch_command(shell::App& app, shell::Invocation call);

}  // namespace kestrune
