// The log filter from KESTRUNE_LOG, which anyone starting the program sets.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "support/log.hpp"

using namespace kestrune::log;

namespace {

// The words must be ones parse_filter reads back as the same level, because the round trip below
// compares levels. The final return is reached only by a value outside the six enumerators.
std::string_view level_word(Level level) {
    switch (level) {
        case Level::Off: return "off";
        case Level::Error: return "error";
        case Level::Warn: return "warn";
        case Level::Info: return "info";
        case Level::Debug: return "debug";
        case Level::Trace: return "trace";
    }
    return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_filter(text);

    // Each piece that is not blank gives one directive or one complaint.
    std::size_t pieces = 0;
    // The bound includes text.size(), so empty text and a trailing comma still give one last,
    // empty piece, which is blank and not counted. For "a, ,b," the pieces are "a", " ", "b" and
    // "", and the count is 2.
    for (std::size_t start = 0; start <= text.size();) {
        auto comma = text.find(',', start);
        auto piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (piece.find_first_not_of(" \t") != std::string_view::npos) ++pieces;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    FUZZ_CHECK(parsed.filter.directives.size() + parsed.complaints.size() == pieces);
    for (const auto& complaint : parsed.complaints) FUZZ_CHECK(complaint.starts_with("ignoring `"));

    // What was kept reads back the same when written out again.
    std::string written;
    for (const auto& directive : parsed.filter.directives) {
        if (!written.empty()) written += ',';
        // A directive without a target is written as its bare level, so the list reads like
        // "net=warn,info".
        if (directive.target) written += *directive.target + "=";
        written += level_word(directive.level);
    }
    auto again = parse_filter(written);
    FUZZ_CHECK(again.complaints.empty());
    // The loop below indexes both lists with one counter, so the counts are compared first.
    FUZZ_CHECK(again.filter.directives.size() == parsed.filter.directives.size());
    for (std::size_t i = 0; i < again.filter.directives.size(); ++i) {
        FUZZ_CHECK(again.filter.directives[i].target == parsed.filter.directives[i].target);
        FUZZ_CHECK(again.filter.directives[i].level == parsed.filter.directives[i].level);
    }
    for (const auto& directive : parsed.filter.directives) {
        // A directive without a target looks up the empty name. Only the range of the answer is
        // checked, not which directive wins.
        auto level = parsed.filter.level_for(directive.target.value_or(""));
        FUZZ_CHECK(level >= Level::Off && level <= Level::Trace);
    }
    return 0;
}
