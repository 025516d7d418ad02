// Heap check of the desktop backend's page call (the way every event reaches
// a page): makes a real web view on the display, calls the page through the
// backend's helper many times, and counts the argument dictionaries that are
// still floating afterwards, each of which would be a leaked object per call.
// Prints "<leaked> of <calls> calls left their arguments; the page ran <n>"
// and fails unless nothing leaked and the page ran every call. Run by the
// whole-program tests under Xvfb.
#include <cstdio>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_page_script.hpp"

namespace {

constexpr int kCalls = 500;

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer loop) {
    if (event == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

void on_count(GObject* view, GAsyncResult* result, gpointer data) {
    auto* out = static_cast<std::pair<GMainLoop*, int>*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    out->second = value ? jsc_value_to_int32(value) : -1;
    if (value) g_object_unref(value);
    g_main_loop_quit(out->first);
}

gboolean give_up(gpointer loop) {
    std::fprintf(stderr, "page_call_probe: timed out\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "page_call_probe: no display\n");
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(30, give_up, loop);
    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), loop);
    webkit_web_view_load_html(view, "<!doctype html><title>probe</title>", "about:blank");
    g_main_loop_run(loop);

    int leaked = 0;
    for (int i = 0; i < kCalls; ++i) {
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&arguments, "{sv}", "events", g_variant_new_string("[[\"e\",{\"n\":1}]]"));
        GVariant* values = g_variant_ref(g_variant_builder_end(&arguments));  // ours, to look at afterwards
        kestrune::shell::gtk::call_page_function(view, "window.__calls = (window.__calls || 0) + 1;", values);
        // A reference still floating after the call is one nobody will drop.
        if (g_variant_is_floating(values)) ++leaked;
        g_variant_unref(values);
    }
    std::pair<GMainLoop*, int> count{loop, -1};
    webkit_web_view_evaluate_javascript(view, "window.__calls || 0", -1, nullptr, nullptr, nullptr, on_count, &count);
    g_main_loop_run(loop);
    std::printf("%d of %d calls left their arguments; the page ran %d\n", leaked, kCalls, count.second);
    gtk_widget_destroy(window);
    return leaked == 0 && count.second == kCalls ? 0 : 1;
}
