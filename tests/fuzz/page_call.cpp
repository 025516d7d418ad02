// A page's call as the page script posts it.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "protocol/json_text.hpp"
#include "shell/gtk/gtk_page_access.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto call = shell::gtk::read_page_call(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!call) return 0;
    FUZZ_CHECK(call->args.is_object());
    FUZZ_CHECK(!call->name.empty());
    FUZZ_CHECK(protocol::json_depth_within(call->args));
    nlohmann::json copy = call->args;  // the dispatcher copies the arguments
    FUZZ_CHECK(copy == call->args);
    return 0;
}
