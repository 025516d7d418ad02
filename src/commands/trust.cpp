// Trust, device and service management: grants, plug-ins and capabilities, the
// audit trail and the kill switch, the service's status, enrolment and reset,
// and the service-control commands. The approval window's commands are in
// approvals.cpp.
#include "commands/forward.hpp"
#include "commands/tool_commands.hpp"
#include "daemon_ctl/service_control.hpp"
#include "tray/kill_switch.hpp"

namespace kestrune::commands {
namespace {

using enum WindowRule;

// The fourth field picks the form of the reply and the fifth is a phrase for the action. Fields
// are filled by position, so a row with a phrase must spell out kReply even where other rows leave
// it to the default. The window rule varies in this table: the three commands that change grants
// are for Main, the rest for Any.
const Forward kTrustForwards[] = {
    {"configure_plugin", Any,
     [](Args& a) -> Request {
         // settings is read as an object and forwarded whole; its members are not looked at here.
         return req::PluginsConfigure{.plugin_id = a.need<Text>("pluginId"), .settings = a.object("settings")};
     }},
    {"deenroll_device", Any, [](Args& a) -> Request { return req::Deenroll{.force = a.need<bool>("force")}; },
     kReply, "reset a device"},
    {"enroll_device", Any,
     [](Args& a) -> Request {
         // All three texts are needed, and they are read in the order written, hubRootDomain
         // first.
         return req::Enroll{.hub_root_domain = a.need<Text>("hubRootDomain"),
                            .pairing_code = a.need<Text>("pairingCode"),
                            .display_name = a.need<Text>("displayName")};
     },
     kReply, "enroll a device"},
    {"get_diagnostics", Any, plain<req::Diagnostics>, kReply, "run diagnostics"},
    {"get_status", Any, plain<req::Status>},
    {"list_capabilities", Any, plain<req::CapabilitiesList>, list_member("capabilities")},
    {"list_grants", Any, plain<req::GrantsList>, list_member("grants")},
    {"list_plugins", Any, plain<req::PluginsList>, list_member("plugins")},
    {"recent_audit", Any, [](Args& a) -> Request { return req::AuditRecent{.limit = a.need<std::uint64_t>("limit")}; },
     list_member("records")},
    {"reconnect_session", Any, plain<req::SessionReconnect>, kReply, "reconnect this device"},
    {"reset_grants", Main, plain<req::GrantsReset>, kNull},
    {"revoke_grant", Main,
     [](Args& a) -> Request { return req::GrantsRevoke{.capability = a.need<Text>("capability")}; }, kNull},
    {"set_grant", Main,
     [](Args& a) -> Request {
         // paths may be left out, while capability and mode may not. The mode is forwarded as text
         // without a check of its value.
         return req::GrantsSet{.capability = a.need<Text>("capability"),
                               .mode = a.need<Text>("mode"),
                               .paths = a.maybe_record<protocol::PathScopeWire>("paths")};
     }},
    {"set_plugin_enabled", Any,
     [](Args& a) -> Request {
         return req::PluginsSetEnabled{.plugin_id = a.need<Text>("pluginId"), .enabled = a.need<bool>("enabled")};
     }},
    {"shutdown_daemon", Any, plain<req::Shutdown>, kNull},
};

// The service's "audit_chain_broken" is a finding, not a failure.
asio::awaitable<Answer> verify_audit(Call& call) {
    // This cannot be a table row, because one of the service's errors has to become a successful
    // answer. prepare gives either the state and the request together or a refusal ready to
    // return.
    auto ready = prepare(call, plain<req::AuditVerify>);
    if (!ready) co_return std::move(ready).error();
    auto sending = bridge_call(ready->state->bridge, std::move(ready->request));
    CallResult reply = co_await std::move(sending);

    // All three members exist from the start, so the page finds the same keys whichever way the
    // check ends.
    Json result = {{"chain_intact", true}, {"verified_count", nullptr}, {"detail", nullptr}};
    if (reply) {
        if (reply->is_object()) {
            auto verified = reply->find("verified");
            // Only a non-negative whole number is copied. A reply of {"verified": 42} gives
            // verified_count 42, while -1, 4.5 or "42" leaves it null; chain_intact is true in
            // each case.
            if (verified != reply->end() && verified->is_number_unsigned()) result["verified_count"] = *verified;
        }
        co_return resolved(result);
    }
    // Any other error means the check itself did not succeed, so it is refused rather than
    // reported as a broken chain. For a broken chain the service's message becomes detail and
    // verified_count stays null.
    if (reply.error().code != "audit_chain_broken") co_return refused(std::move(reply).error());
    result["chain_intact"] = false;
    result["detail"] = std::move(reply.error().message);
    co_return resolved(result);
}

// Goes through the shared kill-switch operation, so the tray's mark and every
// window follow the service's answer, in turn with the tray's own changes.
asio::awaitable<Answer> set_kill_switch(Call& call) {
    // The flag is kept outside the reader because apply_kill_switch takes the value itself. It is
    // set while prepare runs the reader, so it may be used only once ready is known to hold a
    // result.
    bool engaged = false;
    auto ready = prepare(call, [&](Args& a) -> Request {
        engaged = a.need<bool>("engaged");
        return req::KillswitchSet{.engaged = engaged};
    });
    if (!ready) co_return std::move(ready).error();
    auto applying = apply_kill_switch(ready->state, engaged);
    KillSwitchResult now = co_await std::move(applying);
    if (!now) co_return refused(std::move(now).error());
    // The page is told the state the operation returned, not the one it asked for, so it should
    // show this value.
    co_return resolved(Json{{"engaged", *now}});
}

}  // namespace

// The bodies added by hand name no window rule and so take the entry's default. Each daemon_*
// entry is its own instance of tool_command: the body is a template argument, which leaves a plain
// function taking only the call, as the list requires.
std::vector<CommandEntry> trust_commands() {
    auto entries = forward_entries(kTrustForwards);
    entries.insert(entries.end(), {
                                      {"verify_audit", &verify_audit},
                                      {"set_kill_switch", &set_kill_switch},
                                      {"daemon_install", &tool_command<daemon_ctl::daemon_install>},
                                      {"daemon_start", &tool_command<daemon_ctl::daemon_start>},
                                      {"daemon_status", &tool_command<daemon_ctl::daemon_status>},
                                      {"daemon_stop", &tool_command<daemon_ctl::daemon_stop>},
                                      {"daemon_uninstall", &tool_command<daemon_ctl::daemon_uninstall>},
                                  });
    return entries;
}

}  // namespace kestrune::commands
