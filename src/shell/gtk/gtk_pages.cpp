// Pages: the program's own URI scheme served from the asset table, the
// injected page interface, page calls and events to pages.
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_environment.hpp"
#include "shell/gtk/gtk_page_access.hpp"
#include "shell/permissions.hpp"
#include "shell/gtk/gtk_page_script.hpp"
#include "support/log.hpp"

namespace kestrune::shell::gtk {
namespace {

// Scripts and connections only from our own scheme; no objects, no framing.
// Inline styles stay allowed: the terminal emulator writes a <style> element.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self'; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The frame's background (the kit's --y-bg), shown before the page paints.
constexpr GdkRGBA kFrameBackground{10.0 / 255, 15.0 / 255, 18.0 / 255, 1.0};

// Shown when the program is built without the page bundle.
constexpr std::string_view kBuiltInPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>kestrune</title></head>"
    "<body style=\"font-family: sans-serif; margin: 2em\"><h1>kestrune</h1>"
    "<p>The interface is not part of this build.</p></body></html>";

std::string text_or_empty(const char* text) { return text ? text : ""; }

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    if (!is_page_uri(webkit_uri_scheme_request_get_uri(request))) {
        return finish_with_error(request, "not a page of this program");
    }
    std::string path = text_or_empty(webkit_uri_scheme_request_get_path(request));
    std::optional<Asset> asset;
    const auto& assets = app->context().assets;
    if (assets) {
        asset = assets->get(path);
    } else {
        asset = Asset{"text/html", std::string(kBuiltInPage)};
    }
    if (!asset) {
        log::warn(log::kShell, "no page for a request", {{"path", log::truncated(path)}});
        return finish_with_error(request, "no such page");
    }

    GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    std::string mime(asset->mime);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Web views never leave the program's scheme and never open windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_page_uri(uri)) return FALSE;
    // Without the query: a link may carry a pairing code.
    std::string target = text_or_empty(uri);
    target = target.substr(0, target.find_first_of("?#"));
    log::warn(log::kShell, "refused a navigation away from the program's pages", {{"uri", log::truncated(target)}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A desktop window, not a browser: no Back, Reload or Inspect. Text fields
// keep their editing menu; a page may draw its own menu anywhere.
bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool after_editing_item = false;
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // One separator between kept groups, none leading.
            if (!after_editing_item) webkit_context_menu_remove(menu, item);
            after_editing_item = false;
        } else if (is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            after_editing_item = true;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    // A trailing separator is left when the last group went.
    guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        auto* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
    }
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    log::warn(log::kShell, "page failed to load",
              {{"uri", log::truncated(text_or_empty(uri))}, {"error", error ? error->message : "unknown"}});
    return FALSE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    log::warn(log::kShell, "a page's web process ended",
              {{"uri", log::truncated(text_or_empty(webkit_web_view_get_uri(view)))},
               {"reason", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended"}});
}

gboolean on_page_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
    static_cast<GtkApp*>(data)->handle_page_message(content, value, reply);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkApp*>(data)->page_committed(view);
    if (event == WEBKIT_LOAD_FINISHED && log::enabled(log::Level::Debug, log::kShell)) {
        // Without the query: a machine page's query names the machine.
        std::string_view uri = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
        log::debug(log::kShell, "page loaded", {{"uri", log::truncated(uri.substr(0, uri.find('?')))}});
    }
}

void call_page(WebKitWebView* view, const char* body, GVariantBuilder& arguments) {
    call_page_function(view, body, g_variant_builder_end(&arguments));
}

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

// The page script numbers its progress channels from 1; JavaScript numbers are
// exact up to here.
constexpr std::uint64_t kMaxProgressChannel = 1ull << 53;

// One page call's way back; answered on the main thread exactly once.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    void answer(bool ok, const std::string& text) {
        if (!reply) return;
        if (ok) {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        reply = nullptr;
        context = nullptr;
    }
};

std::string json_text(std::string_view text) { return Json(std::string(text)).dump(); }

void on_url_opened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        reply->resolve("null");
        return;
    }
    reply->reject(json_text(fmt::format("could not open the URL: {}", error ? error->message : "unknown error")));
    if (error) g_error_free(error);
}

}  // namespace

bool is_page_uri(const char* uri) {
    if (!uri) return false;
    std::string_view text(uri);
    return text.starts_with(kPageOrigin) &&
           (text.size() == kPageOrigin.size() || text[kPageOrigin.size()] == '/');
}

void GtkApp::init_pages() {
    if (web_context_) return;
    auto dir_name = path_component(context_.product_name, "app");
    std::string data_dir = fmt::format("{}/{}", g_get_user_data_dir(), dir_name);
    std::string cache_dir = fmt::format("{}/{}", g_get_user_cache_dir(), dir_name);
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                             data_dir.c_str(), "base-cache-directory",
                                                             cache_dir.c_str(), nullptr));
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Pages come from memory; a browser's disk cache would only hold copies.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Under LANG=C the page would see navigator.language "C" and POSIX formats.
    auto language = language_tag(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    const char* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(web_context_, languages);

    std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &serve_page_request, this, nullptr);
    // Module scripts and fetch need the scheme to be both secure and CORS-enabled.
    auto* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    page_settings_ = webkit_settings_new();
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(page_settings_, TRUE);
#endif
    if (log::enabled(log::Level::Debug, log::kShell)) {
        webkit_settings_set_enable_write_console_messages_to_stdout(page_settings_, TRUE);
    }
    webkit_settings_set_javascript_can_open_windows_automatically(page_settings_, FALSE);
    // On a software GL stack the engine's compositing costs seconds of CPU at
    // start and much memory, and gives nothing back.
    if (software_rendering(has_render_node(), std::getenv("LIBGL_ALWAYS_SOFTWARE"))) {
        webkit_settings_set_hardware_acceleration_policy(page_settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        pages_composited_ = false;
        log::debug(log::kShell, "software rendering: pages drawn without compositing");
    }
    if (automation_) init_automation();
}

Result<WebKitWebView*> GtkApp::new_page_view(const std::string& label, WebKitUserContentManager** content_out) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (!pages_composited_) {
        WebKitUserScript* no_blur = webkit_user_script_new(kNoBlurScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, no_blur);
        webkit_user_script_unref(no_blur);
    }
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr)) {
        g_object_unref(content);
        return unexpected(std::string("could not connect the page interface"));
    }
    std::string signal = fmt::format("script-message-with-reply-received::{}", kMessageHandler);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_message), this);

    // The configured windows' pages share the first one's web process: a
    // window that waits hidden costs no engine process of its own. Windows
    // made at run time keep a process each, so one of them failing takes no
    // configured page with it.
    auto configured = [this](std::string_view name) {
        for (const auto& layout : context_.windows) {
            if (layout.label == name) return true;
        }
        return false;
    };
    WebKitWebView* related = nullptr;
    if (configured(label)) {
        for (const auto& layout : context_.windows) {
            if (auto* first = find_window(layout.label); first && first->view) {
                related = first->view;
                break;
            }
        }
    }
    // A view the driver should see must be marked when it is made. A related
    // view takes its web context and that mark from the view it is related to.
    auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", content, "settings", page_settings_,
                                                        nullptr))
                         : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                        "user-content-manager", content, "settings", page_settings_,
                                                        "is-controlled-by-automation", gboolean(automation_), nullptr));
    g_object_unref(content);  // the view keeps it
    // The frame's colour until the page paints: no white flash.
    webkit_web_view_set_background_color(view, &kFrameBackground);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    *content_out = content;
    return view;
}

void GtkApp::handle_page_message(WebKitUserContentManager* content, JSCValue* value,
                                 WebKitScriptMessageReply* reply) {
    auto refuse = [&](std::string_view text) {
        webkit_script_message_reply_return_error_message(reply, json_text(text).c_str());
    };
    auto* window = find_window(content);
    if (!window || exiting_) return refuse("the window is closing");
    // Only the program's own pages reach the native side.
    if (!is_page_uri(webkit_web_view_get_uri(window->view))) return refuse("calls are answered only for the program's pages");
    if (!jsc_value_is_string(value)) return refuse("a page call must be JSON text");

    auto call = read_page_call(page_call_text(value));
    if (!call) return refuse(call.error());
    auto& args = call->args;

    auto pending = std::make_shared<PendingReply>(PendingReply{webkit_script_message_reply_ref(reply),
                                                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
    Reply answer([this, pending](bool ok, std::string json) {
        // Events emitted before the answer reach the page before it.
        auto deliver = [this, pending, ok, json = std::move(json)] {
            flush_events_now();
            pending->answer(ok, json);
        };
        if (on_main_thread()) {
            deliver();
        } else {
            post(std::move(deliver));
        }
    });

    const auto& call_name = call->name;
    if (call->kind == "command") {
        if (!builder_.command_handler) return answer.reject(json_text("no command handler is installed"));
        CommandHandler handler = builder_.command_handler;
        Invocation invocation{call_name, std::move(args), window->layout.label, answer};
        guarded("command handler", [&] { handler(*this, std::move(invocation)); });
    } else if (call->kind == "shell") {
        run_shell_op(*window, call_name, args, answer);
    } else {
        answer.reject(json_text("unknown kind of page call"));
    }
}

void GtkApp::run_shell_op(NativeWindow& window, const std::string& name, const Json& args, Reply reply) {
    auto allowed = check_operation(context_, window.layout.label, name);
    if (!allowed) return reply.reject(json_text(allowed.error()));
    auto op = shell_op_named(name);
    if (!op) return reply.reject(json_text(fmt::format("Command {} not allowed by ACL", name)));
    switch (*op) {
        case ShellOp::Listen:
            return reply.resolve("null");
        case ShellOp::AppVersion:
            return reply.resolve(json_text(context_.version));
        case ShellOp::WindowIsFullscreen:
            return reply.resolve(window.fullscreen ? "true" : "false");
        case ShellOp::WindowSetFullscreen: {
            auto on = args.find("fullscreen");
            if (on == args.end() || !on->is_boolean()) return reply.reject(json_text("fullscreen must be true or false"));
            (void)set_window_fullscreen(window.layout.label, on->get<bool>());
            return reply.resolve("null");
        }
        case ShellOp::WindowClose: {
            reply.resolve("null");
            // After the answer has gone out, so the page's promise settles first.
            post([this, label = window.layout.label] { (void)close_window(label); });
            return;
        }
        case ShellOp::OpenUrl: {
            if (!has_plugin(builder_, Plugin::Opener)) return reply.reject(json_text("opening URLs is not available"));
            auto url = args.find("url");
            if (url == args.end() || !url->is_string()) return reply.reject(json_text("url must be a text"));
            const auto& text = url->get_ref<const std::string&>();
            auto in_scope = check_url_scope(context_, window.layout.label, text);
            if (!in_scope) return reply.reject(json_text(in_scope.error()));
            auto parsed = check_url_to_open(text);
            if (!parsed) return reply.reject(json_text(parsed.error()));
            g_app_info_launch_default_for_uri_async(text.c_str(), nullptr, nullptr, &on_url_opened,
                                                    new Reply(std::move(reply)));
            return;
        }
        case ShellOp::UpdaterCheck:
        case ShellOp::UpdaterDownload:
        case ShellOp::UpdaterInstall:
        case ShellOp::UpdaterDownloadAndInstall:
            return run_updater_op(window, name, args, std::move(reply));
        case ShellOp::Restart:
            if (!has_plugin(builder_, Plugin::Process) || !builder_.updater_service)
                return reply.reject(json_text("restarting is not available in this build"));
            // Once this page call's callback has returned; the answer comes only on failure.
            post([this, reply = std::move(reply)] { restart_now(reply); });
            return;
    }
}

void GtkApp::run_updater_op(NativeWindow& window, const std::string& name, const Json& args, Reply reply) {
    auto service = builder_.updater_service;
    if (!has_plugin(builder_, Plugin::Updater) || !service)
        return reply.reject(json_text("updates are not available in this build"));
    UpdaterService::Progress progress;
    if (auto channel = args.find("channel"); channel != args.end()) {
        if (!channel->is_number_unsigned() || channel->get<std::uint64_t>() == 0 ||
            channel->get<std::uint64_t>() > kMaxProgressChannel)
            return reply.reject(json_text("channel must be a positive whole number"));
        auto id = static_cast<double>(channel->get<std::uint64_t>());
        // Through the main-thread queue, like the answer, so the page sees them in order.
        progress = [this, label = window.layout.label, session = window.page_session, id](std::string payload) {
            post([this, label, session, id, payload = std::move(payload)] {
                deliver_progress(label, session, id, payload);
            });
        };
    }
    service->run(name, window.page_session, std::move(progress), std::move(reply));
}

void GtkApp::deliver_progress(const std::string& label, const std::string& session, double channel,
                              const std::string& payload) {
    auto* window = find_window(label);
    // Only to the page load that asked: a reloaded page has its own channels.
    if (!window || window->page_session != session || !is_page_uri(webkit_web_view_get_uri(window->view))) return;
    flush_events(*window, true);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "channel", g_variant_new_double(channel));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    call_page(window->view, kDeliverProgressBody, arguments);
}

std::string GtkApp::new_page_session(const std::string& label) { return fmt::format("{}#{}", label, ++page_loads_); }

void GtkApp::end_page_session(NativeWindow& window) {
    if (window.page_session.empty()) return;
    if (builder_.updater_service) builder_.updater_service->end_session(window.page_session);
    window.page_session.clear();
}

void GtkApp::page_committed(WebKitWebView* view) {
    for (auto& [label, window] : windows_) {
        if (window->view != view) continue;
        // What was held for the page that went is not the new page's.
        window->events.clear();
        end_page_session(*window);
        window->page_session = new_page_session(label);
        return;
    }
}

// ---------------------------------------------------------------- events to pages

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
    for (auto& [label, window] : windows_) flush_events(*window);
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
    flush_events(*window);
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
