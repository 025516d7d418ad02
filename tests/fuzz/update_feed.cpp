// The update feed's answer as the server sends it.
#include <cctype>
#include <cstdint>
#include <string>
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
        // Only an https address, with something after the scheme, is ever taken.
        const std::string& url = (*read)->url;
        FUZZ_CHECK(url.size() > 8);
        for (std::size_t i = 0; i < 8; ++i) FUZZ_CHECK(std::tolower(static_cast<unsigned char>(url[i])) == "https://"[i]);
        FUZZ_CHECK(!(*read)->signature.empty());
    }
    return 0;
}
