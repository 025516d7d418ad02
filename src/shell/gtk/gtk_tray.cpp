// The tray: an Ayatana AppIndicator (StatusNotifierItem) with a GtkMenu.
// The indicator reports no clicks on the icon; where the desktop supports it,
// a click activates the tray's `activate_item` as if it were chosen from the
// menu, so the menu handler sees that item's id.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_environment.hpp"

namespace kestrune::shell::gtk {
namespace {

struct ItemLink {
    GtkApp* app;
    std::string id;
};

void free_item_link(gpointer data, GClosure*) { delete static_cast<ItemLink*>(data); }

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* link = static_cast<ItemLink*>(data);
    link->app->tray_item_activated(link->id);
}

// Written to a temporary name and renamed, so the indicator never reads half a file.
Result<void> write_private_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return unexpected(fmt::format("cannot write {}: {}", temporary, std::strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return unexpected(fmt::format("cannot write {}: {}", temporary, error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return unexpected(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    }
    return {};
}

// The indicator with a stand-in of its own for desktops that host only the
// older embedded tray icons. The library's stand-in names its icon after it is
// shown, which makes GTK re-create the icon's window and then thaw the new one
// once too often (a Gdk-CRITICAL at every start on such a desktop). This one
// never names the icon; otherwise it does what the library's does: the same
// picture and title, shown while the indicator is active, and the menu on a
// click.
struct TrayIndicator {
    AppIndicator parent;
};
struct TrayIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

void show_tray_menu(AppIndicator* indicator) {
    if (GtkMenu* menu = app_indicator_get_menu(indicator)) gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_stand_in_activate(GtkStatusIcon*, gpointer indicator) { show_tray_menu(APP_INDICATOR(indicator)); }
void on_stand_in_menu(GtkStatusIcon*, guint, guint, gpointer indicator) { show_tray_menu(APP_INDICATOR(indicator)); }

void show_stand_in_while_active(AppIndicator* indicator, GtkStatusIcon* icon) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void on_indicator_status(AppIndicator* indicator, const gchar*, gpointer icon) {
    show_stand_in_while_active(indicator, GTK_STATUS_ICON(icon));
}

GtkStatusIcon* make_stand_in(AppIndicator* indicator) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new();
    const gchar* folder = app_indicator_get_icon_theme_path(indicator);
    const gchar* name = app_indicator_get_icon(indicator);
    if (folder && name) {
        auto file = fmt::format("{}/{}.png", folder, name);
        gtk_status_icon_set_from_file(icon, file.c_str());
    }
    if (const gchar* title = app_indicator_get_title(indicator)) {
        gtk_status_icon_set_title(icon, title);
        gtk_status_icon_set_tooltip_text(icon, title);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(icon, "activate", G_CALLBACK(on_stand_in_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_stand_in_menu), indicator);
    g_signal_connect_object(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(on_indicator_status), icon,
                            GConnectFlags(0));
    show_stand_in_while_active(indicator, icon);
    return icon;
}

void drop_stand_in(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(indicator, icon);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(icon);
}

void tray_indicator_class_init(TrayIndicatorClass* klass) {
    klass->parent_class.fallback = make_stand_in;
    klass->parent_class.unfallback = drop_stand_in;
}

void tray_indicator_init(TrayIndicator*) {}

}  // namespace

Result<void> GtkApp::create_tray_impl(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) {
    return on_main([&]() { return create_tray_now(layout, std::move(on_icon), std::move(on_menu)); });
}

Result<void> GtkApp::create_tray_now(const TrayIconSpec& layout, TrayIconHandler on_icon, TrayMenuHandler on_menu) {
    if (indicator_) return unexpected(std::string("the tray icon exists already"));

    // The indicator takes an icon file, so the image goes to a directory only we can read.
    auto runtime = private_runtime_dir(context_.product_name);
    if (!runtime) return unexpected(fmt::format("no place for the tray icon: {}", runtime.error()));
    std::string icon_dir = *runtime + "/icons";
    auto made = ensure_private_dir(icon_dir, 0700);
    if (!made) return unexpected(fmt::format("no place for the tray icon: {}", made.error()));
    auto icon_name = path_component(layout.id, "tray");
    auto written = write_private_file(fmt::format("{}/{}.png", icon_dir, icon_name), layout.png);
    if (!written) return unexpected(written.error());

    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    tray_items_.clear();
    auto added = add_menu_items(menu, layout.menu);
    if (!added) {
        tray_items_.clear();
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        return unexpected(added.error());
    }
    gtk_widget_show_all(menu);

    auto id = path_component(layout.id, "tray");
    indicator_ = APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", id.c_str(), "category",
                                            "ApplicationStatus", "icon-name", icon_name.c_str(), "icon-theme-path",
                                            icon_dir.c_str(), nullptr));
    if (!indicator_) {
        tray_items_.clear();
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        return unexpected(std::string("could not create the tray icon"));
    }
    app_indicator_set_title(indicator_, layout.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    if (!layout.activate_item.empty()) {
        auto it = tray_items_.find(layout.activate_item);
        if (it != tray_items_.end()) app_indicator_set_secondary_activate_target(indicator_, it->second.widget);
    }
    tray_menu_ = menu;
    on_tray_icon_ = std::move(on_icon);
    on_tray_menu_ = std::move(on_menu);
    return {};
}

Result<void> GtkApp::add_menu_items(GtkWidget* menu, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
        if (item.kind == MenuItemKind::Separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }

        GtkWidget* widget = item.kind == MenuItemKind::Check ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                                             : gtk_menu_item_new_with_label(item.text.c_str());
        TrayEntry entry{widget, item.kind, 0};
        if (item.kind == MenuItemKind::Check) {
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
        }
        if (item.kind == MenuItemKind::Submenu) {
            GtkWidget* submenu = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            tray_items_.emplace(item.id, entry);
            auto added = add_menu_items(submenu, item.items);
            if (!added) {
                gtk_widget_destroy(widget);
                return added;
            }
        } else {
            // Connected after the initial check mark, so building the menu fires nothing.
            entry.activate_handler = g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                                                           new ItemLink{this, item.id}, &free_item_link,
                                                           GConnectFlags(0));
            tray_items_.emplace(item.id, entry);
        }
        gtk_widget_set_sensitive(widget, item.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    return {};
}

void GtkApp::tray_item_activated(const std::string& id) {
    if (exiting_ || !on_tray_menu_) return;
    auto handler = on_tray_menu_;
    guarded("tray menu", [&] { handler(*this, id); });
}

Result<TrayEntry*> GtkApp::tray_item(std::string_view id) {
    auto it = tray_items_.find(id);
    if (it == tray_items_.end()) return no_menu_item(id);
    return &it->second;
}

template <class F>
auto GtkApp::on_tray_item(std::string_view id, bool needs_check, F&& act) -> decltype(act(std::declval<TrayEntry&>())) {
    using R = decltype(act(std::declval<TrayEntry&>()));
    return on_main([&]() -> R {
        auto item = tray_item(id);
        if (!item) return unexpected(item.error());
        if (needs_check && (*item)->kind != MenuItemKind::Check) {
            return no_check_mark(id);
        }
        return act(**item);
    });
}

Result<void> GtkApp::set_menu_item_text_impl(std::string_view id, std::string_view text) {
    return on_tray_item(id, false, [text = std::string(text)](TrayEntry& item) -> Result<void> {
        // Every new label is a menu update sent over the bus to the tray host.
        const char* shown = gtk_menu_item_get_label(GTK_MENU_ITEM(item.widget));
        if (!shown || text != shown) gtk_menu_item_set_label(GTK_MENU_ITEM(item.widget), text.c_str());
        return {};
    });
}

Result<void> GtkApp::set_menu_item_enabled_impl(std::string_view id, bool enabled) {
    return on_tray_item(id, false, [enabled](TrayEntry& item) -> Result<void> {
        gtk_widget_set_sensitive(item.widget, enabled);
        return {};
    });
}

Result<void> GtkApp::set_menu_item_checked_impl(std::string_view id, bool checked) {
    return on_tray_item(id, true, [checked](TrayEntry& item) -> Result<void> {
        // Setting the mark emits "activate"; the menu handler is for the user's clicks only.
        g_signal_handler_block(item.widget, item.activate_handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), checked);
        g_signal_handler_unblock(item.widget, item.activate_handler);
        return {};
    });
}

Result<bool> GtkApp::menu_item_checked_impl(std::string_view id) {
    return on_tray_item(id, true, [](TrayEntry& item) -> Result<bool> {
        return bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item.widget)));
    });
}

}  // namespace kestrune::shell::gtk
