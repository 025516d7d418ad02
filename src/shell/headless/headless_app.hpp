#pragma once
// The shell in memory, for tests: windows, tray and policy are plain records,
// every emitted event is kept, and a test can drive run events, close
// requests, second launches, links, menu clicks and page calls. Callbacks run
// on a "main thread" of its own, as they would on the desktop; one that throws
// is logged and the thread goes on.
#include <condition_variable>
#include <deque>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "shell/shell.hpp"

namespace kestrune::shell::headless {

struct WindowRecord {
    WindowSpec layout;
    bool shown = false;
    bool minimized = false;
    bool focused = false;
    bool fullscreen = false;
};

struct EmittedEvent {
    std::string window;  // the label that received it
    std::string event;
    std::string payload;
};

struct TrayRecord {
    TrayIconSpec layout;  // menu items keep their current text, enabled and checked state
};

struct CallResult {
    bool ok = false;
    std::string json;  // the resolved value or the rejection, as JSON text
    Json value() const { return Json::parse(json); }
};

// Switches that make one operation fail, to test how callers cope.
struct Failures {
    bool set_policy = false;
    bool create_window = false;
    bool emit = false;
    bool tray = false;
    std::set<std::string> visibility_query;  // labels whose is-visible query fails
};

class HeadlessApp final : public App {
public:
    explicit HeadlessApp(Context context, Builder builder = {}, RunEventHandler on_run_event = {});
    ~HeadlessApp() override;

    // Start-up as the desktop does it: the configured windows (hidden), then the
    // set-up step, then the Ready run event. Waits for all of it.
    Result<void> start();

    // ----- test controls (each waits until the main thread has handled it)
    Failures& failures() { return failures_; }
    std::vector<std::string> journal();  // start-up steps in order
    std::optional<WindowRecord> window(std::string_view label);
    std::vector<EmittedEvent> emitted();
    std::vector<EmittedEvent> emitted_to(std::string_view label);
    void clear_emitted();
    std::optional<TrayRecord> tray();
    // An exit request; true when the exit went ahead.
    bool request_exit(std::optional<int> code);
    // The window's close button; true when the window was closed.
    bool request_close(std::string_view label);
    void reopen();
    // The user minimises the window.
    void minimize(std::string_view label);
    void second_launch(std::vector<std::string> args, std::string cwd = "/");
    // Raises an application-level event (such as a link delivery).
    void raise(std::string_view event, std::string payload);
    void click_menu(std::string_view id);
    void click_icon(TrayIconEvent event = {});
    // A page call made by the window `label`; the future holds the answer.
    std::future<CallResult> invoke(std::string command, Json args, std::string label);
    std::optional<int> exit_code();
    int restarts();
    // Waits until everything posted to the main thread so far has run.
    void sync();
    // How many tasks were posted to the main thread so far.
    std::size_t main_tasks_posted();

private:
    // ----- App
    const Context& context_impl() const override { return context_; }
    std::vector<std::string> window_labels_impl() override;
    bool has_window_impl(std::string_view label) override;
    Result<void> create_window_impl(const WindowSpec& layout, WindowEventHandler handler) override;
    void set_window_event_handler_impl(std::string_view label, WindowEventHandler handler) override;
    Result<void> show_window_impl(std::string_view label) override;
    Result<void> hide_window_impl(std::string_view label) override;
    Result<void> unminimize_window_impl(std::string_view label) override;
    Result<void> focus_window_impl(std::string_view label) override;
    Result<void> close_window_impl(std::string_view label) override;
    Result<bool> is_window_visible_impl(std::string_view label) override;
    Result<bool> is_window_fullscreen_impl(std::string_view label) override;
    Result<void> set_window_fullscreen_impl(std::string_view label, bool fullscreen) override;
    Result<void> set_activation_policy_impl(ActivationPolicy policy) override;
    Result<void> create_tray_impl(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) override;
    Result<void> set_menu_item_text_impl(std::string_view id, std::string_view text) override;
    Result<void> set_menu_item_enabled_impl(std::string_view id, bool enabled) override;
    Result<void> set_menu_item_checked_impl(std::string_view id, bool checked) override;
    Result<bool> menu_item_checked_impl(std::string_view id) override;
    Result<void> emit_impl(std::string_view event, std::string payload_json) override;
    Result<void> emit_to_impl(std::string_view label, std::string_view event, std::string payload_json) override;
    void run_on_main_impl(std::function<void()> fn) override;
    bool on_main_thread_impl() const override;
    void exit_impl(int code) override;
    void restart_impl() override;

    void raise_run_event(RunEvent& event);
    struct Window {
        WindowRecord record;
        WindowEventHandler handler;
    };

    template <class F>
    auto on_main(F&& f) -> decltype(f());
    void main_loop();
    bool exit_on_main(std::optional<int> code);
    void window_event(const std::string& label, WindowEvent& event);
    MenuItem* find_item(std::string_view id);

    Context context_;
    Builder builder_;
    RunEventHandler on_run_event_;
    Failures failures_;

    std::mutex mutex_;  // guards everything below except the queue
    std::map<std::string, Window, std::less<>> windows_;
    std::vector<EmittedEvent> emitted_;
    std::vector<std::string> journal_;
    std::optional<TrayRecord> tray_;
    TrayIconHandler on_icon_;
    TrayMenuHandler on_menu_;
    std::optional<int> exit_code_;
    int restarts_ = 0;

    std::mutex queue_mutex_;
    std::size_t posted_ = 0;  // guarded by queue_mutex_
    std::condition_variable queue_cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread main_;
    std::thread::id main_id_;
};

}  // namespace kestrune::shell::headless
