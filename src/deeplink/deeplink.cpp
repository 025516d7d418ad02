/*
 * Turns links delivered by the system into navigations of the main window. A delivery is parsed as
 * JSON and each text in it as a URL before the first link is acted on; handle_deep_link then finds
 * the route word in the host or the first path segment and fills in the request fields that belong
 * to that word. Values taken from a link go through clean_link_value, directly or by way of
 * query_param, so an unusable one is simply absent from the request.
 */
#include "deeplink/deeplink.hpp"

#include <array>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "deeplink/navigate.hpp"
#include "support/log.hpp"
#include "windows/windows.hpp"

namespace kestrune {
namespace {

void log_unparseable(const Url& url) {
    log::warn(log::kApp, "ignoring unparseable deep link", {{"url", log::truncated(url_for_log(url))}});
}

// Empty segments are dropped, so "/a//b/" gives "a" and "b". The results are views into `path`,
// which must outlive them.
std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        if (slash != 0) segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// Route words that only name a view.
constexpr std::array<LinkAlias, 6> kPlainRoutes{{
    {"open", "status"},
    {"home", "status"},
    {"status", "status"},
    {"dashboard", "status"},
    {"train", "training"},
    {"training", "training"},
}};

}  // namespace

std::span<const LinkAlias> plain_link_routes() { return kPlainRoutes; }

void handle_deep_link(shell::App& app, const Url& url) {
    if (url.scheme != kLinkScheme) return log_unparseable(url);  // the parser lower-cased the scheme

    auto segments = path_segments(url.path);
    std::optional<std::string> route;
    std::size_t next_segment = 0;
    if (url.host && !url.host->empty()) {
        std::string host = *url.host;
        for (char& c : host) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
        }
        route = clean_link_value(host);
    } else if (!segments.empty()) {
        route = clean_link_value(segments.front());  // taken as written, case and all
        next_segment = 1;
    }
    // No route word, or one no view could have (empty after cleaning, too long).
    if (!route) return log_unparseable(url);
    auto section = next_segment < segments.size() ? clean_link_value(segments[next_segment]) : std::nullopt;

    const std::string& word = *route;
    // Aliases go straight to their page; a section or query in the link is ignored.
    for (const auto& [alias, page] : kPlainRoutes) {
        if (word == alias) return navigate(app, nav_to(std::string(page)));
    }
    if (word == "approval" || word == "approvals") return show_approval_window(app);

    // A word that matches no branch below still navigates, with the word itself as the target and
    // no other field set.
    NavRequest request = nav_to(word);
    if (word == "pair" || word == "enroll") {
        // Only a prefill: the page asks the user before anything is sent.
        request.target = "pair";
        request.pair = NavPair{query_param(url, "hub"), query_param(url, "code"), query_param(url, "name"), true};
    } else if (word == "studio") {
        request.section = section;
        request.model = query_param(url, "model");
    } else if (word == "settings") {
        request.section = section;
    } else if (word == "permissions") {
        request.query = query_param(url, "q");
    } else if (word == "plugins") {
        request.plugin_id = query_param(url, "id");
    }
    navigate(app, request);
}

void on_deep_link_event(shell::App& app, std::string_view payload) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an array
    // and so fails the next test.
    auto json = nlohmann::json::parse(payload, nullptr, false);
    std::vector<Url> urls;
    bool usable = json.is_array();
    // Links are only collected here, so one bad entry rejects the delivery before an earlier link
    // has had an effect.
    for (std::size_t i = 0; usable && i < json.size(); ++i) {
        std::optional<Url> url;
        if (json[i].is_string()) url = parse_url(json[i].get_ref<const std::string&>());
        if (url) urls.push_back(std::move(*url));
        else usable = false;
    }
    if (!usable) {
        // The payload may hold a pairing code: it is not logged.
        log::warn(log::kApp, "ignoring a link delivery that is not a list of URLs");
        return;
    }
    for (const auto& url : urls) {
        log::debug(log::kApp, "link received", {{"url", log::truncated(url_for_log(url))}});
        handle_deep_link(app, url);
    }
}

}  // namespace kestrune
