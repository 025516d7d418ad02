// Pages: the program's own URI scheme served from the asset table, the
// injected page interface and the web views that show them. Page calls are in
// gtk_page_calls.cpp, events to pages in gtk_page_events.cpp.
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_environment.hpp"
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
    WebKitUserScript* script = webkit_user_script_new(page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
    WebKitWebView* related = nullptr;
    if (configured_layout(label)) {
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

}  // namespace kestrune::shell::gtk
