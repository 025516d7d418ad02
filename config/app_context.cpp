#include "config/app_context.hpp"

#include "shell/permissions.hpp"

namespace kestrune::config {
namespace {

shell::WindowSpec main_window() {
    shell::WindowSpec w;
    w.label = "main";
    w.page = "index.html";
    w.title = "kestrune";
    w.width = 900;
    w.height = 640;
    w.min_width = 720;
    w.min_height = 480;
    return w;
}

shell::WindowSpec approval_window() {
    shell::WindowSpec w;
    w.label = "approval";
    w.page = "approval.html";
    w.title = "kestrune \u2014 approval needed";
    w.width = 440;
    w.height = 560;
    w.min_width = 440;
    w.min_height = 560;
    w.resizable = false;
    w.maximizable = false;
    w.minimizable = false;
    w.always_on_top = true;
    return w;
}

// The shell's own operations each window may use. The program's commands are
// not here: each checks its caller itself.
std::vector<shell::Grant> window_grants() {
    namespace op = shell::op;
    auto with_basic = [](std::vector<std::string_view> extra) {
        std::vector<std::string> ops = {std::string(op::kAppVersion), std::string(op::kEventListen),
                                        std::string(op::kWindowIsFullscreen)};
        for (auto name : extra) ops.emplace_back(name);
        return ops;
    };
    shell::Grant pages{{"main", "approval"}, with_basic({op::kOpenUrl}), {"https://*"}, {}};
    // Machine windows open only https links, as the other pages do: a link in a
    // machine's terminal goes to the browser, never to a window of its own.
    shell::Grant machines{
        {"machine-*"}, with_basic({op::kWindowClose, op::kWindowSetFullscreen, op::kOpenUrl}), {"https://*"}, {}};
    shell::Grant updates{{"main"},
                         {std::string(op::kUpdaterCheck), std::string(op::kUpdaterDownload),
                          std::string(op::kUpdaterInstall), std::string(op::kUpdaterDownloadAndInstall),
                          std::string(op::kProcessRestart)},
                         {},
                         {}};
    return {pages, machines, updates};
}

}  // namespace

shell::Context build_app_context() {
    shell::Context context;
    context.product_name = std::string(kProductName);
    context.version = std::string(kVersion);
    context.identifier = std::string(kIdentifier);
    context.link_scheme = std::string(kLinkScheme);
    context.windows = {main_window(), approval_window()};
    context.grants = window_grants();
    context.plugin_settings = {
        {"deep-link", {{"desktop", {{"schemes", {std::string(kLinkScheme)}}}}}},
        {"updater", {{"endpoints", {std::string(kUpdateEndpoint)}}, {"pubkey", std::string(kUpdatePublicKey)}}},
    };
    return context;
}

}  // namespace kestrune::config
