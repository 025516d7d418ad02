// Page calls: a page's message read, checked against its window's
// permissions and answered once, by the command handler or the shell's own
// operations (version, full screen, URL opening, restart, updater).
#include <fmt/format.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_page_access.hpp"
#include "shell/permissions.hpp"
#include "shell/gtk/gtk_page_script.hpp"

namespace kestrune::shell::gtk {
namespace {

// Ends the builder, so nothing can be added to it after this call.
void call_page(WebKitWebView* view, const char* body, GVariantBuilder& arguments) {
    call_page_function(view, body, g_variant_builder_end(&arguments));
}

// The page script numbers its progress channels from 1; JavaScript numbers are
// exact up to here.
constexpr std::uint64_t kMaxProgressChannel = 1ull << 53;

// One page call's way back; answered on the main thread exactly once.
struct PendingReply {
    // Both fields hold a reference of their own, taken in handle_page_message and released by
    // answer.
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    // The text is JSON on success and on failure alike. A null reply marks a call already
    // answered, so a second answer does nothing.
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
        // Clearing the pointers is what makes a repeated answer return at the top instead of using
        // released objects.
        reply = nullptr;
        context = nullptr;
    }
};

// Quotes and escapes a plain message as a JSON string, so the error texts reach the page in the
// same form as results.
std::string json_text(std::string_view text) { return Json(std::string(text)).dump(); }

void on_url_opened(GObject*, GAsyncResult* result, gpointer data) {
    // Takes over the Reply that run_shell_op allocated for this callback, so both ways out free
    // it.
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

// Runs the checks from cheap to costly, then passes the call on by kind. Until the PendingReply
// exists, failures are answered straight on the reply; afterwards all answers go through the Reply
// object, which may outlive this function.
void GtkApp::handle_page_message(WebKitUserContentManager* content, JSCValue* value,
                                 WebKitScriptMessageReply* reply) {
    auto refuse = [&](std::string_view text) {
        webkit_script_message_reply_return_error_message(reply, json_text(text).c_str());
    };
    auto* window = find_window(content);
    // The window is tested first, since the checks below read its view.
    if (!window || exiting_) return refuse("the window is closing");
    // Only the program's own pages reach the native side.
    if (!is_page_uri(webkit_web_view_get_uri(window->view))) return refuse("calls are answered only for the program's pages");
    if (!jsc_value_is_string(value)) return refuse("a page call must be JSON text");

    auto call = read_page_call(page_call_text(value));
    if (!call) return refuse(call.error());
    auto& args = call->args;

    // The extra references keep the reply and the script context alive for an answer that comes
    // after this function has returned. The state is shared so that copies of the Reply see the
    // same "answered" mark.
    auto pending = std::make_shared<PendingReply>(PendingReply{webkit_script_message_reply_ref(reply),
                                                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
    // May be called from another thread: the answer is then posted to the main thread, where the
    // event flush and the WebKit calls take place.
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
    // Permission is checked before the name is looked up, so the window's grants decide first; a
    // granted name that the table lacks is still refused below.
    auto allowed = check_operation(context_, window.layout.label, name);
    if (!allowed) return reply.reject(json_text(allowed.error()));
    auto op = shell_op_named(name);
    if (!op) return reply.reject(json_text(fmt::format("Command {} not allowed by ACL", name)));
    switch (*op) {
        case ShellOp::Listen:
            // Nothing is registered here: deliver_event sends events to a window's page without
            // asking whether it listens, so passing the permission check is the whole effect.
            return reply.resolve("null");
        case ShellOp::AppVersion:
            return reply.resolve(json_text(context_.version));
        case ShellOp::WindowIsFullscreen:
            return reply.resolve(window.fullscreen ? "true" : "false");
        case ShellOp::WindowSetFullscreen: {
            auto on = args.find("fullscreen");
            // The end() test must come first. A missing value is refused rather than taken as
            // false.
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
            // The URL passes three gates in turn: the plugin must be present, the window's scope
            // must cover the text, and the parsed form must be https with a host. A failure at one
            // stops the launch and rejects the call.
            if (!has_plugin(builder_, Plugin::Opener)) return reply.reject(json_text("opening URLs is not available"));
            auto url = args.find("url");
            if (url == args.end() || !url->is_string()) return reply.reject(json_text("url must be a text"));
            const auto& text = url->get_ref<const std::string&>();
            auto in_scope = check_url_scope(context_, window.layout.label, text);
            if (!in_scope) return reply.reject(json_text(in_scope.error()));
            auto parsed = check_url_to_open(text);
            if (!parsed) return reply.reject(json_text(parsed.error()));
            // The launch finishes later, so the Reply moves to the heap and on_url_opened frees
            // it. The page's call stays open until then.
            g_app_info_launch_default_for_uri_async(text.c_str(), nullptr, nullptr, &on_url_opened,
                                                    new Reply(std::move(reply)));
            return;
        }
        case ShellOp::UpdaterCheck:
        case ShellOp::UpdaterDownload:
        case ShellOp::UpdaterInstall:
        case ShellOp::UpdaterDownloadAndInstall:
            // The four updater operations share one path; the service tells them apart by the name
            // handed on.
            return run_updater_op(window, name, args, std::move(reply));
        case ShellOp::Restart:
            // Restarting needs the updater service as well as the process plugin; either one
            // missing rejects the call.
            if (!has_plugin(builder_, Plugin::Process) || !builder_.updater_service)
                return reply.reject(json_text("restarting is not available in this build"));
            // Once this page call's callback has returned; the answer comes only on failure.
            post([this, reply = std::move(reply)] { restart_now(reply); });
            return;
    }
}

void GtkApp::run_updater_op(NativeWindow& window, const std::string& name, const Json& args, Reply reply) {
    // A local copy of the handle, tested for null together with the plugin.
    auto service = builder_.updater_service;
    if (!has_plugin(builder_, Plugin::Updater) || !service)
        return reply.reject(json_text("updates are not available in this build"));
    UpdaterService::Progress progress;
    // Without a channel, progress stays an empty function and is passed on like that.
    if (auto channel = args.find("channel"); channel != args.end()) {
        // The type test guards the get calls after it. 0, -1 and 1.5 are all refused, and so is
        // anything above 2^53, which the cast to double below could round to another channel's
        // number.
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
    // From here the service owns the Reply and has to answer the page's call.
    service->run(name, window.page_session, std::move(progress), std::move(reply));
}

void GtkApp::deliver_progress(const std::string& label, const std::string& session, double channel,
                              const std::string& payload) {
    auto* window = find_window(label);
    // Only to the page load that asked: a reloaded page has its own channels.
    if (!window || window->page_session != session || !is_page_uri(webkit_web_view_get_uri(window->view))) return;
    // Sends the window's waiting events first, so a page sees those emitted before this progress
    // step ahead of it.
    flush_events(*window, true);
    GVariantBuilder arguments;
    // The dictionary's keys become the argument names the script body sees, so they must match
    // those in kDeliverProgressBody. Values travel as data, not as script source, and the payload
    // needs no escaping.
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "channel", g_variant_new_double(channel));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    call_page(window->view, kDeliverProgressBody, arguments);
}

}  // namespace kestrune::shell::gtk
