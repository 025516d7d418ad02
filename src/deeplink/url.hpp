#pragma once
// A link as the URL standard reads a URL of a non-special scheme
// (scheme:[//[userinfo@]host[:port]]path[?query][#fragment]), and the cleaned
// query values the program takes from it. A link is outside input: nothing
// here trusts its length or its characters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

struct Url {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // present with an authority ("//"), possibly empty; as written
    std::optional<std::string> port;    // digits, only when given
    bool has_credentials = false;       // a userinfo part was present (never kept)
    std::string path;                   // "/a/b" after an authority or a "/", else the opaque path
    std::optional<std::string> query;   // percent-encoded as the standard leaves it
    std::optional<std::string> fragment;
};

// Fails where the URL standard fails: no scheme, a forbidden character in the
// host, a bad IPv6 address, a port that is not a number up to 65535, a missing
// host before a port or after credentials.
std::optional<Url> parse_url(std::string_view text);

// The link for a log line: scheme, host, port and path only. The userinfo,
// the query and the fragment can carry secrets (a pairing code), so they
// never reach a log.
std::string url_for_log(const Url& url);

// Longest value kept from a link, in bytes of UTF-8.
inline constexpr std::size_t kMaxLinkValueBytes = 512;

// Removes U+0000..U+001F and U+007F..U+009F, trims white space at both ends
// and keeps the result when it is 1 to kMaxLinkValueBytes bytes long. The
// input must be valid UTF-8.
std::optional<std::string> clean_link_value(std::string_view text);

// Form data decoding: "+" is a space, "%XX" a byte, and the bytes are read
// as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string form_decode(std::string_view text);

// The first query pair whose decoded name is `name`, its value decoded and
// cleaned; absent when no pair has that name or the value does not survive
// cleaning.
std::optional<std::string> query_param(const Url& url, std::string_view name);

}  // namespace kestrune
