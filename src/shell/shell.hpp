#pragma once
// The only door to the desktop. Everything outside src/shell/ reaches windows,
// the tray, page events and the run loop through these calls; the GTK backend
// (src/shell/gtk) serves the real desktop and the headless backend
// (src/shell/headless) keeps the same things as plain records for tests.
//
// Thread safety: every `App` member may be called from any thread. The GTK
// backend carries window, tray and policy operations to the main thread itself;
// callbacks (setup, run events, window events, tray events, page calls, link
// listeners) always arrive on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace kestrune::shell {

using Json = nlohmann::json;
template <class T>
using Result = Expected<T, std::string>;

// ---------------------------------------------------------------- windows

struct WindowSpec {
    std::string label;
    std::string page;  // path of the page in the asset table, with its query ("desktop.html?service=…")
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool centered = true;
    bool visible = false;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused };

class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
    WindowEventKind kind() const { return kind_; }
    // Only a close request can be cancelled; the window then stays as it is.
    void prevent_close() { prevented_ = kind_ == WindowEventKind::CloseRequested; }
    bool close_prevented() const { return prevented_; }

private:
    WindowEventKind kind_;
    bool prevented_ = false;
};

class App;
using WindowEventHandler = std::function<void(App&, std::string_view label, WindowEvent&)>;

enum class ActivationPolicy { Regular, Accessory };

// ---------------------------------------------------------------- tray

enum class MenuItemKind { Text, Check, Separator, Submenu };

struct MenuItem {
    std::string id;
    std::string text;
    MenuItemKind kind = MenuItemKind::Text;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuItem> items;  // submenu entries
};

struct TrayIconSpec {
    std::string id;
    std::vector<std::uint8_t> png;  // the icon image as PNG bytes
    std::string tooltip;
    std::vector<MenuItem> menu;
    // The menu item that a click on the icon activates where the desktop
    // reports no clicks (an AppIndicator); empty for none.
    std::string activate_item;
};

enum class MouseButton { Left, Right, Middle };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Leave, Move };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    MouseButton button = MouseButton::Left;
    bool released = true;  // for clicks: reported when the button goes up
};

using TrayIconHandler = std::function<void(App&, const TrayIconEvent&)>;
using TrayMenuHandler = std::function<void(App&, std::string_view item_id)>;

// ---------------------------------------------------------------- page calls

// The answer to one page call. Copies share one slot: the first resolve or
// reject wins and every later one is ignored; a call dropped unanswered is
// rejected, so a page never waits for ever.
class Reply {
public:
    using Sink = std::function<void(bool ok, std::string json_text)>;
    Reply() = default;
    explicit Reply(Sink sink);

    void resolve(std::string json_text) const;
    void reject(std::string json_text) const;
    bool answered() const;

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

struct Invocation {
    std::string command;
    Json args;           // the page's argument object
    std::string window;  // label of the web view that made the call
    Reply reply;
};

using CommandHandler = std::function<void(App&, Invocation)>;

// ---------------------------------------------------------------- run events

enum class RunEventKind { Ready, Reopen, ExitRequested, Exit };

class RunEvent {
public:
    RunEvent(RunEventKind kind, std::optional<int> exit_code = std::nullopt) : kind_(kind), code_(exit_code) {}
    RunEventKind kind() const { return kind_; }
    std::optional<int> exit_code() const { return code_; }
    // Only an exit request without a code can be cancelled.
    void prevent_exit() { prevented_ = kind_ == RunEventKind::ExitRequested && !code_; }
    bool exit_prevented() const { return prevented_; }

private:
    RunEventKind kind_;
    std::optional<int> code_;
    bool prevented_ = false;
};

using RunEventHandler = std::function<void(App&, RunEvent&)>;

// ---------------------------------------------------------------- configuration

// One served file of the embedded page bundle.
struct Asset {
    std::string_view mime;
    std::string bytes;  // decompressed
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // Looks a request path up by the bundle's rules (fallbacks included).
    virtual std::optional<Asset> get(std::string_view path) const = 0;
};

// A grant of the shell's own operations (not the program's commands, which
// check their callers themselves) to windows whose label matches a pattern;
// `*` in a pattern stands for any run of characters.
struct Grant {
    std::vector<std::string> windows;
    std::vector<std::string> operations;
    std::vector<std::string> url_allow;  // scope of opener:open-url
    std::vector<std::string> url_deny;
};

struct Context {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string link_scheme;  // the application's URL scheme, "kestrune"
    std::vector<WindowSpec> windows;
    Json plugin_settings = Json::object();
    std::vector<Grant> grants;
    std::shared_ptr<const AssetProvider> assets;
};

enum class Plugin { Opener, Updater, Process, SingleInstance, DeepLink };

// The work behind the pages' update operations and the process restart,
// supplied by the program; the shell only routes page calls to it. A session
// is one page load of one window: what a check found and a download fetched
// is kept per session. `run` returns at once and answers through `reply` from
// any thread; `progress` gets JSON texts for the calling page, from any
// thread, before the answer.
class UpdaterService {
public:
    using Progress = std::function<void(std::string json_text)>;
    virtual ~UpdaterService() = default;
    // `operation` is the page interface's name ("updater.check", ...).
    virtual void run(std::string_view operation, const std::string& session, Progress progress, Reply reply) = 0;
    // The session's page is gone: its download stops and what it kept is dropped.
    virtual void end_session(const std::string& session) = 0;
    // Calls `release`, then replaces this process with the program as it was
    // started. Returns only when that fails; a failure found before `release`
    // was called leaves this process as it was.
    virtual Result<void> restart(const std::function<void()>& release) = 0;
};

using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;
using SetupStep = std::function<Result<void>(App&)>;

// The application as configured before it is built.
struct Builder {
    std::vector<Plugin> plugins;  // in the order they were added
    SecondInstanceHandler on_second_instance;
    SetupStep setup;
    CommandHandler command_handler;
    std::shared_ptr<UpdaterService> updater_service;  // none: updates and restarts are refused

    Builder& plugin(Plugin p) {
        plugins.push_back(p);
        return *this;
    }
    Builder& single_instance(SecondInstanceHandler handler) {
        on_second_instance = std::move(handler);
        return plugin(Plugin::SingleInstance);
    }
    Builder& setup_step(SetupStep step) {
        setup = std::move(step);
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler) {
        command_handler = std::move(handler);
        return *this;
    }
};

// The event a link delivery raises on the application; its payload is a JSON
// array of URL texts.
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// ---------------------------------------------------------------- the application

// Calls `fn`, logging instead of letting an exception out of a callback: a
// failing handler must not end the main thread or cross a C frame.
void guarded(std::string_view what, const std::function<void()>& fn);

// The application: one front over the backend. Each call checks its arguments
// and keeps what every backend shares (the tray's items, the activation
// policy, application events and their listeners) once, here; a backend
// implements the hooks at the end and does only what its desktop does.
class App {
public:
    virtual ~App() = default;

    const Context& context() const { return context_impl(); }

    // Windows by label: 1 to 256 bytes of UTF-8.
    std::vector<std::string> window_labels() { return window_labels_impl(); }
    bool has_window(std::string_view label) { return has_window_impl(label); }
    Result<void> create_window(const WindowSpec& layout, WindowEventHandler handler = {});
    void set_window_event_handler(std::string_view label, WindowEventHandler handler);
    Result<void> show_window(std::string_view label);
    Result<void> hide_window(std::string_view label);
    Result<void> unminimize_window(std::string_view label);
    Result<void> focus_window(std::string_view label);
    Result<void> close_window(std::string_view label);
    Result<bool> is_window_visible(std::string_view label);
    Result<bool> is_window_fullscreen(std::string_view label);
    Result<void> set_window_fullscreen(std::string_view label, bool fullscreen);

    // The activation policy: recorded, since a Linux desktop has no such switch.
    Result<void> set_activation_policy(ActivationPolicy policy);
    std::optional<ActivationPolicy> activation_policy();

    // The tray icon with its menu; items are addressed by id. There is one
    // tray icon; its image is PNG.
    Result<void> create_tray(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu);
    Result<void> set_menu_item_text(std::string_view id, std::string_view text);
    Result<void> set_menu_item_enabled(std::string_view id, bool enabled);
    // Setting a check mark from code never fires the menu handler.
    Result<void> set_menu_item_checked(std::string_view id, bool checked);
    Result<bool> menu_item_checked(std::string_view id);

    // Events to pages, payload as JSON text; a name is 1 to 256 bytes of text.
    Result<void> emit(std::string_view event, std::string payload_json);
    Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json);

    // Application-level events raised by the shell itself, such as
    // kDeepLinkEvent. Events raised before the first listener exists are held
    // (the first kMaxHeldEvents of each name) and delivered to it.
    void listen(std::string_view event, std::function<void(App&, std::string_view payload)> listener);
    static constexpr std::size_t kMaxHeldEvents = 64;

    // Runs `fn` on the main thread; callable from any thread, never waits.
    void run_on_main(std::function<void()> fn) { run_on_main_impl(std::move(fn)); }
    bool on_main_thread() const { return on_main_thread_impl(); }

    // An exit with a code; the run-event handler cannot cancel it.
    void exit(int code) { exit_impl(code); }
    // Re-runs the program after releasing the single-instance lock.
    void restart() { restart_impl(); }

    // Managed state, looked up by type.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(state_mutex_);
        state_[std::type_index(typeid(T))] = std::move(value);
    }
    template <class T>
    std::shared_ptr<T> state() const {
        std::lock_guard lock(state_mutex_);
        auto it = state_.find(std::type_index(typeid(T)));
        return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

protected:
    // On the main thread: hands `payload` to the event's listeners, or holds it
    // for the first one.
    void raise_app_event(std::string_view event, std::string payload);

    // The texts of the failures every backend shares.
    static Unexpected<std::string> no_window(std::string_view label);
    static Unexpected<std::string> window_exists(std::string_view label);
    static Unexpected<std::string> no_menu_item(std::string_view id);
    static Unexpected<std::string> no_check_mark(std::string_view id);

private:
    // The backend. Called only with arguments the front has checked; a label
    // or item that went away in between is still the backend's to report.
    virtual const Context& context_impl() const = 0;
    virtual std::vector<std::string> window_labels_impl() = 0;
    virtual bool has_window_impl(std::string_view label) = 0;
    virtual Result<void> create_window_impl(const WindowSpec& layout, WindowEventHandler handler) = 0;
    virtual void set_window_event_handler_impl(std::string_view label, WindowEventHandler handler) = 0;
    virtual Result<void> show_window_impl(std::string_view label) = 0;
    virtual Result<void> hide_window_impl(std::string_view label) = 0;
    virtual Result<void> unminimize_window_impl(std::string_view label) = 0;
    virtual Result<void> focus_window_impl(std::string_view label) = 0;
    virtual Result<void> close_window_impl(std::string_view label) = 0;
    virtual Result<bool> is_window_visible_impl(std::string_view label) = 0;
    virtual Result<bool> is_window_fullscreen_impl(std::string_view label) = 0;
    virtual Result<void> set_window_fullscreen_impl(std::string_view label, bool fullscreen) = 0;
    virtual Result<void> set_activation_policy_impl(ActivationPolicy policy) = 0;
    virtual Result<void> create_tray_impl(const TrayIconSpec& layout, TrayIconHandler on_icon,
                                          TrayMenuHandler on_menu) = 0;
    virtual Result<void> set_menu_item_text_impl(std::string_view id, std::string_view text) = 0;
    virtual Result<void> set_menu_item_enabled_impl(std::string_view id, bool enabled) = 0;
    virtual Result<void> set_menu_item_checked_impl(std::string_view id, bool checked) = 0;
    virtual Result<bool> menu_item_checked_impl(std::string_view id) = 0;
    virtual Result<void> emit_impl(std::string_view event, std::string payload_json) = 0;
    virtual Result<void> emit_to_impl(std::string_view label, std::string_view event, std::string payload_json) = 0;
    virtual void run_on_main_impl(std::function<void()> fn) = 0;
    virtual bool on_main_thread_impl() const = 0;
    virtual void exit_impl(int code) = 0;
    virtual void restart_impl() = 0;

    Result<void> check_menu_item(std::string_view id, bool needs_check);

    mutable std::mutex state_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> state_;

    using AppListener = std::function<void(App&, std::string_view)>;
    std::mutex front_mutex_;  // guards everything below
    std::optional<ActivationPolicy> policy_;
    bool tray_created_ = false;
    std::map<std::string, MenuItemKind, std::less<>> menu_items_;
    std::map<std::string, std::vector<AppListener>, std::less<>> app_listeners_;
    std::map<std::string, std::vector<std::string>, std::less<>> held_app_events_;
};

}  // namespace kestrune::shell
