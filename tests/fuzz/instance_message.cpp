// What a second launch hands to the running instance over its socket.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/gtk/gtk_single_instance.hpp"

using namespace kestrune::shell::gtk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto message = decode_instance_message(bytes);
    if (!message) return 0;
    FUZZ_CHECK(message->args.size() < kMaxInstanceTexts);
    auto frame = encode_instance_message(*message);
    FUZZ_CHECK(frame);
    FUZZ_CHECK(*frame == bytes);
    return 0;
}
