/*
 * Keeps windows, tray and emitted events as records under mutex_ and runs callbacks on a thread
 * that drains a first-in, first-out queue. Controls that raise events go through on_main, which
 * posts a task and waits for its result; closing a window, exit_impl and invoke post without
 * waiting. Window and tray handlers are taken out under the lock and called after its release,
 * because they may call back into the app and mutex_ is not recursive. The queue has a mutex of
 * its own.
 */
#include "shell/headless/headless_app.hpp"

#include <fmt/format.h>

namespace kestrune::shell::headless {
namespace {

// The switch has no default, so a compiler can warn about an enumerator left out; a value outside
// the enum gives "?".
std::string_view plugin_name(Plugin plugin) {
    switch (plugin) {
        case Plugin::Opener: return "opener";
        case Plugin::Updater: return "updater";
        case Plugin::Process: return "process";
        case Plugin::SingleInstance: return "single-instance";
        case Plugin::DeepLink: return "deep-link";
    }
    return "?";
}

// Searches depth first, an item before its submenu, so the first match wins when an id occurs
// twice. The pointer leads into the caller's vector and lasts until that vector changes.
MenuItem* find_in(std::vector<MenuItem>& items, std::string_view id) {
    for (auto& item : items) {
        if (item.id == id && item.kind != MenuItemKind::Separator) return &item;
        if (auto* found = find_in(item.items, id)) return found;
    }
    return nullptr;
}

}  // namespace

HeadlessApp::HeadlessApp(Context context, Builder builder, RunEventHandler on_run_event)
    : context_(std::move(context)), builder_(std::move(builder)), on_run_event_(std::move(on_run_event)) {
    main_ = std::thread([this] { main_loop(); });
    // The wait makes sure main_loop has set main_id_ before the constructor returns;
    // on_main_thread_impl reads it without a lock.
    std::promise<void> started;
    run_on_main([&] { started.set_value(); });
    started.get_future().wait();
}

// Work already queued still runs, since main_loop leaves only when it is stopping and the queue is
// empty. Must be called from another thread, as a thread cannot join itself.
HeadlessApp::~HeadlessApp() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_cv_.notify_all();
    main_.join();
}

void HeadlessApp::main_loop() {
    main_id_ = std::this_thread::get_id();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue_mutex_);
            queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        guarded("run_on_main", task);
    }
}

// Runs inline on the main thread, where waiting for a posted task would block the only thread able
// to run it. Elsewhere an exception from f travels through the future and is thrown again at the
// caller. The caller must not hold mutex_: tasks ahead in the queue may need it.
template <class F>
auto HeadlessApp::on_main(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (on_main_thread()) return f();
    std::packaged_task<R()> task(std::forward<F>(f));
    auto result = task.get_future();
    run_on_main([&task] { task(); });
    return result.get();
}

void HeadlessApp::run_on_main_impl(std::function<void()> fn) {
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(fn));
        ++posted_;
    }
    queue_cv_.notify_one();
}

// Counts tasks ever posted, not those waiting. The constructor posts one and sync from another
// thread two, so a fresh app gives 1, and 3 after a sync.
std::size_t HeadlessApp::main_tasks_posted() {
    std::lock_guard lock(queue_mutex_);
    return posted_;
}

bool HeadlessApp::on_main_thread_impl() const { return std::this_thread::get_id() == main_id_; }

// An empty task comes back only after everything queued before it. On the main thread on_main runs
// it at once, so there sync waits for nothing.
void HeadlessApp::sync() {
    // Twice, so work posted by the first round has run as well.
    for (int i = 0; i < 2; ++i) on_main([] { return 0; });
}

// With the updater plugin and one window "main" the journal reads plugin:updater, window:main,
// setup, ready. The first failure ends start-up, and windows made before it stay. mutex_ is held
// just for the journal entries, as create_window takes it too.
Result<void> HeadlessApp::start() {
    return on_main([this]() -> Result<void> {
        {
            std::lock_guard lock(mutex_);
            for (auto plugin : builder_.plugins) journal_.push_back(fmt::format("plugin:{}", plugin_name(plugin)));
        }
        for (const auto& layout : context_.windows) {
            auto created = create_window(layout);
            if (!created) return unexpected(fmt::format("Failed to setup app: {}", created.error()));
        }
        {
            std::lock_guard lock(mutex_);
            journal_.push_back("setup");
        }
        if (builder_.setup) {
            Result<void> ready;
            try {
                ready = builder_.setup(*this);
            } catch (const std::exception& e) {
                ready = unexpected(std::string(e.what()));
            }
            if (!ready) return unexpected(fmt::format("Failed to setup app: {}", ready.error()));
        }
        {
            std::lock_guard lock(mutex_);
            journal_.push_back("ready");
        }
        RunEvent event(RunEventKind::Ready);
        raise_run_event(event);
        return {};
    });
}

std::vector<std::string> HeadlessApp::window_labels_impl() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, _] : windows_) labels.push_back(label);
    return labels;
}

bool HeadlessApp::has_window_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

// The failure switch is looked at before the label, so it also hides a duplicate. A label in use
// gives an error and leaves the existing window and its handler as they are.
Result<void> HeadlessApp::create_window_impl(const WindowSpec& layout, WindowEventHandler handler) {
    std::lock_guard lock(mutex_);
    if (failures_.create_window) return unexpected(fmt::format("the window '{}' could not be created", layout.label));
    if (windows_.contains(layout.label)) return window_exists(layout.label);
    Window window{WindowRecord{layout}, std::move(handler)};
    window.record.shown = layout.visible;
    windows_.emplace(layout.label, std::move(window));
    journal_.push_back("window:" + layout.label);
    return {};
}

void HeadlessApp::set_window_event_handler_impl(std::string_view label, WindowEventHandler handler) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second.handler = std::move(handler);
}

// The body runs on the record w with mutex_ held, so it must not call methods that lock it again.
#define KESTRUNE_WINDOW_OP(name, body)                                  \
    Result<void> HeadlessApp::name##_impl(std::string_view label) {     \
        std::lock_guard lock(mutex_);                                   \
        auto it = windows_.find(label);                                 \
        if (it == windows_.end()) return no_window(label);              \
        auto& w = it->second.record;                                    \
        body;                                                           \
        return {};                                                      \
    }

// Hiding takes the focus away and showing does not give it back. focus_window on a hidden window
// succeeds but leaves focused false.
KESTRUNE_WINDOW_OP(show_window, w.shown = true)
KESTRUNE_WINDOW_OP(hide_window, w.shown = false; w.focused = false)
KESTRUNE_WINDOW_OP(unminimize_window, w.minimized = false)
KESTRUNE_WINDOW_OP(focus_window, w.focused = w.shown)
#undef KESTRUNE_WINDOW_OP

Result<void> HeadlessApp::close_window_impl(std::string_view label) {
    WindowEventHandler handler;
    bool last = false;
    // Copied before the erase, since the view may point at the key held in windows_ and the posted
    // task can outlive this call.
    std::string name(label);
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return no_window(label);
        handler = std::move(it->second.handler);
        windows_.erase(it);
        last = windows_.empty();
    }
    // Posted rather than called, so a caller on the main thread finishes its task before the
    // handler sees Destroyed. By then the window is out of windows_.
    run_on_main([this, handler = std::move(handler), name, last] {
        WindowEvent destroyed(WindowEventKind::Destroyed);
        if (handler) guarded("window event", [&] { handler(*this, name, destroyed); });
        // As on the desktop: the last window gone asks the program to exit.
        if (last) exit_on_main(std::nullopt);
    });
    return {};
}

Result<bool> HeadlessApp::is_window_visible_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (failures_.visibility_query.contains(std::string(label))) return unexpected(std::string("visibility unknown"));
    auto it = windows_.find(label);
    if (it == windows_.end()) return no_window(label);
    // A minimised window is still shown; it only waits in the dock.
    return it->second.record.shown;
}

Result<bool> HeadlessApp::is_window_fullscreen_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return no_window(label);
    return it->second.record.fullscreen;
}

Result<void> HeadlessApp::set_window_fullscreen_impl(std::string_view label, bool fullscreen) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return no_window(label);
    it->second.record.fullscreen = fullscreen;
    return {};
}

// The policy is not kept; the call just succeeds, or fails by its switch.
Result<void> HeadlessApp::set_activation_policy_impl(ActivationPolicy) {
    std::lock_guard lock(mutex_);
    if (failures_.set_policy) return unexpected(std::string("the policy could not be set"));
    return {};
}

// A second tray replaces the first with its menu state and handlers; a failure leaves the first in
// place.
Result<void> HeadlessApp::create_tray_impl(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) {
    std::lock_guard lock(mutex_);
    if (failures_.tray) return unexpected(std::string("the tray icon could not be created"));
    tray_ = TrayRecord{layout};
    on_icon_ = std::move(on_icon);
    on_menu_ = std::move(on_menu);
    return {};
}

// Call with mutex_ held and drop the pointer before releasing it: it leads into tray_, which
// create_tray_impl replaces. Null without a tray or a match.
MenuItem* HeadlessApp::find_item(std::string_view id) { return tray_ ? find_in(tray_->layout.menu, id) : nullptr; }

Result<void> HeadlessApp::set_menu_item_text_impl(std::string_view id, std::string_view text) {
    std::lock_guard lock(mutex_);
    auto* item = find_item(id);
    if (!item) return no_menu_item(id);
    item->text = std::string(text);
    return {};
}

Result<void> HeadlessApp::set_menu_item_enabled_impl(std::string_view id, bool enabled) {
    std::lock_guard lock(mutex_);
    auto* item = find_item(id);
    if (!item) return no_menu_item(id);
    item->enabled = enabled;
    return {};
}

Result<void> HeadlessApp::set_menu_item_checked_impl(std::string_view id, bool checked) {
    std::lock_guard lock(mutex_);
    auto* item = find_item(id);
    if (!item) return no_menu_item(id);
    if (item->kind != MenuItemKind::Check) return no_check_mark(id);
    item->checked = checked;
    return {};
}

Result<bool> HeadlessApp::menu_item_checked_impl(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto* item = find_item(id);
    if (!item) return no_menu_item(id);
    if (item->kind != MenuItemKind::Check) return no_check_mark(id);
    return item->checked;
}

// Adds one entry for each open window, in label order because windows_ is sorted. With windows "a"
// and "b" one emit adds two entries; with none it succeeds and adds nothing.
Result<void> HeadlessApp::emit_impl(std::string_view event, std::string payload_json) {
    std::lock_guard lock(mutex_);
    if (failures_.emit) return unexpected(std::string("emit failed"));
    for (const auto& [label, _] : windows_) emitted_.push_back({label, std::string(event), payload_json});
    return {};
}

Result<void> HeadlessApp::emit_to_impl(std::string_view label, std::string_view event, std::string payload_json) {
    std::lock_guard lock(mutex_);
    if (failures_.emit) return unexpected(std::string("emit failed"));
    if (!windows_.contains(label)) return no_window(label);
    emitted_.push_back({std::string(label), std::string(event), std::move(payload_json)});
    return {};
}

void HeadlessApp::raise(std::string_view event, std::string payload) {
    on_main([&] {
        raise_app_event(event, std::move(payload));
        return 0;
    });
}

// The event goes by reference so that a handler's answer comes back in it, as exit_on_main needs
// for exit_prevented. Call without holding mutex_.
void HeadlessApp::raise_run_event(RunEvent& event) {
    if (on_run_event_) guarded("run event", [&] { on_run_event_(*this, event); });
}

// Runs on the main thread with mutex_ free. A handler can stop it at ExitRequested; otherwise the
// code is stored before Exit is raised, so that handler can already read it. Code 3 is stored as 3
// and no code as 0, while the events carry the code as given.
bool HeadlessApp::exit_on_main(std::optional<int> code) {
    RunEvent requested(RunEventKind::ExitRequested, code);
    raise_run_event(requested);
    if (requested.exit_prevented()) return false;
    {
        std::lock_guard lock(mutex_);
        exit_code_ = code.value_or(0);
    }
    RunEvent exiting(RunEventKind::Exit, code);
    raise_run_event(exiting);
    return true;
}

void HeadlessApp::exit_impl(int code) {
    run_on_main([this, code] { exit_on_main(code); });
}

void HeadlessApp::restart_impl() {
    std::lock_guard lock(mutex_);
    ++restarts_;
}

std::vector<std::string> HeadlessApp::journal() {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::optional<WindowRecord> HeadlessApp::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.record;
}

std::vector<EmittedEvent> HeadlessApp::emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
}

std::vector<EmittedEvent> HeadlessApp::emitted_to(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::vector<EmittedEvent> out;
    for (const auto& e : emitted_) {
        if (e.window == label) out.push_back(e);
    }
    return out;
}

void HeadlessApp::clear_emitted() {
    std::lock_guard lock(mutex_);
    emitted_.clear();
}

std::optional<TrayRecord> HeadlessApp::tray() {
    std::lock_guard lock(mutex_);
    return tray_;
}

bool HeadlessApp::request_exit(std::optional<int> code) {
    return on_main([&] { return exit_on_main(code); });
}

// The handler is copied so that it can replace itself or close its window while it runs.
void HeadlessApp::window_event(const std::string& label, WindowEvent& event) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        handler = it->second.handler;
    }
    if (handler) guarded("window event", [&] { handler(*this, label, event); });
}

// A prevented close or an unknown label gives false. close_window posts the Destroyed event, and
// sync waits for it, so a test on its own thread sees the effects on return, such as the exit
// after the last window.
bool HeadlessApp::request_close(std::string_view label) {
    bool closed = on_main([&] {
        if (!has_window(label)) return false;
        WindowEvent event(WindowEventKind::CloseRequested);
        window_event(std::string(label), event);
        if (event.close_prevented()) return false;
        (void)close_window(label);
        return true;
    });
    sync();
    return closed;
}

void HeadlessApp::reopen() {
    on_main([&] {
        RunEvent event(RunEventKind::Reopen);
        raise_run_event(event);
        return 0;
    });
}

void HeadlessApp::minimize(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) {
        it->second.record.minimized = true;
        it->second.record.focused = false;
    }
}

void HeadlessApp::second_launch(std::vector<std::string> args, std::string cwd) {
    on_main([&] {
        if (builder_.on_second_instance) {
            guarded("second instance", [&] { builder_.on_second_instance(*this, args, cwd); });
        }
        return 0;
    });
}

// An unknown or disabled item does nothing, not even flip. A check item that was off is on by the
// time the handler asks menu_item_checked, which needs the lock released first.
void HeadlessApp::click_menu(std::string_view id) {
    on_main([&] {
        TrayMenuHandler handler;
        {
            std::lock_guard lock(mutex_);
            auto* item = find_item(id);
            if (!item || !item->enabled) return 0;
            // A click flips a check item before the handler sees it, as menus do.
            if (item->kind == MenuItemKind::Check) item->checked = !item->checked;
            handler = on_menu_;
        }
        if (handler) guarded("tray menu", [&] { handler(*this, id); });
        return 0;
    });
}

void HeadlessApp::click_icon(TrayIconEvent event) {
    on_main([&] {
        TrayIconHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = on_icon_;
        }
        if (handler) guarded("tray icon", [&] { handler(*this, event); });
        return 0;
    });
}

// Returns without waiting; the future is filled when the reply is used, perhaps after the handler
// has returned. Waiting on it from the main thread would hold up the task that leads to the
// answer.
std::future<CallResult> HeadlessApp::invoke(std::string command, Json args, std::string label) {
    auto promise = std::make_shared<std::promise<CallResult>>();
    auto future = promise->get_future();
    Reply reply([promise](bool ok, std::string json) { promise->set_value(CallResult{ok, std::move(json)}); });
    run_on_main([this, call = Invocation{std::move(command), std::move(args), std::move(label), reply}]() mutable {
        if (!builder_.command_handler) return;
        guarded("command handler", [&] { builder_.command_handler(*this, std::move(call)); });
    });
    return future;
}

std::optional<int> HeadlessApp::exit_code() {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

int HeadlessApp::restarts() {
    std::lock_guard lock(mutex_);
    return restarts_;
}

}  // namespace kestrune::shell::headless
