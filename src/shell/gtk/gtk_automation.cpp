// Automation: WebKit's WebDriver drives the program's own windows. Only a
// launch that passed the automation checks (see gtk_environment.hpp) gets here;
// a normal start allows no automation and creates uncontrolled views.
#include <cstdio>

#include "shell/gtk/gtk_app_impl.hpp"
#include "support/log.hpp"

namespace kestrune::shell::gtk {
namespace {

// The driver asks for a browsing context at the start of every session; it
// gets the main window's existing view, so the session drives the real page.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* view = static_cast<GtkApp*>(data)->automation_view();
    if (!view) log::warn(log::kShell, "the driver asked for a window, but the main window is gone");
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    const auto& context = app->context();
    unsigned major = 0, minor = 0, micro = 0;
    (void)std::sscanf(context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
    log::info(log::kShell, "automation session started", {{"session", webkit_automation_session_get_id(session)}});
}

}  // namespace

void GtkApp::init_automation() {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    log::warn(log::kShell, "automation is allowed: a WebDriver client may drive every window");
}

WebKitWebView* GtkApp::automation_view() {
    if (context_.windows.empty()) return nullptr;
    auto* window = find_window(context_.windows.front().label);
    return window ? window->view : nullptr;
}

void GtkApp::close_window_with_view(GtkWidget* window, WebKitWebView* view) {
    if (!automation_) return;
    // Ending a session closes its views; unless each one's window goes with
    // it, the driver cannot finish the session and kills the program.
    g_signal_connect_object(view, "close", G_CALLBACK(gtk_widget_destroy), window, G_CONNECT_SWAPPED);
}

}  // namespace kestrune::shell::gtk
