#include "socket/relay.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include <asio/steady_timer.hpp>

#include <fmt/format.h>

#include "support/overloaded.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"
#include "state/window_labels.hpp"

namespace kestrune {
namespace {

void emit(Bridge& bridge, std::string_view name, std::string payload) {
    (void)bridge.app.emit(name, std::move(payload));  // a failure to emit is ignored
}

}  // namespace

// Under a flood every request past the bound is dropped: the first drop is
// logged at once, the rest are counted and summed up once a second, so the
// log does not grow with the flood.
struct DroppedRequests {
    struct Tally {
        std::size_t count = 0;
        std::string first_id;
    };
    std::mutex mutex;
    std::map<std::string, Tally, std::less<>> waiting;  // by kind
    bool reporting = false;  // a report is due within the interval
};

namespace {

void warn_dropped(std::string_view kind, std::size_t count, std::string_view first_id) {
    log::warn(log::kSocket,
              fmt::format("more than {} pending {} requests, dropping the oldest", kMaxPendingRequests, kind),
              {{"dropped", std::to_string(count)}, {"id", log::truncated(first_id, 64)}});
}

void schedule_drop_report(asio::any_io_executor executor, std::shared_ptr<DroppedRequests> dropped) {
    auto timer = std::make_shared<asio::steady_timer>(executor, kDropReportInterval);
    timer->async_wait([timer, executor, dropped](asio::error_code error) {
        if (error) return;
        std::map<std::string, DroppedRequests::Tally, std::less<>> due;
        {
            std::lock_guard lock(dropped->mutex);
            due.swap(dropped->waiting);
            dropped->reporting = !due.empty();
        }
        for (const auto& [kind, tally] : due) warn_dropped(kind, tally.count, tally.first_id);
        if (!due.empty()) schedule_drop_report(executor, dropped);
    });
}

void note_dropped(Bridge& bridge, std::string_view kind, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    auto dropped = bridge.dropped_requests.with([](std::shared_ptr<DroppedRequests>& d) {
        if (!d) d = std::make_shared<DroppedRequests>();
        return d;
    });
    bool report_now = false;
    {
        std::lock_guard lock(dropped->mutex);
        if (dropped->reporting) {
            auto& tally = dropped->waiting[std::string(kind)];
            if (tally.count == 0) tally.first_id = ids.front();
            tally.count += ids.size();
            return;
        }
        dropped->reporting = report_now = true;
    }
    if (report_now) {
        warn_dropped(kind, ids.size(), ids.front());
        schedule_drop_report(bridge.runtime.executor(), std::move(dropped));
    }
}

// Appends under the list's lock and keeps the bound; drops are logged by
// note_dropped, naming an entry only by its id, cut short. With `skip_known`,
// an entry whose id is already listed is not stored. True when the entry was
// stored.
template <class T, class IdOf>
bool append_bounded(Bridge& bridge, Guarded<PendingList<T>>& list, T entry, std::string_view kind, IdOf id_of,
                    bool skip_known = false) {
    bool stored = false;
    std::vector<std::string> dropped;
    list.with([&](PendingList<T>& entries) {
        if (skip_known && std::any_of(entries.begin(), entries.end(),
                                      [&](const T& e) { return id_of(e) == id_of(entry); })) {
            return;
        }
        entries.push_back(std::move(entry));
        stored = true;
        if (entries.size() <= kMaxPendingRequests) return;
        auto excess = static_cast<std::ptrdiff_t>(entries.size() - kMaxPendingRequests);
        for (auto it = entries.begin(); it != entries.begin() + excess; ++it) dropped.push_back(id_of(*it));
        entries.erase(entries.begin(), entries.begin() + excess);
    });
    note_dropped(bridge, kind, dropped);
    return stored;
}

// Raises the approval window from the main thread, once for all the requests
// that arrive before it gets there.
void raise_approval_window(Bridge& bridge) {
    if (!bridge.show_approval_window || bridge.approval_window_queued->exchange(true)) return;
    bridge.app.run_on_main([&app = bridge.app, queued = bridge.approval_window_queued,
                            show = bridge.show_approval_window] {
        queued->store(false);
        show(app);
    });
}

template <class T, class IdOf>
void remove_all(Guarded<PendingList<T>>& list, const std::string& id, IdOf id_of) {
    list.with([&](PendingList<T>& entries) { std::erase_if(entries, [&](const T& e) { return id_of(e) == id; }); });
}

// A request that needs a human: store it, tell the pages, bring the window up.
// `request` is the record inside `event`; it is written out before it is moved.
template <class T, class IdOf>
void relay_request(Bridge& bridge, Guarded<PendingList<T>>& list, std::string_view kind, IdOf id_of,
                   const protocol::Event& event, T& request) {
    std::string payload = protocol::event_payload_json(event);
    append_bounded(bridge, list, std::move(request), kind, id_of);
    emit(bridge, protocol::interface_event_name(event), std::move(payload));
    raise_approval_window(bridge);  // also when the emit failed
}

template <class T, class IdOf>
void relay_resolved(Bridge& bridge, Guarded<PendingList<T>>& list, IdOf id_of, const std::string& id,
                    const protocol::Event& event) {
    remove_all(list, id, id_of);
    emit(bridge, protocol::interface_event_name(event), protocol::event_payload_json(event));
}

const auto approval_id = [](const protocol::ApprovalRequest& r) -> const std::string& { return r.invocation_id; };
const auto host_action_id = [](const protocol::HostActionRequest& r) -> const std::string& { return r.request_id; };
const auto keeper_id = [](const protocol::KeeperRequest& r) -> const std::string& { return r.id; };
const auto sign_in_id = [](const PendingSignIn& p) -> const std::string& { return p.request.sign_in_id; };

void relay_session_state(Bridge& bridge, const protocol::Event& event, const std::string& session) {
    emit(bridge, protocol::interface_event_name(event), protocol::event_payload_json(event));
    // Lock order: the bridge's state, then its link to the application state;
    // the tray refresh takes the last session state and the tray handles.
    bridge.state.with([&](const BridgeState& current) {
        auto app_state = bridge.app_state.get().lock();
        if (app_state && app_state->refresh_tray_status) app_state->refresh_tray_status(current.state, session);
    });
}

std::uint64_t age_ms(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then) {
    if (now <= then) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

}  // namespace

void dispatch_event(Bridge& bridge, protocol::Event event) {
    std::visit(
        Overloaded{
            [&](protocol::ApprovalRequest& r) {
                relay_request(bridge, bridge.pending_approvals, "approval", approval_id, event, r);
            },
            [&](protocol::HostActionRequest& r) {
                relay_request(bridge, bridge.pending_host_actions, "host-action", host_action_id, event, r);
            },
            [&](protocol::KeeperRequest& r) {
                relay_request(bridge, bridge.pending_keeper_requests, "key-holder", keeper_id, event, r);
            },
            [&](protocol::ApprovalResolved& r) {
                relay_resolved(bridge, bridge.pending_approvals, approval_id, r.invocation_id, event);
            },
            [&](protocol::HostActionResolved& r) {
                relay_resolved(bridge, bridge.pending_host_actions, host_action_id, r.request_id, event);
            },
            [&](protocol::KeeperResolved& r) {
                relay_resolved(bridge, bridge.pending_keeper_requests, keeper_id, r.id, event);
            },
            [&](protocol::SignInRequest& r) { add_pending_sign_in(bridge, std::move(r.payload)); },
            [&](protocol::SignInResolved& r) { resolve_pending_sign_in(bridge, r.sign_in_id, r.outcome); },
            [&](protocol::SessionState& s) { relay_session_state(bridge, event, s.state); },
            // State events and finished invocations are passed on; nothing is stored.
            [&](auto&) { emit(bridge, protocol::interface_event_name(event), protocol::event_payload_json(event)); },
        },
        event);
}

void add_pending_sign_in(Bridge& bridge, protocol::SignInRequestPayload request) {
    if (request.expires_in_ms == 0) return;
    std::string payload;
    protocol::write_sign_in_request_json(payload, request);
    PendingSignIn entry{std::move(request), bridge.timing.now()};
    if (!append_bounded(bridge, bridge.pending_sign_ins, std::move(entry), "sign-in", sign_in_id, true)) return;
    emit(bridge, protocol::SignInRequest::kInterfaceEvent, std::move(payload));
    raise_approval_window(bridge);
}

void resolve_pending_sign_in(Bridge& bridge, const std::string& id, const std::string& outcome) {
    remove_all(bridge.pending_sign_ins, id, sign_in_id);
    protocol::Event resolved = protocol::SignInResolved{id, outcome};
    emit(bridge, protocol::interface_event_name(resolved), protocol::event_payload_json(resolved));
}

std::vector<protocol::SignInRequestPayload> prune_expired_sign_ins(Bridge& bridge) {
    auto now = bridge.timing.now();
    std::vector<protocol::SignInRequestPayload> remaining;
    bridge.pending_sign_ins.with([&](PendingList<PendingSignIn>& entries) {
        std::erase_if(entries, [&](const PendingSignIn& e) {
            return e.request.expires_in_ms <= age_ms(now, e.received_at);
        });
        for (const auto& entry : entries) {
            auto copy = entry.request;
            auto age = age_ms(now, entry.received_at);
            copy.expires_in_ms = copy.expires_in_ms > age ? copy.expires_in_ms - age : 0;
            remaining.push_back(std::move(copy));
        }
    });
    return remaining;
}

}  // namespace kestrune
