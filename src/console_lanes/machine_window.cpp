#include "console_lanes/machine_window.hpp"

#include <cstdint>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/format.h>

#include "console_lanes/console_commands.hpp"
#include "support/display_text.hpp"
#include "support/utf8.hpp"
#include "windows/windows.hpp"

namespace kestrune {
namespace {

constexpr std::size_t kTitleUnits = 80;

constexpr std::size_t kLabelChars = 96;
// Characters of the id kept before the hash, so that "-" and eight hex
// digits still fit in 104 characters.
constexpr std::size_t kHashedLabelChars = kLabelChars - 9;
// Tries with a re-salted hash before giving up.
constexpr int kLabelTries = 16;

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// One ASCII character per character of `text` (a UTF-8 lead byte with its
// continuation bytes), at most `limit` of them.
std::string folded(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < limit; i = utf8_next(text, i)) {
        auto c = static_cast<unsigned char>(text[i]);
        out.push_back(ascii_alnum(c) || c == '-' ? static_cast<char>(c) : '_');
    }
    return out;
}

std::uint32_t short_hash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::string hashed_label(std::string_view service_id, int attempt) {
    std::string salted(service_id);
    if (attempt > 1) salted += fmt::format("\n{}", attempt);
    return fmt::format("{}{}-{:08x}", kMachineWindowPrefix, folded(service_id, kHashedLabelChars),
                       short_hash(salted));
}

void forget_label(MachineWindows& windows, std::string_view label, std::string_view service_id = {}) {
    windows.owners.with([&](auto& owners) {
        auto it = owners.find(label);
        if (it != owners.end() && (service_id.empty() || it->second == service_id)) owners.erase(it);
    });
}

CommandError window_failed(std::string_view why) {
    return CommandError::with_message("window_failed", fmt::format("the machine's window could not open: {}", why));
}

asio::awaitable<void> clean_up_after(shell::App& app, std::string label) {
    auto closing = close_window_consoles(app, std::move(label));
    co_await std::move(closing);
    sync_activation_policy(app);
}

}  // namespace

std::string machine_window_label(std::string_view service_id) {
    return std::string(kMachineWindowPrefix) + folded(service_id, kLabelChars);
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string machine_page_url(std::string_view service_id, std::string_view name, bool desktop) {
    return fmt::format("desktop.html?service={}&name={}&desktop={}", percent_encode(service_id), percent_encode(name),
                       desktop ? 1 : 0);
}

std::string claim_machine_label(MachineWindows& windows, std::string_view service_id) {
    return windows.owners.with([&](auto& owners) -> std::string {
        for (const auto& [label, owner] : owners) {
            if (owner == service_id) return label;
        }
        for (int attempt = 0; attempt < kLabelTries; ++attempt) {
            auto label = attempt == 0 ? machine_window_label(service_id) : hashed_label(service_id, attempt);
            if (owners.emplace(label, service_id).second) return label;
        }
        return {};
    });
}

CallResult open_machine_window(shell::App& app, std::string_view service_id, std::string_view name, bool desktop) {
    auto windows = app.state<MachineWindows>();
    if (!windows) return unexpected(window_failed("machine windows are not set up"));
    auto label = claim_machine_label(*windows, service_id);
    if (label.empty()) return unexpected(window_failed("no free window label for this machine"));

    if (app.has_window(label)) {
        // As it is: not its page, title or size, whatever the arguments say now.
        show_window(app, label);
        return nullptr;
    }
    set_regular_activation_policy(app);
    shell::WindowSpec layout;
    layout.label = label;
    layout.page = machine_page_url(service_id, name, desktop);
    // The service's name for the machine, cleaned as the cards show it: no
    // direction controls that would disguise what the window is.
    auto title = display_text(name, kTitleUnits);
    layout.title = title.empty() ? "Machine" : std::move(title);
    layout.width = 1280;
    layout.height = 800;
    layout.min_width = 640;
    layout.min_height = 400;
    layout.visible = true;
    auto created = app.create_window(layout, on_machine_window_event);
    if (!created) {
        // A window that a simultaneous call built under this label keeps it.
        if (!app.has_window(label)) forget_label(*windows, label, service_id);
        return unexpected(window_failed(created.error()));
    }
    return nullptr;
}

void on_machine_window_event(shell::App& app, std::string_view label, shell::WindowEvent& event) {
    // A close request goes ahead: a machine window really closes.
    if (event.kind() != shell::WindowEventKind::Destroyed) return;
    if (auto windows = app.state<MachineWindows>()) forget_label(*windows, label);
    auto consoles = app.state<ConsoleLanes>();
    if (!consoles) {
        sync_activation_policy(app);
        return;
    }
    asio::co_spawn(consoles->executor, clean_up_after(app, std::string(label)), asio::detached);
}

}  // namespace kestrune
