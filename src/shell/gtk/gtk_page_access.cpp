/*
 * Checks what a page sends before the shell acts on it. A posted value becomes text in
 * page_call_text and a PageCall in read_page_call; shell_op_named then maps the name of a shell
 * call to an operation, and check_url_to_open vets a URL about to be opened. Nothing is kept
 * between calls, and failures return as text for the page.
 */
#include "shell/gtk/gtk_page_access.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <glib.h>

#include "protocol/json_text.hpp"
#include "shell/gtk/gtk_environment.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrune::shell::gtk {
namespace {

// Keep the array size equal to the number of rows: a missing row would be filled with an empty
// name and ShellOp::Listen.
constexpr std::array<std::pair<std::string_view, ShellOp>, 11> kOps{{
    {"event.listen", ShellOp::Listen},
    {"app.version", ShellOp::AppVersion},
    {"window.close", ShellOp::WindowClose},
    {"window.is_fullscreen", ShellOp::WindowIsFullscreen},
    {"window.set_fullscreen", ShellOp::WindowSetFullscreen},
    {"opener.open_url", ShellOp::OpenUrl},
    {"updater.check", ShellOp::UpdaterCheck},
    {"updater.download", ShellOp::UpdaterDownload},
    {"updater.install", ShellOp::UpdaterInstall},
    {"updater.download_and_install", ShellOp::UpdaterDownloadAndInstall},
    {"process.restart", ShellOp::Restart},
}};

constexpr std::size_t kMaxUrlBytes = 8192;
// 16u << 20 is 16 MiB, tested before parsing so that an oversized text costs no parse.
constexpr std::size_t kMaxCallBytes = 16u << 20;
constexpr std::size_t kMaxNameBytes = 128;

}  // namespace

Result<PageCall> read_page_call(std::string_view text) {
    if (text.size() > kMaxCallBytes) return unexpected(std::string("the page call is too large"));
    auto message = protocol::parse_json_text(text);
    if (!message || !message->is_object()) return unexpected(std::string("a page call must be a JSON object"));
    auto kind = message->find("kind");
    auto name = message->find("name");
    // The order matters: end() is ruled out before the iterator is used, and is_string() before
    // get_ref reads the name as a string.
    if (kind == message->end() || !kind->is_string() || name == message->end() || !name->is_string() ||
        name->get_ref<const std::string&>().empty() || name->get_ref<const std::string&>().size() > kMaxNameBytes) {
        return unexpected(std::string("a page call needs a kind and a name"));
    }
    PageCall call{kind->get<std::string>(), name->get<std::string>(), Json::object()};
    if (auto args = message->find("args"); args != message->end() && !args->is_null()) {
        if (!args->is_object()) return unexpected(std::string("the arguments of a page call must be an object"));
        // Moving out of the parsed message is fine because it is local and not read again.
        call.args = std::move(*args);
    }
    return call;
}

std::string page_call_text(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GBytes may give a null pointer for empty data, which std::string must not be built from. The
    // text is copied before the bytes are released.
    std::string text(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return text;
}

std::optional<ShellOp> shell_op_named(std::string_view name) {
    for (const auto& [op_name, op] : kOps) {
        if (op_name == name) return op;
    }
    return std::nullopt;
}

Result<void> check_url_to_open(std::string_view url) {
    auto refuse = [&] { return unexpected(fmt::format("Not allowed to open url {}", log::truncated(url))); };
    if (url.size() > kMaxUrlBytes || !valid_utf8(url)) return refuse();
    // A well-formed URL carries spaces and control characters percent-encoded;
    // the parser would let some through in a host name.
    for (char c : url) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // non-ASCII UTF-8 would be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return refuse();
    }
    // The copy supplies the terminating NUL that g_uri_parse needs and a string_view does not
    // promise.
    std::string text(url);
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return refuse();
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
    g_uri_unref(parsed);
    if (!ok) return refuse();
    return {};
}

}  // namespace kestrune::shell::gtk
