#pragma once
// The web build, packed into the program: each file brotli-compressed in one
// blob, looked up by request path with the page fallbacks, unpacked on every
// request (nothing is cached).
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace kestrune::shell {

struct EmbeddedFile {
    std::string_view path;  // begins with "/"
    std::size_t offset;     // into the blob
    std::size_t stored;     // compressed size
    std::size_t size;       // unpacked size
};

class EmbeddedAssets final : public AssetProvider {
public:
    EmbeddedAssets(std::span<const EmbeddedFile> files, const unsigned char* blob,
                   std::span<const std::string_view> script_hashes);

    // The request path (without its query): one trailing "/" dropped, percent
    // escapes decoded, one leading "/" dropped, empty meaning "index.html";
    // then the path, path + ".html", path + "/index.html", and the main page.
    std::optional<Asset> get(std::string_view path) const override;

    // Exact lookup and unpack of one table entry, no fallbacks.
    std::optional<std::string> unpack(std::string_view key) const;
    std::span<const std::string_view> script_hashes() const { return hashes_; }

private:
    std::vector<EmbeddedFile> files_;  // sorted by path
    const unsigned char* blob_;
    std::span<const std::string_view> hashes_;
};

// The content type that belongs to a file name's extension.
std::string_view mime_type_for(std::string_view path);

// Percent-decoding of a request path; invalid UTF-8 in the result becomes U+FFFD.
std::string decode_request_path(std::string_view path);

}  // namespace kestrune::shell

namespace kestrune::assets {
// The embedded web build (linked in from the generated table).
std::shared_ptr<const shell::AssetProvider> embedded();
}  // namespace kestrune::assets
