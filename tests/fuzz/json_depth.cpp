// Any text through the depth-limited reader; what it accepts is within the
// limit and is written out as text that reads back to the same value.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "protocol/json_text.hpp"

using namespace kestrune::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    FUZZ_CHECK(json_depth_within(*value));
    auto text = to_json_text(*value);
    auto again = parse_json_text(text);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *value);
    FUZZ_CHECK(to_json_text(*again) == text);
    return 0;
}
