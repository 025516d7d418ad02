// The pass-through JSON check against the full parser: both take the same
// texts, except that the check also refuses a raw NUL and a byte-order mark.
// Splitting agrees with the check, and its parts rebuild the parsed value:
// members read back in the order written, the last of a repeated name winning
// as in the parser's object.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "support/json_syntax.hpp"

using kestrune::JsonKind;
using nlohmann::json;

namespace {

constexpr std::size_t kSplitDepth = 4;  // small, so that inputs reach past it

// The nesting of the text as written: a repeated name's earlier value counts,
// though the parsed object no longer holds it.
std::size_t written_depth(const std::string& text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (in_string) {
            if (text[i] == '\\') ++i;
            else if (text[i] == '"') in_string = false;
        } else if (text[i] == '"') {
            in_string = true;
        } else if (text[i] == '[' || text[i] == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (text[i] == ']' || text[i] == '}') {
            --depth;
        }
    }
    return deepest;
}

void check_split(const std::string& text, bool accepted) {
    std::vector<kestrune::JsonPart> parts;
    const JsonKind kind = kestrune::split_json_text(text, parts, kSplitDepth);
    if (!accepted) {
        FUZZ_CHECK(kind == JsonKind::Invalid && parts.empty());
        return;
    }
    const json value = json::parse(text);
    FUZZ_CHECK((kind != JsonKind::Invalid) == (written_depth(text) <= kSplitDepth));
    if (kind == JsonKind::Invalid) return;
    FUZZ_CHECK(kind == (value.is_object() ? JsonKind::Object : value.is_array() ? JsonKind::Array : JsonKind::Scalar));
    json rebuilt = value.is_array() ? json::array() : json::object();
    for (const auto& part : parts) {
        FUZZ_CHECK(kestrune::is_json_text(part.value));
        FUZZ_CHECK(part.value.find_first_of(" \t\r\n") != 0);
        json element = json::parse(part.value);
        if (element.is_string()) {
            std::string decoded;
            kestrune::append_json_string_text(decoded, part.value);
            FUZZ_CHECK(decoded == element.get_ref<const std::string&>());
        }
        if (kind == JsonKind::Array) {
            FUZZ_CHECK(part.name.empty());
            rebuilt.push_back(std::move(element));
        } else {
            std::string name;
            kestrune::append_json_string_text(name, "\"" + std::string(part.name) + "\"");
            rebuilt[name] = std::move(element);
        }
    }
    if (kind == JsonKind::Scalar) FUZZ_CHECK(parts.empty());
    else FUZZ_CHECK(rebuilt == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool fast = kestrune::is_json_text(text);
    if (text.find('\0') != std::string::npos || text.starts_with("\xEF\xBB\xBF")) {
        FUZZ_CHECK(!fast);
        check_split(text, false);
        return 0;
    }
    FUZZ_CHECK(fast == json::accept(text));
    check_split(text, fast);
    return 0;
}
