/*
 * Parses a link into a Url and extracts cleaned values from it. parse_url cuts the text from the
 * outside in: scheme, fragment, query, then authority and path, each percent-encoded with its own
 * set. The parts stay encoded in the Url; query_param decodes names and values only when asked,
 * after splitting the pairs. form_decode repairs the UTF-8 that clean_link_value relies on, so
 * decoding has to come before cleaning.
 */
#include "deeplink/url.hpp"

#include <algorithm>
#include <vector>

#include "support/utf8.hpp"

namespace kestrune {
namespace {

using Bytes = std::string_view;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that pass is_hex. Setting bit 0x20 folds upper case to lower, so 'B'
// becomes 'b' and gives 1 + 10 = 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

// The percent-encode sets of the URL standard that a non-special URL uses.
enum class EncodeSet { C0Control, Fragment, Query, Path };

// '%' is in none of the sets, so escapes already in the link pass through without being encoded
// twice. The parameter is unsigned so that bytes above 0x7F compare as large values, not negative
// ones.
bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::Path:
            return needs_encoding(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    }
    return false;
}

// Works byte by byte: a two-byte character such as C3 A9 becomes "%C3%A9".
std::string percent_encode(Bytes text, EncodeSet set) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (needs_encoding(c, set)) {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool equals_ignoring_case(Bytes a, Bytes b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Dot segments count in their escaped spelling too, so "%2E%2e" climbs a level just like "..".
bool single_dot(Bytes s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool double_dot(Bytes s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// The URL standard's IPv6 parser, keeping only whether the address is valid.
bool valid_ipv6(Bytes in) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    // Reading past the end gives a NUL, which matches none of the tests, so looking ahead needs no
    // bounds check.
    auto at = [&](std::size_t k) { return k < n ? in[k] : '\0'; };
    // `piece` counts the 16-bit groups so far, and `compress` is -1 until a "::" is seen. "::1"
    // ends with piece 2 and compress 1 and is valid; "1:2:3" ends with piece 3 and no "::" and is
    // not.
    int piece = 0;
    int compress = -1;
    if (at(0) == ':') {
        if (at(1) != ':') return false;
        i = 2;
        compress = ++piece;
    }
    while (i < n) {
        if (piece == 8) return false;
        // The group before has already consumed one colon, so a colon here is the second of a
        // "::". Only one "::" is allowed.
        if (in[i] == ':') {
            if (compress != -1) return false;
            ++i;
            compress = ++piece;
            continue;
        }
        // A group has at most four digits; a fifth is neither a colon nor the end and fails below.
        int length = 0;
        while (length < 4 && is_hex(at(i))) ++i, ++length;
        if (at(i) == '.') {
            // A dotted IPv4 tail fills two groups, so at most six may come before it. The digits
            // just read as hexadecimal are then read again as decimal.
            if (length == 0 || piece > 6) return false;
            i -= static_cast<std::size_t>(length);
            int numbers_seen = 0;
            while (i < n) {
                if (numbers_seen > 0) {
                    if (in[i] != '.' || numbers_seen >= 4) return false;
                    ++i;
                }
                if (!is_digit(at(i))) return false;
                int value = -1;
                while (is_digit(at(i))) {
                    int digit = in[i] - '0';
                    // "0" alone passes, but in "01" the second digit finds the value 0 and fails.
                    if (value == 0) return false;  // no leading zero
                    value = value == -1 ? digit : value * 10 + digit;
                    if (value > 255) return false;
                    ++i;
                }
                ++numbers_seen;
                // Two decimal numbers of 8 bits each make up one 16-bit group.
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            return numbers_seen == 4 && (compress != -1 || piece == 8);
        }
        if (at(i) == ':') {
            ++i;
            // A single colon must be followed by another group, so "1:" fails here.
            if (i == n) return false;
        } else if (i < n) {
            return false;
        }
        ++piece;
    }
    return compress != -1 || piece == 8;
}

std::optional<std::string> parse_opaque_host(Bytes host) {
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 2 || host.back() != ']' || !valid_ipv6(host.substr(1, host.size() - 2))) return std::nullopt;
        return std::string(host);
    }
    static constexpr char kForbidden[] = "\0\t\n\r #/:<>?@[\\]^|";
    // The explicit length keeps the NUL at the start of the set; read as a C string, the set would
    // be empty.
    if (host.find_first_of(Bytes(kForbidden, sizeof kForbidden - 1)) != Bytes::npos) return std::nullopt;
    return percent_encode(host, EncodeSet::C0Control);
}

// The path after an authority or a leading "/": segments with "." and ".."
// resolved, serialised as "/" before each segment.
std::string parse_path(Bytes text) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = text.find('/', start);
        bool at_slash = slash != Bytes::npos;
        // Encoding before the dot tests is harmless, since '.' and '%' are left as they are.
        std::string segment = percent_encode(text.substr(start, at_slash ? slash - start : Bytes::npos), EncodeSet::Path);
        if (double_dot(segment)) {
            // A ".." with nothing left to remove is ignored, so a path cannot climb above its
            // root.
            if (!segments.empty()) segments.pop_back();
            // A final dot segment leaves an empty one behind to keep the trailing slash: "a/b/.."
            // gives "/a/", while "a/./b/../c" gives "/a/c".
            if (!at_slash) segments.emplace_back();
        } else if (single_dot(segment)) {
            if (!at_slash) segments.emplace_back();
        } else {
            segments.push_back(std::move(segment));
        }
        if (!at_slash) break;
        start = slash + 1;
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return path;
}

bool parse_authority(Bytes authority, Url& url) {
    // The last '@' ends the userinfo, so in "a@b@host" the host is "host".
    if (auto at = authority.rfind('@'); at != Bytes::npos) {
        url.has_credentials = true;
        authority.remove_prefix(at + 1);
        if (authority.empty()) return false;
    }
    // Colons inside brackets belong to an IPv6 address: "[::1]:8080" splits into "[::1]" and
    // "8080".
    bool inside_brackets = false;
    std::size_t colon = Bytes::npos;
    for (std::size_t i = 0; i < authority.size() && colon == Bytes::npos; ++i) {
        if (authority[i] == '[') inside_brackets = true;
        else if (authority[i] == ']') inside_brackets = false;
        else if (authority[i] == ':' && !inside_brackets) colon = i;
    }
    Bytes host = authority.substr(0, colon);
    if (colon != Bytes::npos) {
        if (host.empty()) return false;
        Bytes port = authority.substr(colon + 1);
        unsigned value = 0;
        for (char c : port) {
            if (!is_digit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Checked after each digit, so a long run of digits cannot overflow `value`.
            if (value > 65535) return false;
        }
        // An empty port, as in "host:", is accepted and left absent. Leading zeros go: "0080"
        // becomes "80".
        if (!port.empty()) url.port = std::to_string(value);
    }
    auto parsed = parse_opaque_host(host);
    if (!parsed) return false;
    url.host = std::move(*parsed);
    return true;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
    // Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    input.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
    Bytes rest = input;

    Url url;
    if (rest.empty() || !is_alpha(rest.front())) return std::nullopt;
    std::size_t i = 1;
    while (i < rest.size() && (is_alpha(rest[i]) || is_digit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) {
        ++i;
    }
    if (i == rest.size() || rest[i] != ':') return std::nullopt;
    for (char c : rest.substr(0, i)) url.scheme += ascii_lower(c);
    rest.remove_prefix(i + 1);

    // The fragment is cut off before the query is looked for, because a '?' after '#' belongs to
    // the fragment: "x:a#b?c" has no query.
    if (auto hash = rest.find('#'); hash != Bytes::npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != Bytes::npos) {
        url.query = percent_encode(rest.substr(question + 1), EncodeSet::Query);
        rest = rest.substr(0, question);
    }

    // "//" has to be tested before "/", which it also starts with. Without a slash after the
    // authority, the path stays empty.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (!parse_authority(rest.substr(0, slash), url)) return std::nullopt;
        if (slash != Bytes::npos) url.path = parse_path(rest.substr(slash + 1));
    } else if (rest.starts_with("/")) {
        url.path = parse_path(rest.substr(1));
    } else {
        // An opaque path is not split, so dot segments and spaces in it stay as written.
        url.path = percent_encode(rest, EncodeSet::C0Control);
    }
    return url;
}

std::string url_for_log(const Url& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//" + *url.host;
        if (url.port) out += ":" + *url.port;
    }
    return out + url.path;
}

std::optional<std::string> clean_link_value(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t length = utf8_code_point_at(text, i, cp);
        // Control characters go from anywhere in the text, before trimming, so white space hidden
        // behind one at either end is trimmed as well.
        if (!(cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F))) kept.append(text.substr(i, length));
        i += length;
    }
    Bytes view = kept;
    while (!view.empty()) {
        char32_t cp = 0;
        std::size_t length = utf8_code_point_at(view, 0, cp);
        if (!is_white_space(cp)) break;
        view.remove_prefix(length);
    }
    while (!view.empty()) {
        // Steps back to the first byte of the last character, so white space of several bytes is
        // removed whole.
        std::size_t start = utf8_char_start(view, view.size() - 1);
        char32_t cp = 0;
        utf8_code_point_at(view, start, cp);
        if (!is_white_space(cp)) break;
        view = view.substr(0, start);
    }
    // The limit applies to what is left after cleaning; a longer value is refused, not cut short.
    if (view.empty() || view.size() > kMaxLinkValueBytes) return std::nullopt;
    return std::string(view);
}

std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            // Only bytes are gathered here. The UTF-8 is read once at the end, so the two escapes
            // in "%C3%A9" form one character. A '%' without two hex digits after it stays as
            // written.
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return lossy_utf8(bytes);
}

std::optional<std::string> query_param(const Url& url, std::string_view name) {
    Bytes query = url.query ? Bytes(*url.query) : Bytes();
    while (!query.empty()) {
        // Splitting comes before decoding, so an escaped "%26" inside a value does not end the
        // pair.
        std::size_t amp = query.find('&');
        Bytes piece = query.substr(0, amp);
        query = amp == Bytes::npos ? Bytes() : query.substr(amp + 1);
        if (piece.empty()) continue;
        // Only the first '=' separates, so "code=a=b" has the value "a=b". The name is decoded
        // before comparing: "h%75b" matches "hub".
        std::size_t eq = piece.find('=');
        if (form_decode(piece.substr(0, eq)) != name) continue;
        // The first pair with the name decides, even when its value is unusable.
        return clean_link_value(eq == Bytes::npos ? std::string() : form_decode(piece.substr(eq + 1)));
    }
    return std::nullopt;
}

}  // namespace kestrune
