#pragma once
// Page calls through the real dispatcher: a headless shell whose page-call
// handler is the program's, the bridge connected to the fake service, and a
// pretend computer (HOME, PATH and the companion programs' places under a
// temporary root) for the service-control commands.
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "daemon_ctl/fakes.hpp"
#include "fakes/bridge_harness.hpp"
#include "protocol/json_text.hpp"

namespace kestrune::commands::testing {

using Json = nlohmann::json;
using kestrune::testing::BridgeHarness;
using kestrune::testing::HarnessOptions;
using shell::headless::CallResult;
using namespace std::chrono_literals;

// The refusal texts of the shell, as JSON values.
inline Json not_found(const std::string& name) { return Json("Command " + name + " not found"); }

inline Json error_json(std::string_view code, std::string_view message) {
    return Json{{"code", code}, {"message", message}};
}

inline Json not_authorized(std::string_view caller, std::string_view required) {
    return error_json("window_not_authorized", "the '" + std::string(caller) +
                                                   "' window may not perform this operation; it is only accepted "
                                                   "from the '" +
                                                   std::string(required) + "' window");
}

class CommandTest : public ::testing::Test {
protected:
    explicit CommandTest(HarnessOptions options = {}, ReadLog* read_log = nullptr)
        : h(with_commands(std::move(options), machine.setup, read_log)) {}

    static HarnessOptions with_commands(HarnessOptions options, daemon_ctl::ControlSetup control,
                                        ReadLog* read_log = nullptr) {
        options.commands = [control = std::move(control), read_log](Runtime& runtime) {
            return command_handler(
                std::make_shared<const CommandServices>(CommandServices{runtime, control, read_log}));
        };
        return options;
    }

    // A page call from the window `label`, and its answer.
    CallResult call(std::string command, Json args, std::string label = "main") {
        auto answer = h.app->invoke(std::move(command), std::move(args), std::move(label));
        if (answer.wait_for(kestrune::testing::kHangGuard) != std::future_status::ready) throw std::runtime_error("the call was not answered");
        return answer.get();
    }

    // The lines the service received after the first `from`.
    std::vector<std::string> lines_since(std::size_t from) {
        auto all = h.service.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    // `expected` (an object without "id") written as the request line with the
    // id of the line actually sent: members sorted, compact.
    static std::string expected_line(const std::string& sent, const std::string& expected) {
        auto id = Json::parse(sent).value("id", std::string());
        auto request = Json::parse(expected);
        request["id"] = id;
        return protocol::to_json_text(request);
    }

    daemon_ctl::fakes::Machine machine;
    BridgeHarness h;
};

}  // namespace kestrune::commands::testing
