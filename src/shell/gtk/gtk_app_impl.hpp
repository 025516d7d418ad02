#pragma once
// The GTK backend's application object, shared by the gtk_*.cpp files. Only
// this directory sees it.
//
// Threading: GTK state (windows, views, tray widgets) is touched on the main
// thread only. A member called from another thread posts its work to the main
// thread through one queue; queries wait for the answer there, and fail with
// an error instead of waiting once the loop has ended.
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_single_instance.hpp"
#include "shell/main_queue.hpp"
#include "shell/page_backlog.hpp"
#include "shell/shell.hpp"

namespace kestrune::shell::gtk {

// Pages are served from this scheme and host; the link scheme is another one.
inline constexpr std::string_view kPageScheme = "kestrune-app";
inline constexpr std::string_view kPageOrigin = "kestrune-app://localhost";
// window.webkit.messageHandlers.<name> that the injected script talks to.
inline constexpr const char* kMessageHandler = "kestrune";
inline constexpr std::string_view kLoopEnded = "the application has ended";

bool is_page_uri(const char* uri);

// Call when a toplevel is realised. When another program destroys it,
// `destroyed` runs and the toplevel is then destroyed as one of ours would be,
// in place of the toolkit's own handling (gtk_x11.cpp).
void watch_own_window(GtkWidget* toplevel, std::function<void()> destroyed);

struct NativeWindow {
    WindowSpec layout;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    WindowEventHandler handler;
    bool fullscreen = false;
    // Another program destroyed it (not a close of ours).
    bool destroyed_outside = false;
    // Names the page load now shown; what the updater keeps belongs to it.
    std::string page_session;
    // Events not yet handed to the page.
    PageBacklog events;
};

struct TrayEntry {
    GtkWidget* widget = nullptr;
    MenuItemKind kind = MenuItemKind::Text;
    gulong activate_handler = 0;
};

class GtkApp final : public App {
public:
    GtkApp(Builder builder, Context context, RunEventHandler on_run_event, std::vector<std::string> args);

    // Runs the loop until an exit; returns the exit code.
    int run(std::unique_ptr<InstanceServer> instance, std::vector<std::string> launch_links);

    // ---- used by the GTK callbacks of the other files
    void handle_page_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply);
    void window_signal(const std::string& label, GtkWidget* widget, WindowEventKind kind, bool* close_prevented);
    void window_destroyed(const std::string& label, GtkWidget* widget);
    void window_destroyed_outside(const std::string& label, GtkWidget* widget);
    void window_state_changed(const std::string& label, GtkWidget* widget, bool fullscreen);
    void tray_item_activated(const std::string& id);
    void page_committed(WebKitWebView* view);
    // The page of window `label` has run the event batch `serial`.
    void batch_done(const std::string& label, std::uint64_t serial);
    void window_shown(const std::string& label);
    WebKitWebContext* web_context() const { return web_context_; }

    // Lets WebKit's WebDriver drive the windows (gtk_automation.cpp). Call
    // before run(); nothing of it is active otherwise.
    void enable_automation() { automation_ = true; }
    // The view handed to the driver as its first browsing context: the main
    // (first configured) window's, or null when that window is gone.
    WebKitWebView* automation_view();

    // Public for the shell's contract test, which raises events as links do.
    using App::raise_app_event;

private:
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

    Result<void> set_activation_policy_impl(ActivationPolicy) override { return {}; }

    Result<void> create_tray_impl(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) override;
    Result<void> set_menu_item_text_impl(std::string_view id, std::string_view text) override;
    Result<void> set_menu_item_enabled_impl(std::string_view id, bool enabled) override;
    Result<void> set_menu_item_checked_impl(std::string_view id, bool checked) override;
    Result<bool> menu_item_checked_impl(std::string_view id) override;

    Result<void> emit_impl(std::string_view event, std::string payload_json) override;
    Result<void> emit_to_impl(std::string_view label, std::string_view event, std::string payload_json) override;

    void run_on_main_impl(std::function<void()> fn) override;
    bool on_main_thread_impl() const override { return std::this_thread::get_id() == main_thread_; }

    void exit_impl(int code) override;
    void restart_impl() override;

    // Runs `fn` on the main thread and gives back its answer; `fn` returns a Result.
    template <class F>
    auto on_main(F&& fn) -> decltype(fn()) {
        using R = decltype(fn());
        if (on_main_thread()) return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto answer = task->get_future();
        if (!post([task] { (*task)(); })) return unexpected(std::string(kLoopEnded));
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return unexpected(std::string(kLoopEnded));
        }
    }
    bool post(std::function<void()> fn);
    bool post_event(PageEvent event);
    static gboolean drain_queue(gpointer self);
    void stop_queue();
    // Any thread: events for the pages were dropped; logged at most once a second.
    void note_dropped_events(std::size_t count);
    static gboolean report_dropped_events(gpointer self);

    // run loop (gtk_app.cpp)
    void start();
    void fail_setup(const std::string& error);
    void raise_run_event(RunEvent& event);
    void exit_now(int code);
    void finish(int code);
    void restart_now(Reply reply);
    void on_second_launch(InstanceMessage message);
    void raise_links(const std::vector<std::string>& links);
    static gboolean on_stop_signal(gpointer self);

    // windows (gtk_window.cpp)
    Result<void> create_window_now(const WindowSpec& layout, WindowEventHandler handler);
    NativeWindow* find_window(std::string_view label);
    NativeWindow* find_window(WebKitUserContentManager* content);
    Result<NativeWindow*> window_named(std::string_view label);
    // The built-in configuration's layout for `label`; null for a window made at run time.
    const WindowSpec* configured_layout(std::string_view label) const;
    // On the main thread: look the window up, then `act` on it. A configured
    // window that another program destroyed is built again first, or, unless
    // `rebuild`, answered with `if_destroyed` while it stays gone.
    template <class F, class R = std::invoke_result_t<F, NativeWindow&>>
    R on_window(std::string_view label, F&& act, bool rebuild = true, std::type_identity_t<R> if_destroyed = {});
    void remember_label(const std::string& label, bool present);

    // pages (gtk_pages.cpp)
    void init_pages();
    Result<WebKitWebView*> new_page_view(const std::string& label, WebKitUserContentManager** content);
    void run_shell_op(NativeWindow& window, const std::string& name, const Json& args, Reply reply);
    void deliver_event(NativeWindow& window, std::string_view event, const std::string& payload);
    void deliver_event(const PageEvent& event);
    // Hands the page its next batch, if it may have it now (see PageBacklog::send).
    void send_batches(NativeWindow& window, bool all);
    // Hands the held events to the page(s); run at the end of every main-loop
    // turn. A page gets one batch at a time, so it can take input between
    // batches; `all` sends every held batch at once (before a page call's
    // answer, which must not overtake them).
    void flush_events(NativeWindow& window, bool all = false);
    void flush_events();      // every window, at the end of a main-loop turn
    void flush_events_now();  // every window, all held batches
    // A window nobody sees gets its events at most every kHiddenEventSpacingMs;
    // showing it hands them over at once (window_shown), before its first frame.
    void hand_over_events(NativeWindow& window);
    static gboolean flush_hidden_events(gpointer self);
    void run_updater_op(NativeWindow& window, const std::string& name, const Json& args, Reply reply);
    void deliver_progress(const std::string& label, const std::string& session, double channel,
                          const std::string& payload);
    std::string new_page_session(const std::string& label);
    void end_page_session(NativeWindow& window);

    // automation (gtk_automation.cpp)
    void init_automation();
    void close_window_with_view(GtkWidget* window, WebKitWebView* view);

    // tray (gtk_tray.cpp)
    Result<void> create_tray_now(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu);
    Result<void> add_menu_items(GtkWidget* menu, const std::vector<MenuItem>& items);
    Result<TrayEntry*> tray_item(std::string_view id);
    template <class F>
    auto on_tray_item(std::string_view id, bool needs_check, F&& act) -> decltype(act(std::declval<TrayEntry&>()));

    Builder builder_;
    Context context_;
    RunEventHandler on_run_event_;
    std::vector<std::string> args_;
    std::thread::id main_thread_;

    GMainLoop* loop_ = nullptr;
    int exit_code_ = 0;
    bool exiting_ = false;
    guint hidden_flush_source_ = 0;
    std::unique_ptr<InstanceServer> instance_;

    MainQueue queue_;
    DropTally dropped_events_;

    // Main thread only.
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
    // Configured windows another program destroyed, with their event
    // handlers: their labels stay, and the next show builds them again.
    std::map<std::string, WindowEventHandler, std::less<>> destroyed_windows_;
    std::uint64_t page_loads_ = 0;
    std::uint64_t batches_sent_ = 0;
    WebKitWebContext* web_context_ = nullptr;
    WebKitSettings* page_settings_ = nullptr;
    // Pages drawn without compositing get no backdrop blur.
    bool pages_composited_ = true;
    bool automation_ = false;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* tray_menu_ = nullptr;
    std::map<std::string, TrayEntry, std::less<>> tray_items_;
    TrayIconHandler on_tray_icon_;
    TrayMenuHandler on_tray_menu_;

    // Readable from any thread without a trip to the main thread.
    mutable std::mutex labels_mutex_;
    std::set<std::string, std::less<>> labels_;
};

bool has_plugin(const Builder& builder, Plugin plugin);

}  // namespace kestrune::shell::gtk
