#include "support/display_text.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "support/utf8.hpp"

namespace kestrune {
namespace {

// Unicode's general category Cf (format characters), as ranges.
constexpr std::array<std::pair<char32_t, char32_t>, 22> kFormat{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0x2028, 0x2029},  // line and paragraph separators go with them
}};

bool removed(char32_t c) {
    if (c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return true;
    return std::any_of(kFormat.begin(), kFormat.end(), [c](auto range) { return c >= range.first && c <= range.second; });
}

bool folds_to_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x00A0 || c == 0x2007 || c == 0x202F;
}

// What the pages' trim takes off the ends, of what is left by then.
bool trimmed(char32_t c) {
    return c == ' ' || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x205F || c == 0x3000;
}

std::size_t units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

std::u32string decode(std::string_view bytes) {
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        i += utf8_code_point_at(bytes, i, c);
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string display_text(std::string_view text, std::size_t max_units) {
    // Decoding trusts the form, so the text is made well-formed first.
    const std::string checked = valid_utf8(text) ? std::string(text) : lossy_utf8(text);
    std::u32string kept;
    for (char32_t c : decode(checked)) {
        if (removed(c)) continue;
        if (folds_to_space(c)) {
            if (!kept.empty() && kept.back() == ' ') continue;
            c = ' ';
        }
        kept.push_back(c);
    }
    std::size_t begin = 0;
    std::size_t end = kept.size();
    while (begin < end && trimmed(kept[begin])) ++begin;
    while (end > begin && trimmed(kept[end - 1])) --end;

    if (max_units == 0) return {};
    std::size_t total = 0;
    for (std::size_t i = begin; i < end; ++i) total += units(kept[i]);
    std::string out;
    if (total <= max_units) {
        for (std::size_t i = begin; i < end; ++i) append_utf8(out, kept[i]);
        return out;
    }
    // Room for the ellipsis; a character that would not fit whole goes whole.
    std::size_t room = max_units - 1;
    std::size_t stop = begin;
    while (stop < end && units(kept[stop]) <= room) room -= units(kept[stop++]);
    while (stop > begin && trimmed(kept[stop - 1])) --stop;
    for (std::size_t i = begin; i < stop; ++i) append_utf8(out, kept[i]);
    out += "…";
    return out;
}

}  // namespace kestrune
