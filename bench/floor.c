/* The floor the start-up bench compares kestrune with: one GTK window holding
 * one web view that loads a tiny page from a string. Prints "loaded" when the
 * page has loaded. Built by bench/startup: cc floor.c $(pkg-config ...).
 *
 * By default the web view runs with the program's own engine settings
 * (src/shell/gtk: the document-viewer cache model, and no compositing when
 * there is no GPU render node or LIBGL_ALWAYS_SOFTWARE asks for software GL),
 * so the comparison measures the program's work, not the engine's mode.
 * `--webkit-defaults` keeps WebKit's own defaults instead; `--page FILE` loads
 * that page's text instead of the tiny one, with the program's settings. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view, (void)data;
    if (event == WEBKIT_LOAD_FINISHED) printf("loaded\n"), fflush(stdout);
}

/* The same rule as the program's software_rendering(has_render_node(), ...). */
static gboolean software_rendering(void) {
    gboolean render_node = FALSE;
    GDir *dir = g_dir_open("/dev/dri", 0, NULL);
    if (dir) {
        const char *name;
        while (!render_node && (name = g_dir_read_name(dir))) render_node = g_str_has_prefix(name, "renderD");
        g_dir_close(dir);
    }
    if (!render_node) return TRUE;
    const char *asked = getenv("LIBGL_ALWAYS_SOFTWARE");
    return asked && *asked && strcmp(asked, "0") != 0 && strcmp(asked, "false") != 0;
}

int main(int argc, char **argv) {
    gboolean webkit_defaults = argc > 1 && strcmp(argv[1], "--webkit-defaults") == 0;
    gchar *page = NULL;
    if (argc > 2 && strcmp(argv[1], "--page") == 0 && !g_file_get_contents(argv[2], &page, NULL, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    GtkWidget *view;
    if (webkit_defaults) {
        view = webkit_web_view_new();
    } else {
        WebKitWebContext *context = webkit_web_context_new();
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitSettings *settings = webkit_settings_new();
        if (software_rendering())
            webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL);
        g_object_unref(settings);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page ? page : "<!doctype html><title>floor</title><h1>floor</h1>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
