// Our windows destroyed by another program (a window manager, `xdotool
// windowclose`). The toolkit handles that badly: until it has read the news,
// what it and the web view still ask of the window fails, and its X error
// handler ends the program; once it has, it tears the window down without its
// frame clock, with criticals. So the news is taken from the toolkit and
// handed to the program, which destroys the window as it would its own; the
// errors about that window are let go.
//
// Built outside the unity batches: Xlib's macros (None, Status, Bool, ...)
// would reach the files compiled after it.
#include <map>
#include <mutex>
#include <set>

#include <gdk/gdkx.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "support/log.hpp"

namespace kestrune::shell::gtk {
namespace {

std::mutex own_mutex;
// Every toplevel we realised; kept after it has gone, since errors about it
// may still be on their way.
std::set<XID> own_windows;
XErrorHandler toolkit_handler = nullptr;

// Main thread only: the toplevels, and what to tell when another program destroys one.
struct Watched {
    GtkWidget* toplevel;
    std::function<void()> destroyed;
};
std::map<XID, Watched> watched;

int on_x_error(Display* display, XErrorEvent* error) {
    bool ours = false;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        std::lock_guard lock(own_mutex);
        ours = own_windows.count(error->resourceid) > 0;
    }
    if (!ours) return toolkit_handler ? toolkit_handler(display, error) : 0;
    log::debug(log::kShell, "a request for a window another program destroyed failed",
               {{"request", std::to_string(error->request_code)}});
    return 0;
}

// Tears the toolkit's side of a destroyed window down, as for a window of our
// own; what that asks of the server about the window and its children fails,
// and is let go.
gboolean tear_down(gpointer data) {
    auto* toplevel = GTK_WIDGET(data);
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    gdk_x11_display_error_trap_push(display);
    gtk_widget_destroy(toplevel);
    gdk_x11_display_error_trap_pop_ignored(display);
    return G_SOURCE_REMOVE;
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto& destroy = static_cast<XEvent*>(native)->xdestroywindow;
    if (destroy.type != DestroyNotify || destroy.event != destroy.window) return GDK_FILTER_CONTINUE;
    auto it = watched.find(destroy.window);
    if (it == watched.end()) return GDK_FILTER_CONTINUE;
    auto [toplevel, destroyed] = std::move(it->second);
    watched.erase(it);
    // The server reports our own destroys too; the toolkit has forgotten those windows.
    GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_x11_lookup_xdisplay(destroy.display), destroy.window);
    if (!window || gdk_window_is_destroyed(window)) return GDK_FILTER_CONTINUE;
    destroyed();
    // Once the toolkit has finished the event handling that got here.
    g_idle_add_full(G_PRIORITY_HIGH, &tear_down, g_object_ref(toplevel), g_object_unref);
    return GDK_FILTER_REMOVE;
}

}  // namespace

void watch_own_window(GtkWidget* toplevel, std::function<void()> destroyed) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window || !GDK_IS_X11_WINDOW(window)) return;
    XID id = gdk_x11_window_get_xid(window);
    {
        std::lock_guard lock(own_mutex);
        own_windows.insert(id);
    }
    watched.insert_or_assign(id, Watched{toplevel, std::move(destroyed)});
    // After the toolkit's own error handler, which this one passes everything else to.
    static const bool installed = [] {
        toolkit_handler = XSetErrorHandler(&on_x_error);
        gdk_window_add_filter(nullptr, &on_x_event, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace kestrune::shell::gtk
