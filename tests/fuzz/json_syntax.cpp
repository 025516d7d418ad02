// The pass-through JSON check against the full parser: both take the same
// texts, except that the check also refuses a raw NUL and a byte-order mark.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "support/json_syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool fast = kestrune::is_json_text(text);
    if (text.find('\0') != std::string::npos || text.starts_with("\xEF\xBB\xBF")) {
        FUZZ_CHECK(!fast);
        return 0;
    }
    FUZZ_CHECK(fast == nlohmann::json::accept(text));
    return 0;
}
