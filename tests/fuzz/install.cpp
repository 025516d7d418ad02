// A downloaded package unpacked in place of the program's directory: whatever
// it holds, nothing may land beside that directory or above it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "shell/updater/install.hpp"

using namespace kestrune::shell::updater;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string root = (fs::temp_directory_path() / "kestrune-fuzz-install-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(root.data()));
    const fs::path base = fs::path(root);
    const fs::path package = base / "package.tar.gz";
    {
        std::ofstream out(package, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The program's directory one level down, so an escape upwards stays in `base`.
    const fs::path app = base / "home" / "app";
    fs::create_directories(app);
    (void)install_package(package, app, InstallLimits{.max_unpacked_bytes = 8u << 20, .max_entries = 1000});
    fs::remove(package);

    for (const auto& entry : fs::directory_iterator(base)) {
        FUZZ_CHECK(entry.path().filename() == "home");
    }
    for (const auto& entry : fs::directory_iterator(base / "home")) {
        if (entry.path().filename() != "app") {
            std::fprintf(stderr, "left beside the program: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
