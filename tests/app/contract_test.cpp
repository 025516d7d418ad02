// The pages name commands and their argument keys, events, link words and tray
// links from one file, ui/ipc/contract.json; these tests hold it to the tables
// and the command bodies the native side runs.
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/command_fixture.hpp"
#include "commands/dispatch.hpp"
#include "console_lanes/console_lanes.hpp"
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
    Names listed;
    for (const auto& [name, command] : contract().at("commands").items())
        listed.emplace(name, command.at("window").get<std::string>());
    EXPECT_EQ(listed, native);
}

// Each key a command reads, "required" or "optional", by command.
class KeyLog final : public commands::ReadLog {
public:
    void read(std::string_view command, std::string_view key, bool required) override {
        std::lock_guard lock(mutex_);
        keys_[std::string(command)][std::string(key)] = required ? "required" : "optional";
    }
    Json keys_of(const std::string& command) {
        std::lock_guard lock(mutex_);
        auto it = keys_.find(command);
        return it == keys_.end() ? Json::object() : Json(it->second);
    }

private:
    std::mutex mutex_;
    std::map<std::string, Names> keys_;
};

// The real commands through the dispatcher, with no service to reach and a
// pretend computer for the service-control ones.
class ArgumentKeys : public commands::testing::CommandTest {
protected:
    static testing::HarnessOptions no_service() {
        testing::HarnessOptions options;
        options.listen = false;
        return options;
    }
    ArgumentKeys() : CommandTest(no_service(), &log) {
        h.app->manage(std::make_shared<ConsoleLanes>(h.service.dir(), h.runtime.executor()));
    }

    KeyLog log;  // written only by the calls, which start after construction
};

// A bytes payload fails a command's first read, so a command that takes
// arguments stops there, before its window check and before anything is sent,
// while each of its later reads is still made and logged. The calling window
// is none that a window rule accepts.
TEST_F(ArgumentKeys, ListEveryKeyEachCommandReads) {
    for (const auto& [name, command] : contract().at("commands").items()) {
        SCOPED_TRACE(name);
        call(name, Json::binary({0x00}), "contract-check");
        const Json read = log.keys_of(name);
        const Json& listed = command.at("args");
        for (const auto& [key, need] : read.items())
            EXPECT_EQ(listed.value(key, "not listed"), need) << "reads " << key;
        for (const auto& [key, need] : listed.items()) EXPECT_TRUE(read.contains(key)) << "never reads " << key;
    }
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
