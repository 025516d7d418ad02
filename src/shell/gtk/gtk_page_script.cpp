/*
 * Hands out the script text injected into pages and runs function bodies in a page, passing values
 * as named arguments instead of building them into the source.
 */
#include "shell/gtk/gtk_page_script.hpp"

#include <cstddef>

namespace kestrune::embedded {
extern const unsigned char page_script_js[];
extern const std::size_t page_script_js_size;
}  // namespace kestrune::embedded

namespace kestrune::shell::gtk {

void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments, GAsyncReadyCallback done,
                        gpointer data) {
    // WebKit only borrows the arguments: the floating reference is ours to drop.
    GVariant* values = g_variant_ref_sink(arguments);
    // The length -1 marks the body as null-terminated.
    webkit_web_view_call_async_javascript_function(view, body, -1, values, nullptr, nullptr, nullptr, done, data);
    g_variant_unref(values);
}

const char* const kNoBlurScript = R"JS((() => {
  'use strict';
  if (location.protocol !== 'kestrune-app:') return;
  const mark = () => { document.documentElement.dataset.yBlur = 'off'; };
  // The root may not exist yet this early; it does before the page's scripts run.
  if (document.documentElement) mark();
  else document.addEventListener('readystatechange', mark, { once: true });
})();)JS";

const std::string& page_script() {
    // Copied with its explicit size, so the array needs no terminator; the static makes the copy
    // once, on first use.
    static const std::string text(reinterpret_cast<const char*>(embedded::page_script_js), embedded::page_script_js_size);
    return text;
}


// Returning _deliver's promise holds back completion until it settles; a page without the
// interface finishes at once.
const char* const kDeliverEventBody =
    "const k = window.__KESTRUNE__; if (k) return k._deliver(events);";

const char* const kDeliverProgressBody =
    "const k = window.__KESTRUNE__; if (k) k._progress(channel, payload);";

}  // namespace kestrune::shell::gtk
