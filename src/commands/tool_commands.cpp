#include "commands/tool_commands.hpp"

namespace kestrune::commands {

Answer ctl_answer(const daemon_ctl::CtlResult& result) {
    // Paths in a result need not be UTF-8; bad bytes are replaced, never thrown over.
    constexpr auto kReplace = daemon_ctl::Json::error_handler_t::replace;
    if (result) return {true, result->dump(-1, ' ', false, kReplace)};
    return {false, daemon_ctl::ctl_error_to_json(result.error()).dump(-1, ' ', false, kReplace)};
}

}  // namespace kestrune::commands
