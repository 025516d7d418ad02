// The requests that wait for a human answer: the four pending lists, showing
// and hiding the approval window, and the four answer commands. An answer that
// arrives after the service forgot its request is a receipt with accepted
// false, not an error, so a late answer is nothing the page must handle.
#include <string>
#include <vector>

#include "commands/forward.hpp"
#include "deeplink/navigate.hpp"
#include "protocol/pending.hpp"
#include "socket/relay.hpp"
#include "windows/windows.hpp"

namespace kestrune::commands {
namespace {

// "[", the compact records separated by ",", "]".
template <class Records, class Record = typename Records::value_type>
std::string records_json(const Records& records, void (*write)(std::string&, const Record&)) {
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) out += ',';
        write(out, records[i]);
    }
    out += ']';
    return out;
}

template <class Record, Guarded<PendingList<Record>> Bridge::*List, void (*Write)(std::string&, const Record&)>
Answer list_pending(Call& call) {
    auto state = managed_state(call);
    if (!state) return std::move(state).error();
    auto copies = ((*state)->bridge.get()->*List).get();
    return resolved_text(records_json(copies, Write));
}

Answer list_pending_sign_ins(Call& call) {
    auto state = managed_state(call);
    if (!state) return std::move(state).error();
    return resolved_text(records_json(prune_expired_sign_ins(*(*state)->bridge), protocol::write_sign_in_request_json));
}

// Hides the approval window once nothing waits any more. The four lists are
// counted while held together, in the bridge's lock order.
Answer close_approval_window(Call& call) {
    auto state = managed_state(call);
    if (!state) return std::move(state).error();
    if (auto denied = check_window(call)) return std::move(*denied);

    Bridge& bridge = *(*state)->bridge;
    const bool nothing_waits = bridge.pending_approvals.with([&](const auto& approvals) {
        return bridge.pending_host_actions.with([&](const auto& host_actions) {
            const bool sign_ins_left = !prune_expired_sign_ins(bridge).empty();
            return bridge.pending_keeper_requests.with([&](const auto& keeper_requests) {
                return approvals.empty() && host_actions.empty() && !sign_ins_left && keeper_requests.empty();
            });
        });
    });
    if (!nothing_waits) return resolved(false);
    if (call.app.has_window(kApprovalWindow)) (void)call.app.hide_window(kApprovalWindow);
    sync_activation_policy(call.app);
    return resolved(true);
}

Answer focus_approval_window(Call& call) {
    show_approval_window(call.app);
    return resolved(nullptr);
}

// Sends the answer and turns the reply into a receipt {id_key: id, "accepted"}:
// accepted when the service took the answer, not accepted when it no longer
// knew the request (`gone_code`); any other error is the command's. Only an
// accepted answer sends the main window to `destination`.
asio::awaitable<Answer> send_for_receipt(Expected<Prepared, Answer> ready, std::string_view id_key, std::string id,
                                         std::string_view gone_code, std::optional<NavRequest> destination = {}) {
    if (!ready) co_return std::move(ready).error();
    auto sending = bridge_call(ready->state->bridge, std::move(ready->request));
    CallResult reply = co_await std::move(sending);
    if (!reply && reply.error().code != gone_code) co_return refused(std::move(reply).error());
    if (reply && destination) navigate(ready->state->app, *destination);
    co_return resolved(Json{{id_key, id}, {"accepted", bool(reply)}});
}

asio::awaitable<Answer> respond_approval(Call& call) {
    std::string id;
    auto ready = prepare(call, [&](Args& a) -> Request {
        id = a.need<Text>("invocationId");
        return req::ApprovalRespond{.invocation_id = id, .response = a.need<Text>("decision")};
    });
    return send_for_receipt(std::move(ready), "invocation_id", std::move(id), "unknown_invocation");
}

// Where an accepted host action sends the main window, if anywhere.
std::optional<NavRequest> host_action_destination(std::string_view response, std::string_view action) {
    if (response != "accept") return std::nullopt;
    if (action == "update_agent") {
        NavRequest request = nav_to("settings");
        request.section = "updates";
        return request;
    }
    if (action == "free_model_space") return nav_to("donation");
    return std::nullopt;
}

asio::awaitable<Answer> respond_host_action(Call& call) {
    std::string id;
    std::optional<NavRequest> destination;
    auto ready = prepare(call, [&](Args& a) -> Request {
        id = a.need<Text>("requestId");
        auto response = a.need<Text>("response");
        destination = host_action_destination(response, a.need<Text>("action"));  // the action is not sent
        return req::HostActionRespond{
            .request_id = id, .response = std::move(response), .note = a.maybe<Text>("note")};
    });
    return send_for_receipt(std::move(ready), "request_id", std::move(id), "unknown_host_action",
                            std::move(destination));
}

asio::awaitable<Answer> respond_sign_in(Call& call) {
    std::string id;
    auto ready = prepare(call, [&](Args& a) -> Request {
        id = a.need<Text>("signInId");
        return req::SignInRespond{.sign_in_id = id,
                                  .approve = a.need<bool>("approve"),
                                  .chosen_number = a.maybe<std::int32_t>("chosenNumber")};
    });
    if (!ready) co_return std::move(ready).error();
    auto sending = bridge_call(ready->state->bridge, std::move(ready->request));
    CallResult reply = co_await std::move(sending);
    if (reply) co_return resolved(*reply);
    if (reply.error().code == "unknown_sign_in") co_return resolved(Json{{"sign_in_id", id}, {"outcome", "gone"}});
    co_return refused(std::move(reply).error());
}

asio::awaitable<Answer> respond_keeper(Call& call) {
    std::string id;
    auto ready = prepare(call, [&](Args& a) -> Request {
        id = a.need<Text>("id");
        return req::KeeperRespond{.prompt = id, .answer = a.need<Text>("answer")};
    });
    return send_for_receipt(std::move(ready), "id", std::move(id), "keeper_refused");
}

}  // namespace

std::vector<CommandEntry> approval_commands() {
    using protocol::ApprovalRequest, protocol::HostActionRequest, protocol::KeeperRequest;
    return {
        {"list_pending_approvals",
         &list_pending<ApprovalRequest, &Bridge::pending_approvals, protocol::write_approval_request_json>},
        {"list_pending_host_actions",
         &list_pending<HostActionRequest, &Bridge::pending_host_actions, protocol::write_host_action_request_json>},
        {"list_pending_keeper_requests",
         &list_pending<KeeperRequest, &Bridge::pending_keeper_requests, protocol::write_keeper_request_json>},
        {"list_pending_sign_ins", &list_pending_sign_ins},
        {"close_approval_window", &close_approval_window, WindowRule::Approval},
        {"focus_approval_window", &focus_approval_window},
        {"respond_approval", &respond_approval, WindowRule::Approval},
        {"respond_host_action", &respond_host_action, WindowRule::Approval},
        {"respond_sign_in", &respond_sign_in, WindowRule::Approval},
        {"respond_keeper", &respond_keeper, WindowRule::Approval},
    };
}

}  // namespace kestrune::commands
