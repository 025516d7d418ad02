/*
 * Answers a request path with one unpacked file of the embedded build and its content type. get()
 * tidies and decodes the path, then offers unpack() one candidate name after another and labels
 * the first hit by that candidate's extension. unpack() finds entries by binary search, so it
 * depends on the sort done in the constructor. After that the lookups only read the table and the
 * blob.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrune::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_request_path(std::string_view path) {
    std::string raw;
    raw.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must lie inside the path and be hexadecimal, or the "%" is kept as it
        // stands: "%2" and "%zz" come out unchanged. One pass only, so "%2541" gives "%41", not
        // "A".
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            raw.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
            i += 2;
        } else {
            raw.push_back(path[i]);
        }
    }
    // Repaired only when all bytes are there, since one character may span several escapes, as in
    // "%C3%A9".
    return lossy_utf8(raw);
}

std::string_view mime_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot in a directory name is no extension: in "/v1.2/notes" the last dot comes before the
    // last slash.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    auto ext = path.substr(dot + 1);
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "woff2") return "font/woff2";
    if (ext == "woff") return "font/woff";
    if (ext == "txt") return "text/plain";
    if (ext == "json") return "application/json";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "ico") return "image/x-icon";
    if (ext == "wasm") return "application/wasm";
    return "application/octet-stream";
}

EmbeddedAssets::EmbeddedAssets(std::span<const EmbeddedFile> files, const unsigned char* blob,
                               std::span<const std::string_view> script_hashes)
    : files_(files.begin(), files.end()), blob_(blob), hashes_(script_hashes) {
    // Only the table is copied; the path views, the blob and the hashes are borrowed and must
    // outlive this object.
    std::sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
}

std::optional<std::string> EmbeddedAssets::unpack(std::string_view key) const {
    auto it = std::lower_bound(files_.begin(), files_.end(), key,
                               [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
    if (it == files_.end() || it->path != key) return std::nullopt;
    std::string out(it->size, '\0');
    std::size_t size = out.size();
    // `size` goes in as the room in `out` and comes back as the number of bytes written.
    auto result = BrotliDecoderDecompress(it->stored, blob_ + it->offset, &size,
                                          reinterpret_cast<uint8_t*>(out.data()));
    // An entry that does not unpack to its recorded size counts as absent.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != it->size) return std::nullopt;
    return out;
}

std::optional<Asset> EmbeddedAssets::get(std::string_view request) const {
    if (!request.empty() && request.back() == '/') request.remove_suffix(1);
    std::string path = decode_request_path(request);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    const std::string key = "/" + path;
    // "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and "/index.html", so an unknown
    // path gets the main page; nullopt is left for when even that cannot be unpacked.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        if (i > 0) log::debug(log::kShell, "asset fallback", {{"path", log::truncated(key)}, {"try", candidates[i]}});
        if (auto bytes = unpack(candidates[i])) return Asset{mime_type_for(candidates[i]), std::move(*bytes)};
    }
    return std::nullopt;
}

}  // namespace kestrune::shell
