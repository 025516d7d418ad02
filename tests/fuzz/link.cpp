// A link from the command line or a page: parsed, shown for a log, and its
// query values read.
#include <cstdint>
#include <string_view>

#include "deeplink/url.hpp"
#include "fuzz_check.hpp"

using namespace kestrune;

namespace {

bool clean(const std::string& value) {
    if (value.empty() || value.size() > kMaxLinkValueBytes) return false;
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = clean_link_value(form_decode(text))) FUZZ_CHECK(clean(*value));
    auto url = parse_url(text);
    if (!url) return 0;
    // What may carry a secret never reaches the log's form of the link.
    auto shown = url_for_log(*url);
    FUZZ_CHECK(shown.find('?') == std::string::npos && shown.find('#') == std::string::npos);
    FUZZ_CHECK(shown.find('@') == std::string::npos || !url->has_credentials || url->path.find('@') != std::string::npos);
    for (std::string_view name : {"to", "section", "model", "q", "id", "code"}) {
        if (auto value = query_param(*url, name)) FUZZ_CHECK(clean(*value));
    }
    return 0;
}
