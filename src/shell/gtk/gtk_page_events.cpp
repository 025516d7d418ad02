// Events to pages: queued per window and sent as one page call at the end of a
// main-loop turn, a larger backlog in larger calls.
#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_page_script.hpp"

namespace kestrune::shell::gtk {
namespace {

// Every page call costs the web process the same fixed work however few
// events it carries, and a page in a closed window draws none of them.
constexpr guint kHiddenEventSpacingMs = 500;

struct BatchLink {
    GtkApp* app;
    std::string label;
    std::uint64_t serial;
};

void on_batch_done(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BatchLink> link(static_cast<BatchLink*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    if (error) g_error_free(error);  // a page that went: its next page starts afresh
    link->app->batch_done(link->label, link->serial);
}

}  // namespace

void GtkApp::deliver_event(const PageEvent& event) {
    if (event.window.empty()) {
        for (auto& [label, window] : windows_) deliver_event(*window, event.name, event.payload);
    } else if (auto* window = find_window(event.window)) {
        deliver_event(*window, event.name, event.payload);
    }
}

// Events wait for the end of the main-loop turn and go to a page as one call;
// a larger backlog goes out in larger calls, up to a ceiling (PageBacklog).
void GtkApp::deliver_event(NativeWindow& window, std::string_view event, const std::string& payload) {
    if (!is_page_uri(webkit_web_view_get_uri(window.view))) return;
    note_dropped_events(window.events.add(event, payload));
    send_batches(window, false);
}

void GtkApp::flush_events(NativeWindow& window, bool all) {
    window.events.close_batch();
    send_batches(window, all);
}

void GtkApp::send_batches(NativeWindow& window, bool all) {
    while (auto batch = window.events.send(all, batches_sent_ + 1)) {
        ++batches_sent_;
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&arguments, "{sv}", "events", g_variant_new_string(batch->c_str()));
        call_page_function(window.view, kDeliverEventBody, g_variant_builder_end(&arguments), &on_batch_done,
                           new BatchLink{this, window.layout.label, batches_sent_});
    }
}

void GtkApp::flush_events() {
    for (auto& [label, window] : windows_) hand_over_events(*window);
}

void GtkApp::hand_over_events(NativeWindow& window) {
    if (gtk_widget_get_visible(window.window)) {
        flush_events(window);
    } else if (window.events.held_events() > 0 && hidden_flush_source_ == 0) {
        hidden_flush_source_ =
            g_timeout_add_full(G_PRIORITY_DEFAULT, kHiddenEventSpacingMs, &GtkApp::flush_hidden_events, this, nullptr);
    }
}

gboolean GtkApp::flush_hidden_events(gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    self->hidden_flush_source_ = 0;
    if (self->exiting_) return G_SOURCE_REMOVE;
    for (auto& [label, window] : self->windows_) {
        if (!gtk_widget_get_visible(window->window)) self->flush_events(*window);
    }
    return G_SOURCE_REMOVE;
}

void GtkApp::window_shown(const std::string& label) {
    if (auto* window = find_window(label); window && !exiting_) flush_events(*window, true);
}

void GtkApp::flush_events_now() {
    for (auto& [label, window] : windows_) flush_events(*window, true);
}

void GtkApp::batch_done(const std::string& label, std::uint64_t serial) {
    auto* window = find_window(label);
    if (!window || !window->events.finished(serial)) return;
    // Events already on their way here join the next call: the drain that is
    // due sends it when it has added them.
    if (queue_.waiting_events() > 0) return;
    hand_over_events(*window);
}

Result<void> GtkApp::emit_impl(std::string_view event, std::string payload_json) {
    // Always through the queue, so events from one thread keep their order.
    if (!post_event({"", std::string(event), std::move(payload_json)})) return unexpected(std::string(kLoopEnded));
    return {};
}

Result<void> GtkApp::emit_to_impl(std::string_view label, std::string_view event, std::string payload_json) {
    if (!post_event({std::string(label), std::string(event), std::move(payload_json)})) {
        return unexpected(std::string(kLoopEnded));
    }
    return {};
}

}  // namespace kestrune::shell::gtk
