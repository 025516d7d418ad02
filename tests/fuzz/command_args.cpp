// A page's command arguments read as each kind of parameter and record, and
// the requests built from them written as the service's request line.
#include <cstdint>
#include <string_view>

#include "commands/args.hpp"
#include "fuzz_check.hpp"
#include "protocol/json_text.hpp"
#include "protocol/records.hpp"
#include "protocol/request.hpp"

using namespace kestrune;

// Text that does not parse as JSON ends the run at once; otherwise three blocks read the same
// payload, each through its own Args, so a failure recorded in one block cannot affect the check
// in another. The first block checks the failure text, the second the serialized request, and the
// third only has to finish without crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto payload = protocol::parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!payload) return 0;
    {
        commands::Args args("fuzz", *payload);
        (void)args.maybe<commands::Text>("name");
        (void)args.maybe<bool>("enabled");
        (void)args.maybe<std::uint16_t>("port");
        (void)args.maybe<std::uint32_t>("limit");
        (void)args.maybe<std::uint64_t>("bytes");
        (void)args.maybe<std::int32_t>("offset");
        (void)args.maybe<commands::TextList>("paths");
        (void)args.maybe_record<protocol::PathScopeWire>("scope");
        (void)args.object("settings");
        // Input that fits none of these types is an expected outcome, so a failure is not an error
        // here; only its wording is checked.
        if (args.failure()) FUZZ_CHECK(args.failure()->starts_with("invalid args `"));
    }
    {
        commands::Args args("fuzz", *payload);
        auto request = protocol::Request(protocol::req::StudioChat{args.record<protocol::StudioChatParams>("params")});
        // The request is built before the failure is looked at, so record() must return a usable
        // value even when reading failed. Only a request from cleanly read params has to serialize
        // to parseable JSON.
        if (!args.failure()) FUZZ_CHECK(protocol::parse_json_text(protocol::serialize_request("x", request)));
    }
    {
        commands::Args args("fuzz", *payload);
        (void)args.record<protocol::TrainStartParams>("params");
        (void)args.record<protocol::TrainInspectParams>("inspect");
        (void)args.record<protocol::StudioImageParams>("image");
        (void)args.record<protocol::StudioDecideParams>("decide");
        (void)args.record<protocol::PublishStartParams>("publish");
        (void)args.any("value");
    }
    return 0;
}
