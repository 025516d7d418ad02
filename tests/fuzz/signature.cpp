// A package signature and a public key as the feed and the settings give
// them: base64 of minisign's files, checked against a small file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/updater/minisign.hpp"

using namespace kestrune::shell::updater;

namespace {

// Base64 of a well-formed public-key file, so the signature side is reached.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDgwNzA2MDUwNDAzMDIwMQpSV1FCQWdNRUJRWUhDSStCcFA2SEZhZUhsaEw1aUxHUUR6c3BacVFwQS9rdFJacjNsNmYrcU1OOQo=";

const std::filesystem::path& signed_file() {
    static const std::filesystem::path path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "kestrune-fuzz-signed-XXXXXX").string();
        int fd = ::mkstemp(name.data());
        FUZZ_CHECK(fd >= 0);
        FUZZ_CHECK(::write(fd, "package", 7) == 7);
        ::close(fd);
        std::atexit([] { std::filesystem::remove(signed_file()); });
        return std::filesystem::path(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_minisign_public_key(text);
    (void)decode_base64(text, 4096);
    // Any of these inputs is a forgery: none may pass.
    FUZZ_CHECK(!verify_minisign(signed_file(), text, kPublicKey));
    auto split = text.find('\n');
    if (split != std::string_view::npos) (void)verify_minisign(signed_file(), text.substr(split + 1), text.substr(0, split));
    return 0;
}
