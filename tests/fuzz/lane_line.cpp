// One line on a console lane, searched for the reply to the lane's request.
#include <cstdint>
#include <string_view>

#include "console_lanes/lane_connection.hpp"
#include "fuzz_check.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto reply = lane_reply_in(line, "lane-1")) FUZZ_CHECK(reply->id == "lane-1");
    return 0;
}
