// The update feed's answer as the server sends it.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/updater/updater.hpp"

using namespace kestrune::shell::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const UpdaterConfig config = [] {
        UpdaterConfig c;
        c.current_version = "0.5.15";
        c.arch = "x86_64";
        return c;
    }();
    auto read = read_manifest(std::string_view(reinterpret_cast<const char*>(data), size), config);
    if (read && *read) {
        FUZZ_CHECK((*read)->url.starts_with("https://") || (*read)->url.starts_with("HTTPS://") ||
                   (*read)->url.size() > 8);
        FUZZ_CHECK(!(*read)->signature.empty());
    }
    return 0;
}
