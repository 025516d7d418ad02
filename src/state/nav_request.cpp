/*
 * Turns a navigation request into JSON text, adding keys in the order they should appear, because
 * ordered_json keeps insertion order.
 */
#include "state/nav_request.hpp"

#include <nlohmann/json.hpp>

namespace kestrune {

std::string nav_request_json(const NavRequest& request) {
    nlohmann::ordered_json json;
    json["target"] = request.target;
    auto put = [&](const char* key, const std::optional<std::string>& value, nlohmann::ordered_json& into) {
        // An empty string is still written; only an absent value loses its key.
        if (value) into[key] = *value;
    };
    put("section", request.section, json);
    put("query", request.query, json);
    put("plugin_id", request.plugin_id, json);
    // A pair with no texts still yields {"from_external_link":false}.
    if (request.pair) {
        nlohmann::ordered_json pair = nlohmann::ordered_json::object();
        put("hub", request.pair->hub, pair);
        put("code", request.pair->code, pair);
        put("name", request.pair->name, pair);
        pair["from_external_link"] = request.pair->from_external_link;
        json["pair"] = std::move(pair);
    }
    put("model", request.model, json);
    // Invalid UTF-8 is replaced, as dump would otherwise throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kestrune
