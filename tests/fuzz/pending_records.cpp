// Events and the records of requests that wait for a human, read from any
// JSON value and written back for the pages.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "protocol/events.hpp"
#include "protocol/json_text.hpp"
#include "protocol/pending.hpp"

using namespace kestrune::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (auto sign_in = read_sign_in_request_payload(*value)) {
        std::string out;
        write_sign_in_request_json(out, *sign_in);
        FUZZ_CHECK(parse_json_text(out));
    }
    if (auto event = read_event(std::move(*value))) {
        FUZZ_CHECK(parse_json_text(event_payload_json(*event)));
    }
    return 0;
}
