// The pages name commands, events, link words and tray links from one file,
// ui/ipc/contract.json; these tests hold it to the tables the native side runs.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "deeplink/deeplink.hpp"
#include "deeplink/navigate.hpp"
#include "protocol/events.hpp"
#include "tray/kill_switch.hpp"
#include "state/bridge.hpp"
#include "tray/tray.hpp"

namespace kestrune {
namespace {

using Json = nlohmann::json;
using Names = std::map<std::string, std::string>;

const Json& contract() {
    static const Json json = [] {
        std::ifstream in(KESTRUNE_CONTRACT_JSON);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str());
    }();
    return json;
}

Names names_of(const Json& object) {
    Names names;
    for (const auto& [key, value] : object.items()) names.emplace(key, value.get<std::string>());
    return names;
}

TEST(Contract, NamesEveryCommandWithTheWindowItIsAcceptedFrom) {
    Names native;
    for (const auto& [name, rule] : commands::command_rules())
        native.emplace(std::string(name), std::string(commands::window_rule_name(rule)));
    EXPECT_EQ(names_of(contract().at("commands")), native);
}

TEST(Contract, NamesEveryServiceEventAsItIsRelayed) {
    Names native;
    for (std::size_t i = 0; i < protocol::EVENT_TAGS.size(); ++i)
        native.emplace(std::string(protocol::EVENT_TAGS[i]), std::string(protocol::INTERFACE_EVENTS[i]));
    EXPECT_EQ(names_of(contract().at("serviceEvents")), native);
}

TEST(Contract, NamesTheProgramsOwnEvents) {
    const Names expected{{"bridgeState", std::string(kBridgeStateEvent)},
                         {"killSwitchChanged", std::string(kKillSwitchChangedEvent)},
                         {"navigate", std::string(kNavigateEvent)},
                         {"lab", std::string(protocol::kLabInterfaceEvent)}};
    EXPECT_EQ(names_of(contract().at("appEvents")), expected);
}

TEST(Contract, NamesTheLinkWordsThatOnlyNameAPage) {
    Names native;
    for (const auto& alias : plain_link_routes()) native.emplace(std::string(alias.word), std::string(alias.page));
    EXPECT_EQ(names_of(contract().at("linkAliases")), native);
}

TEST(Contract, NamesTheTraysQuickLinksInMenuOrder) {
    Json native = Json::array();
    for (const auto& link : tray_quick_links())
        native.push_back({{"id", link.id}, {"text", link.text}, {"target", link.target}});
    EXPECT_EQ(contract().at("quickLinks"), native);
}

}  // namespace
}  // namespace kestrune
