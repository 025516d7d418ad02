// Trust, device and service management: grants, plug-ins and capabilities, the
// audit trail and the kill switch, the service's status, enrolment and reset,
// and the service-control commands. The approval window's commands are in
// approvals.cpp.
#include "commands/forward.hpp"
#include "commands/tool_commands.hpp"
#include "daemon_ctl/service_control.hpp"

namespace kestrune::commands {
namespace {

namespace req = protocol::req;
using protocol::Request;
using enum WindowRule;

const Forward kForwards[] = {
    {"configure_plugin", Any,
     [](Args& a) -> Request {
         return req::PluginsConfigure{.plugin_id = a.need<Text>("pluginId"), .settings = a.object("settings")};
     }},
    {"deenroll_device", Any, [](Args& a) -> Request { return req::Deenroll{.force = a.need<bool>("force")}; },
     kReply, "reset a device"},
    {"enroll_device", Any,
     [](Args& a) -> Request {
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
    auto ready = prepare(call, Any, plain<req::AuditVerify>);
    if (!ready) co_return std::move(ready).error();
    auto sending = bridge_call(ready->state->bridge, std::move(ready->request));
    CallResult reply = co_await std::move(sending);

    Json result = {{"chain_intact", true}, {"verified_count", nullptr}, {"detail", nullptr}};
    if (reply) {
        if (reply->is_object()) {
            auto verified = reply->find("verified");
            if (verified != reply->end() && verified->is_number_unsigned()) result["verified_count"] = *verified;
        }
        co_return resolved(result);
    }
    if (reply.error().code != "audit_chain_broken") co_return refused(std::move(reply).error());
    result["chain_intact"] = false;
    result["detail"] = std::move(reply.error().message);
    co_return resolved(result);
}

}  // namespace

std::vector<CommandEntry> trust_commands() {
    auto entries = forward_entries(kForwards);
    entries.insert(entries.end(), {
                                      {"verify_audit", &verify_audit},
                                      {"daemon_install", &tool_command<daemon_ctl::daemon_install>},
                                      {"daemon_start", &tool_command<daemon_ctl::daemon_start>},
                                      {"daemon_status", &tool_command<daemon_ctl::daemon_status>},
                                      {"daemon_stop", &tool_command<daemon_ctl::daemon_stop>},
                                      {"daemon_uninstall", &tool_command<daemon_ctl::daemon_uninstall>},
                                  });
    return entries;
}

}  // namespace kestrune::commands
