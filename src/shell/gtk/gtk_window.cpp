// Windows: one GtkWindow holding one web view each, addressed by label.
#include <fmt/format.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_environment.hpp"
#include "support/log.hpp"

namespace kestrune::embedded {
// Written by the build from packaging/icons (cmake/window_icon.cmake).
extern const unsigned char window_icon_32_png[];
// The arrays are declared without a length, so sizeof cannot be used here and each size comes as a
// symbol of its own.
extern const std::size_t window_icon_32_png_size;
extern const unsigned char window_icon_64_png[];
extern const std::size_t window_icon_64_png_size;
extern const unsigned char window_icon_128_png[];
extern const std::size_t window_icon_128_png_size;
}  // namespace kestrune::embedded

namespace kestrune::shell::gtk {
namespace {

// Data for one signal connection. It holds the label rather than a pointer to the NativeWindow, so
// a signal that arrives after the entry is gone looks the label up and finds nothing instead of
// touching freed memory.
struct WindowLink {
    GtkApp* app;
    std::string label;
};

// GLib calls this when the connection's closure is finalised, for instance with the widget. The
// link belongs to that one connection, so nothing else may delete it.
void free_link(gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); }

template <class Callback>
void connect(GtkWidget* widget, const char* signal, Callback callback, GtkApp* app, const std::string& label) {
    g_signal_connect_data(widget, signal, G_CALLBACK(callback), new WindowLink{app, label}, &free_link,
                          GConnectFlags(0));
}

// The flag starts as false and window_signal leaves it alone when there is no handler or the app
// is exiting, so by default the close goes ahead.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    bool prevented = false;
    link->app->window_signal(link->label, widget, WindowEventKind::CloseRequested, &prevented);
    return prevented ? TRUE : FALSE;  // FALSE lets GTK destroy the window
}

void on_destroy(GtkWidget* widget, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    link->app->window_destroyed(link->label, widget);
}

// Runs on "realize" because the GdkWindow exists from then on, and again if the widget is realised
// anew. The lambda copies the app and label because the link is freed with its connection.
void watch_for_outside_destroy(GtkWidget* widget, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    watch_own_window(widget, [app = link->app, label = link->label, widget] {
        app->window_destroyed_outside(label, widget);
    });
}

void on_show(GtkWidget*, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    link->app->window_shown(link->label);
}

// Returning FALSE lets GTK's own focus handling run after this handler.
gboolean on_focus_in(GtkWidget* widget, GdkEventFocus*, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    link->app->window_signal(link->label, widget, WindowEventKind::Focused, nullptr);
    return FALSE;
}

gboolean on_focus_out(GtkWidget* widget, GdkEventFocus*, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    link->app->window_signal(link->label, widget, WindowEventKind::Unfocused, nullptr);
    return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    // The event also reports other changes, such as maximising. Without this test, one arriving
    // before the window manager confirms a fullscreen request would overwrite the value
    // set_window_fullscreen_impl stored.
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
        link->app->window_state_changed(link->label, widget, event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    }
    return FALSE;
}

// GTK 3 has no maximise or minimise switch; the window-manager hints on the
// realised window are the closest (honoured on X11).
void on_realize(GtkWidget* widget, gpointer data) {
    // The mask is packed into the pointer value itself, so there is nothing to look up or free.
    auto functions = static_cast<GdkWMFunction>(GPOINTER_TO_UINT(data));
    if (auto* gdk_window = gtk_widget_get_window(widget)) gdk_window_set_functions(gdk_window, functions);
}

// Every window carries the application icon (title bar, task switcher).
void set_application_icon() {
    // The static's initialiser runs at the first call only. The icons become GTK's default list,
    // which serves later windows too.
    static const bool done = [] {
        struct Png {
            const unsigned char* bytes;
            std::size_t size;
        };
        const Png sizes[] = {{embedded::window_icon_32_png, embedded::window_icon_32_png_size},
                             {embedded::window_icon_64_png, embedded::window_icon_64_png_size},
                             {embedded::window_icon_128_png, embedded::window_icon_128_png_size}};
        GList* icons = nullptr;
        for (const auto& png : sizes) {
            // The stream reads the embedded array in place; the null destroy function means it
            // must not free those bytes.
            GInputStream* stream = g_memory_input_stream_new_from_data(png.bytes, static_cast<gssize>(png.size), nullptr);
            GError* error = nullptr;
            if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, &error)) {
                icons = g_list_append(icons, icon);
            } else {
                // A size that cannot be read is skipped and the others are still used.
                log::warn(log::kShell, "could not read the window icon", {{"error", error ? error->message : "unknown"}});
                if (error) g_error_free(error);
            }
            g_object_unref(stream);
        }
        gtk_window_set_default_icon_list(icons);
        // GTK holds its own references to the icons by now, so the list and ours are dropped.
        g_list_free_full(icons, g_object_unref);
        return true;
    }();
    (void)done;
}

// The window shows the frame's colour, not the theme's, until its page paints.
void paint_frame_background(GtkWidget* window) {
    // One provider is shared by all windows and kept for the life of the process. It is added to
    // the window's own style context, so it does not restyle other widgets.
    static GtkCssProvider* provider = [] {
        auto* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background-color: #0a0f12; }", -1, nullptr);
        return css;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Gives a borrowed pointer, or null for an unknown label. It is valid until window_destroyed
// erases the entry, so don't keep it across a call that can run a handler or destroy the window.
NativeWindow* GtkApp::find_window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

NativeWindow* GtkApp::find_window(WebKitUserContentManager* content) {
    for (auto& [label, window] : windows_) {
        if (window->content == content) return window.get();
    }
    return nullptr;
}

// Null means the window was not in the configuration. window_destroyed uses that to decide whether
// the window can be built again.
const WindowSpec* GtkApp::configured_layout(std::string_view label) const {
    for (const auto& layout : context_.windows) {
        if (layout.label == label) return &layout;
    }
    return nullptr;
}

Result<NativeWindow*> GtkApp::window_named(std::string_view label) {
    if (auto* window = find_window(label)) return window;
    return no_window(label);
}

// labels_ mirrors the known labels under its own mutex, so window_labels_impl and has_window_impl
// can answer without going through the main thread. Changes to windows_ or destroyed_windows_ that
// add or drop a label must be repeated here.
void GtkApp::remember_label(const std::string& label, bool present) {
    std::lock_guard lock(labels_mutex_);
    if (present) {
        labels_.insert(label);
    } else {
        labels_.erase(label);
    }
}

std::vector<std::string> GtkApp::window_labels_impl() {
    std::lock_guard lock(labels_mutex_);
    return {labels_.begin(), labels_.end()};
}

// Also true for a window another program destroyed, because its label is kept until it is rebuilt
// or closed.
bool GtkApp::has_window_impl(std::string_view label) {
    std::lock_guard lock(labels_mutex_);
    return labels_.find(label) != labels_.end();
}

Result<void> GtkApp::create_window_impl(const WindowSpec& layout, WindowEventHandler handler) {
    return on_main([&]() { return create_window_now(layout, std::move(handler)); });
}

Result<void> GtkApp::create_window_now(const WindowSpec& layout, WindowEventHandler handler) {
    // Labels in destroyed_windows_ are not refused: creating such a window is how on_window
    // rebuilds it.
    if (find_window(layout.label)) return window_exists(layout.label);
    if (!web_context_) init_pages();

    WebKitUserContentManager* content = nullptr;
    // The view comes before the GtkWindow, so a failure here returns with no window to clean up.
    auto view = new_page_view(layout.label, &content);
    if (!view) return unexpected(view.error());

    set_application_icon();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, layout.title.c_str());
    gtk_window_set_resizable(gtk_window, layout.resizable);
    if (layout.resizable) {
        gtk_window_set_default_size(gtk_window, layout.width, layout.height);
    } else {
        // A fixed-size GTK window takes its size from the size request.
        gtk_widget_set_size_request(window, layout.width, layout.height);
    }
    // One positive bound sets the hint for both: a minimum width of 400 with a height of 0 gives
    // 400 by 0, which leaves the height unbounded by this hint.
    if (layout.min_width > 0 || layout.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = layout.min_width;
        geometry.min_height = layout.min_height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_keep_above(gtk_window, layout.always_on_top);
    gtk_window_set_deletable(gtk_window, layout.closable);
    if (layout.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    // Window managers that ignore the function hints still offer no minimise
    // button on a dialog.
    if (!layout.minimizable) gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
    paint_frame_background(window);

    // The mask lists what is allowed. A window that is maximizable, minimizable and closable but
    // not resizable gets move, minimise and close; maximise is left out because it would change
    // the size.
    unsigned functions = GDK_FUNC_MOVE;
    if (layout.resizable) functions |= GDK_FUNC_RESIZE;
    if (layout.maximizable && layout.resizable) functions |= GDK_FUNC_MAXIMIZE;
    if (layout.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (layout.closable) functions |= GDK_FUNC_CLOSE;
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), GUINT_TO_POINTER(functions));

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(*view));
    // The view is shown now so that showing the window alone is enough later, both here and in
    // show_window_impl.
    gtk_widget_show(GTK_WIDGET(*view));

    // The handlers are connected before the window can be shown, otherwise the first "realize" and
    // "show" would be missed.
    connect(window, "delete-event", on_delete, this, layout.label);
    connect(window, "destroy", on_destroy, this, layout.label);
    connect(window, "realize", watch_for_outside_destroy, this, layout.label);
    connect(window, "show", on_show, this, layout.label);
    connect(window, "focus-in-event", on_focus_in, this, layout.label);
    connect(window, "focus-out-event", on_focus_out, this, layout.label);
    connect(window, "window-state-event", on_window_state, this, layout.label);
    close_window_with_view(window, *view);

    auto entry = std::make_unique<NativeWindow>();
    entry->layout = layout;
    entry->window = window;
    entry->view = *view;
    entry->content = content;
    entry->handler = std::move(handler);
    entry->page_session = new_page_session(layout.label);
    // The entry must be in place before the window is shown, since the signal handlers find it by
    // label. Erasing the label below keeps it out of both maps at once, which on_window relies on.
    windows_.emplace(layout.label, std::move(entry));
    destroyed_windows_.erase(layout.label);
    remember_label(layout.label, true);

    // One leading slash is dropped, so "/index.html" and "index.html" both become the origin
    // followed by "/index.html".
    auto uri = fmt::format("{}/{}", kPageOrigin, layout.page.starts_with('/') ? layout.page.substr(1) : layout.page);
    webkit_web_view_load_uri(*view, uri.c_str());
    if (layout.visible) gtk_widget_show(window);
    log::debug(log::kShell, "window created", {{"label", layout.label}});
    return {};
}

void GtkApp::set_window_event_handler_impl(std::string_view label, WindowEventHandler handler) {
    // The label is copied because the posted call may run after the caller's text is gone. An
    // unknown label is ignored without an error.
    auto set = [this, label = std::string(label), handler = std::move(handler)]() mutable {
        if (auto* window = find_window(label)) {
            window->handler = std::move(handler);
        } else if (auto gone = destroyed_windows_.find(label); gone != destroyed_windows_.end()) {
            // A destroyed window's stored handler is replaced too, so the rebuilt window starts
            // with the new one.
            gone->second = std::move(handler);
        }
    };
    if (on_main_thread()) {
        set();
    } else {
        // This does not wait: off the main thread, the old handler may still receive events after
        // the call returns.
        post(std::move(set));
    }
}

void GtkApp::window_signal(const std::string& label, GtkWidget* widget, WindowEventKind kind, bool* close_prevented) {
    auto* window = find_window(label);
    // The widget is compared as well as the label, because a newer window may have taken the label
    // since.
    if (!window || window->window != widget || !window->handler || exiting_) return;
    auto handler = window->handler;  // the handler may replace or close the window
    WindowEvent event(kind);
    guarded("window event", [&] { handler(*this, label, event); });
    if (close_prevented) *close_prevented = event.close_prevented();
}

// Only sets a flag, which window_destroyed reads to tell this case from an ordinary close.
void GtkApp::window_destroyed_outside(const std::string& label, GtkWidget* widget) {
    auto* window = find_window(label);
    if (window && window->window == widget) window->destroyed_outside = true;
}

void GtkApp::window_destroyed(const std::string& label, GtkWidget* widget) {
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second->window != widget) return;
    // Copied because the entry is erased before the handler is called. Erasing first lets the
    // handler create a window with the same label.
    auto handler = it->second->handler;
    // A configured window keeps its label when another program destroys it,
    // and is built again when next shown; a machine window is closed.
    const bool keep_label = it->second->destroyed_outside && !exiting_ && configured_layout(label);
    end_page_session(*it->second);
    windows_.erase(it);
    if (keep_label) {
        destroyed_windows_.insert_or_assign(label, handler);
        log::info(log::kShell, "another program destroyed a window; it is built again when next shown",
                  {{"label", label}});
    } else {
        remember_label(label, false);
    }
    if (exiting_) return;
    if (handler) {
        WindowEvent event(WindowEventKind::Destroyed);
        guarded("window event", [&] { handler(*this, label, event); });
    }
    // Checked after the handler, which may have opened another window or started the exit. Windows
    // waiting in destroyed_windows_ do not count, so losing the last live window this way also
    // asks to exit.
    if (windows_.empty() && !exiting_) {
        RunEvent request(RunEventKind::ExitRequested);
        raise_run_event(request);
        if (!request.exit_prevented()) finish(0);
    }
}

void GtkApp::window_state_changed(const std::string& label, GtkWidget* widget, bool fullscreen) {
    auto* window = find_window(label);
    if (window && window->window == widget) window->fullscreen = fullscreen;
}

// Runs act on the main thread with the labelled window. For a window another program destroyed, it
// first rebuilds it, or returns if_destroyed when rebuild is false. The type_identity_t keeps that
// argument out of deduction, so a plain false can become a Result<bool>.
template <class F, class R>
R GtkApp::on_window(std::string_view label, F&& act, bool rebuild, std::type_identity_t<R> if_destroyed) {
    return on_main([&]() -> R {
        if (auto gone = destroyed_windows_.find(label); gone != destroyed_windows_.end()) {
            if (!rebuild) return if_destroyed;
            // The dereference holds because window_destroyed stores configured labels only. The
            // handler is passed by value, so it survives when create_window_now erases the entry
            // that gone points to.
            auto built = create_window_now(*configured_layout(label), gone->second);
            if (!built) return unexpected(built.error());
        }
        auto window = window_named(label);
        if (!window) return unexpected(window.error());
        return act(**window);
    });
}

Result<void> GtkApp::show_window_impl(std::string_view label) {
    return on_window(label, [](NativeWindow& w) -> Result<void> {
        // Still needed after a rebuild, since the configured layout may say the window starts
        // hidden.
        gtk_widget_show(w.window);
        return {};
    });
}

// A destroyed window already counts as hidden, so it is not rebuilt just to hide it.
Result<void> GtkApp::hide_window_impl(std::string_view label) {
    return on_window(
        label,
        [](NativeWindow& w) -> Result<void> {
            gtk_widget_hide(w.window);
            return {};
        },
        false);
}

Result<void> GtkApp::unminimize_window_impl(std::string_view label) {
    return on_window(label, [](NativeWindow& w) -> Result<void> {
        gtk_window_deiconify(GTK_WINDOW(w.window));
        return {};
    });
}

Result<void> GtkApp::focus_window_impl(std::string_view label) {
    return on_window(label, [](NativeWindow& w) -> Result<void> {
        // Presenting also shows a hidden window and restores a minimised one.
        gtk_window_present(GTK_WINDOW(w.window));
        return {};
    });
}

Result<void> GtkApp::close_window_impl(std::string_view label) {
    return on_main([&]() -> Result<void> {
        // Already gone: closing it only forgets it.
        if (auto gone = destroyed_windows_.find(label); gone != destroyed_windows_.end()) {
            destroyed_windows_.erase(gone);
            remember_label(std::string(label), false);
            return {};
        }
        auto window = window_named(label);
        if (!window) return unexpected(window.error());
        // "destroy" is emitted during this call, so window_destroyed has erased the entry by the
        // time it returns and the window pointer must not be used again.
        gtk_widget_destroy((*window)->window);  // reports Destroyed; no close request
        return {};
    });
}

// A destroyed window answers false; asking must not bring it back.
Result<bool> GtkApp::is_window_visible_impl(std::string_view label) {
    return on_window(
        label, [](NativeWindow& w) -> Result<bool> { return bool(gtk_widget_get_visible(w.window)); }, false, false);
}

// Reads the stored flag: the last state the window manager reported, or the one last asked for if
// that is newer.
Result<bool> GtkApp::is_window_fullscreen_impl(std::string_view label) {
    return on_window(label, [](NativeWindow& w) -> Result<bool> { return w.fullscreen; }, false, false);
}

Result<void> GtkApp::set_window_fullscreen_impl(std::string_view label, bool fullscreen) {
    return on_window(label, [fullscreen](NativeWindow& w) -> Result<void> {
        if (fullscreen) {
            gtk_window_fullscreen(GTK_WINDOW(w.window));
        } else {
            gtk_window_unfullscreen(GTK_WINDOW(w.window));
        }
        // The window manager confirms later; answer with what was asked meanwhile.
        w.fullscreen = fullscreen;
        return {};
    });
}

}  // namespace kestrune::shell::gtk
