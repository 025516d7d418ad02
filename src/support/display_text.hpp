#pragma once
// Text that a service or machine chooses (a machine's name as a window title)
// shown to the user: the rule of the pages' display sanitiser, kept here case
// for case (both sides read ui/lib/sanitize.cases.json in their tests).
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// Removes every format character (direction controls and isolates,
// zero-width characters, soft hyphen, tag characters, byte-order mark), line
// and paragraph separators and C0/C1 controls; folds tabs, line breaks,
// no-break spaces and runs of spaces into one space; trims; and cuts to at
// most `max_units` UTF-16 units, a cut text ending in "…" and never splitting
// a character. Invalid UTF-8 is read with U+FFFD in its place.
std::string display_text(std::string_view text, std::size_t max_units);

}  // namespace kestrune
