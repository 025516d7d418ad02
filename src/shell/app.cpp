// The shell's front: the checks and records every backend shares.
#include <cstring>

#include <fmt/format.h>

#include "shell/shell.hpp"
#include "support/json_syntax.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrune::shell {
namespace {

// Counted in bytes, not characters: 64 characters of four bytes each already fill it. The error
// text in check_label spells out the same 256, so change both together.
constexpr std::size_t kMaxLabelBytes = 256;
constexpr std::size_t kMaxEventNameBytes = 256;
// A tray icon is a small image; anything larger is not one.
constexpr std::size_t kMaxIconBytes = 4u << 20;
// Eight bytes with no NUL among them, so the view built from the literal has the full length.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The lower size bound comes first, so memcmp never reads past a short or empty vector. Only size
// and signature are tested; the image data is not decoded here.
bool is_png(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= kPngSignature.size() && bytes.size() <= kMaxIconBytes &&
           std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

Result<void> check_label(std::string_view label) {
    if (label.empty() || label.size() > kMaxLabelBytes || !valid_utf8(label)) {
        return unexpected(std::string("a window needs a label of 1 to 256 bytes of text"));
    }
    return {};
}

Result<void> check_event(std::string_view event, const std::string& payload_json) {
    // NUL is valid UTF-8, so it needs a test of its own.
    if (event.empty() || event.size() > kMaxEventNameBytes || !valid_utf8(event) ||
        event.find('\0') != std::string_view::npos) {
        return unexpected(std::string("an event needs a name of 1 to 256 bytes of text"));
    }
    // The payload is only checked; the callers hand on the text as it was written.
    if (!is_json_text(payload_json)) return unexpected(std::string("an event payload must be JSON text"));
    return {};
}

// The menu's items by id, checked as a whole before the backend builds any of it.
Result<void> collect_items(const std::vector<MenuItem>& items, std::map<std::string, MenuItemKind, std::less<>>& out) {
    for (const auto& item : items) {
        // Separators are skipped before the id test, so they need no id and never enter the map.
        if (item.kind == MenuItemKind::Separator) continue;
        if (item.id.empty()) return unexpected(fmt::format("the menu item '{}' has no id", item.text));
        // emplace leaves an existing entry alone and reports false. The recursion shares one map,
        // so "open" at the top level and "open" in a submenu clash too.
        if (!out.emplace(item.id, item.kind).second) {
            return unexpected(fmt::format("two menu items have the id '{}'", item.id));
        }
        // The message names the id, since the text itself cannot be printed as text.
        if (!valid_utf8(item.text)) {
            return unexpected(fmt::format("the menu item '{}' has a text that is not text", item.id));
        }
        // An item without children ends the recursion. After a failure the map keeps what was
        // collected so far, so the caller must discard it.
        if (auto nested = collect_items(item.items, out); !nested) return nested;
    }
    return {};
}

}  // namespace

// Keeps an exception from leaving a callback, so a loop over listeners goes on to the next one.
// The second handler catches thrown values that are not a std::exception and so have no message to
// log.
void guarded(std::string_view what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::error(log::kShell, "a callback failed", {{"callback", std::string(what)}, {"error", e.what()}});
    } catch (...) {
        log::error(log::kShell, "a callback failed", {{"callback", std::string(what)}});
    }
}

// Returns the bare error rather than a Result, so functions giving Result<void> and Result<bool>
// can both return it.
Unexpected<std::string> App::no_window(std::string_view label) {
    return unexpected(fmt::format("no window labelled '{}'", label));
}

Unexpected<std::string> App::window_exists(std::string_view label) {
    return unexpected(fmt::format("a window labelled '{}' exists already", label));
}

Unexpected<std::string> App::no_menu_item(std::string_view id) {
    return unexpected(fmt::format("no menu item with the id '{}'", id));
}

Unexpected<std::string> App::no_check_mark(std::string_view id) {
    return unexpected(fmt::format("the menu item '{}' has no check mark", id));
}

// ---------------------------------------------------------------- windows

Result<void> App::create_window(const WindowSpec& layout, WindowEventHandler handler) {
    if (auto checked = check_label(layout.label); !checked) return checked;
    if (!valid_utf8(layout.title)) return unexpected(std::string("a window title must be text"));
    if (has_window(layout.label)) return window_exists(layout.label);
    return create_window_impl(layout, std::move(handler));
}

// Returns nothing, so a label that names no window is not reported from here.
void App::set_window_event_handler(std::string_view label, WindowEventHandler handler) {
    set_window_event_handler_impl(label, std::move(handler));
}

// A label that names no window fails the same way in every backend.
Result<void> App::show_window(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return show_window_impl(label);
}

Result<void> App::hide_window(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return hide_window_impl(label);
}

Result<void> App::unminimize_window(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return unminimize_window_impl(label);
}

Result<void> App::focus_window(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return focus_window_impl(label);
}

Result<void> App::close_window(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return close_window_impl(label);
}

// The Result holds a bool: testing the Result tells whether there is an answer, and only its value
// tells whether the window is visible.
Result<bool> App::is_window_visible(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return is_window_visible_impl(label);
}

Result<bool> App::is_window_fullscreen(std::string_view label) {
    if (!has_window(label)) return no_window(label);
    return is_window_fullscreen_impl(label);
}

Result<void> App::set_window_fullscreen(std::string_view label, bool fullscreen) {
    if (!has_window(label)) return no_window(label);
    return set_window_fullscreen_impl(label, fullscreen);
}

// ---------------------------------------------------------------- activation policy

Result<void> App::set_activation_policy(ActivationPolicy policy) {
    // The backend goes first and runs without front_mutex_ held by this function. If it refuses,
    // policy_ keeps its earlier value.
    auto set = set_activation_policy_impl(policy);
    if (!set) return set;
    std::lock_guard lock(front_mutex_);
    policy_ = policy;
    return {};
}

std::optional<ActivationPolicy> App::activation_policy() {
    std::lock_guard lock(front_mutex_);
    return policy_;
}

// ---------------------------------------------------------------- tray

Result<void> App::create_tray(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) {
    if (!is_png(layout.png)) return unexpected(std::string("the tray icon is not a PNG image"));
    if (!valid_utf8(layout.tooltip)) return unexpected(std::string("the tray tooltip must be text"));
    std::map<std::string, MenuItemKind, std::less<>> items;
    // The items go into a local map, so a bad menu is refused before the backend is called and
    // leaves menu_items_ as it was.
    if (auto collected = collect_items(layout.menu, items); !collected) return collected;
    {
        std::lock_guard lock(front_mutex_);
        if (tray_created_) return unexpected(std::string("the tray icon exists already"));
    }
    auto created = create_tray_impl(layout, std::move(on_icon), std::move(on_menu));
    if (!created) return created;
    std::lock_guard lock(front_mutex_);
    // Recorded only once the backend has succeeded: a failed creation changes neither field, and
    // the call can be repeated.
    tray_created_ = true;
    menu_items_ = std::move(items);
    return {};
}

// Looks the id up among the items recorded by create_tray. Separators are not in that map, so they
// count as unknown. The lock ends on return, before the callers go on to the backend.
Result<void> App::check_menu_item(std::string_view id, bool needs_check) {
    std::lock_guard lock(front_mutex_);
    auto it = menu_items_.find(id);
    if (it == menu_items_.end()) return no_menu_item(id);
    if (needs_check && it->second != MenuItemKind::Check) return no_check_mark(id);
    return {};
}

Result<void> App::set_menu_item_text(std::string_view id, std::string_view text) {
    if (auto known = check_menu_item(id, false); !known) return known;
    if (!valid_utf8(text)) return unexpected(std::string("a menu item's text must be text"));
    return set_menu_item_text_impl(id, text);
}

Result<void> App::set_menu_item_enabled(std::string_view id, bool enabled) {
    if (auto known = check_menu_item(id, false); !known) return known;
    return set_menu_item_enabled_impl(id, enabled);
}

Result<void> App::set_menu_item_checked(std::string_view id, bool checked) {
    if (auto known = check_menu_item(id, true); !known) return known;
    return set_menu_item_checked_impl(id, checked);
}

Result<bool> App::menu_item_checked(std::string_view id) {
    // A Result<void> cannot be returned as a Result<bool>, so the error is moved into a new one.
    if (auto known = check_menu_item(id, true); !known) return unexpected(std::move(known.error()));
    return menu_item_checked_impl(id);
}

// ---------------------------------------------------------------- events

Result<void> App::emit(std::string_view event, std::string payload_json) {
    if (auto checked = check_event(event, payload_json); !checked) return checked;
    return emit_impl(event, std::move(payload_json));
}

Result<void> App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
    if (auto checked = check_event(event, payload_json); !checked) return checked;
    // Checked after the event, so a bad name or payload is reported even when the window is
    // missing too.
    if (!has_window(label)) return no_window(label);
    return emit_to_impl(label, event, std::move(payload_json));
}

// Delivers to the listeners registered at this moment, or holds the payload for the first one to
// come.
void App::raise_app_event(std::string_view event, std::string payload) {
    std::vector<AppListener> listeners;
    {
        std::lock_guard lock(front_mutex_);
        auto it = app_listeners_.find(event);
        if (it == app_listeners_.end() || it->second.empty()) {
            // Beyond the cap nobody is listening that late; the rest is dropped.
            auto& held = held_app_events_[std::string(event)];
            // The cap applies to each event name separately, and the earliest payloads are the
            // ones kept.
            if (held.size() < kMaxHeldEvents) held.push_back(std::move(payload));
            return;
        }
        // Copied so that the calls below run without the lock: a listener may itself call listen
        // or raise_app_event, which take the same mutex and may change the stored list.
        listeners = it->second;
    }
    for (auto& listener : listeners) guarded(event, [&] { listener(*this, payload); });
}

void App::listen(std::string_view event, std::function<void(App&, std::string_view payload)> listener) {
    std::vector<std::string> held;
    {
        std::lock_guard lock(front_mutex_);
        // Registering and taking the held payloads share one lock, so a payload raised at the same
        // time is either held and picked up here or finds the new listener, never lost between the
        // two. The listener is copied because the replay below needs it as well.
        app_listeners_[std::string(event)].push_back(listener);
        auto it = held_app_events_.find(event);
        if (it != held_app_events_.end()) {
            held = std::move(it->second);
            // Erased once taken, so a second listener for the event does not get the old payloads
            // again.
            held_app_events_.erase(it);
        }
    }
    if (held.empty()) return;
    // The closure owns the listener, the payloads and a copy of the name, since the caller's view
    // may be gone when it runs. It holds only a pointer to the App, which must still exist then.
    run_on_main([this, listener = std::move(listener), held = std::move(held), name = std::string(event)] {
        for (const auto& payload : held) guarded(name, [&] { listener(*this, payload); });
    });
}

}  // namespace kestrune::shell
