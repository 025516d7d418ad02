#pragma once
// kestrune:// links opened by the system: each becomes a navigation of the
// main window (or shows the approval window). A link is outside input: it can
// prefill the enrolment form but never submits anything, and it is only ever
// logged without its query.
#include <span>
#include <string_view>

#include "deeplink/url.hpp"
#include "shell/shell.hpp"

namespace kestrune {

inline constexpr std::string_view kLinkScheme = "kestrune";

// A route word that only names a page.
struct LinkAlias {
    std::string_view word;
    std::string_view page;
};
std::span<const LinkAlias> plain_link_routes();

// Routes one parsed link; a link of another scheme or without a route word is
// logged at WARN and does nothing else.
void handle_deep_link(shell::App& app, const Url& url);

// The listener of the link delivery event: a JSON array of URL texts, each
// handed to handle_deep_link in order. A payload that is not such an array,
// or that holds a text that does not parse as a URL, is ignored as a whole.
void on_deep_link_event(shell::App& app, std::string_view payload);

}  // namespace kestrune
