// A page's request path as the web engine hands it to the scheme handler.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/assets.hpp"
#include "support/utf8.hpp"

using namespace kestrune;

namespace {

// A small bundle packed as the embed tool packs the real one.
struct Bundle {
    std::deque<std::string> paths;
    std::deque<std::string> contents;
    std::vector<shell::EmbeddedFile> files;
    std::string blob;

    void add(std::string path, std::string content) {
        std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
        std::string packed(size, '\0');
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                              reinterpret_cast<const uint8_t*>(content.data()), &size,
                              reinterpret_cast<uint8_t*>(packed.data()));
        packed.resize(size);
        files.push_back({paths.emplace_back(std::move(path)), blob.size(), packed.size(), content.size()});
        contents.push_back(std::move(content));
        blob += packed;
    }
};

const Bundle& bundle() {
    static const Bundle b = [] {
        Bundle made;
        // Sorted by path, as the table is.
        made.add("/approval.html", "approval page");
        made.add("/assets/main.js", "export {}");
        made.add("/caf\xC3\xA9.txt", "accent");
        made.add("/docs/index.html", "docs");
        made.add("/index.html", "main page");
        return made;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::string decoded = shell::decode_request_path(path);
    FUZZ_CHECK(valid_utf8(decoded));
    FUZZ_CHECK(decoded.size() <= 3 * path.size());
    if (path.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == lossy_utf8(path));

    static const shell::EmbeddedAssets assets(bundle().files,
                                              reinterpret_cast<const unsigned char*>(bundle().blob.data()), {});
    // Whatever is asked, the answer is one of the bundle's files: the main page
    // at worst, never anything from outside the table.
    auto asset = assets.get(path);
    FUZZ_CHECK(asset.has_value());
    bool known = false;
    for (const auto& content : bundle().contents) known = known || asset->bytes == content;
    FUZZ_CHECK(known);
    return 0;
}
