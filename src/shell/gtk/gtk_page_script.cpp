#include "shell/gtk/gtk_page_script.hpp"

namespace kestrune::shell::gtk {

void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments, GAsyncReadyCallback done,
                        gpointer data) {
    // WebKit only borrows the arguments: the floating reference is ours to drop.
    GVariant* values = g_variant_ref_sink(arguments);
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

const char* const kPageScript = R"JS((() => {
  'use strict';
  if (location.protocol !== 'kestrune-app:' || window.__KESTRUNE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kestrune;
  if (!channel) return;
  // Captured now, before any page script runs, so a page cannot swap them.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  // Event name -> (listener id -> handler), so an event looks at its own listeners only.
  const listeners = new Map();
  const eventOf = new Map();
  let nextListener = 1;
  // Download progress goes to the call that asked for it, by channel number.
  const progressChannels = new Map();
  let nextChannel = 1;

  const errorValue = (error) => {
    const text = error && typeof error.message === 'string' ? error.message : String(error);
    try { return parse(text); } catch (_) { return text; }
  };

  const call = (kind, name, args) => {
    let message;
    try {
      message = stringify({ kind, name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(message).then(
      (text) => (typeof text === 'string' ? parse(text) : undefined),
      (error) => { throw errorValue(error); });
  };
  const shell = (name, args) => call('shell', name, args);

  // One batch: the JSON text of [[event, payload], ...], handed out in order.
  const deliver = (batchText) => {
    let batch;
    try { batch = parse(batchText); } catch (_) { return; }
    if (!Array.isArray(batch)) return;
    for (const [event, payload] of batch) {
      const own = listeners.get(event);
      if (!own) continue;
      // Live iteration: a listener removed by a handler is skipped, and one
      // added is only added after a round trip, so never during this batch.
      for (const handler of own.values()) {
        try {
          handler(payload);
        } catch (error) {
          console.error('[kestrune] event handler failed:', error);
        }
      }
    }
  };

  const withProgress = (name, onProgress) => {
    const channel = nextChannel++;
    if (typeof onProgress === 'function') progressChannels.set(channel, onProgress);
    const done = () => { progressChannels.delete(channel); };
    return shell(name, { channel }).then(
      (value) => { done(); return value; },
      (error) => { done(); throw error; });
  };

  const progress = (channel, payloadText) => {
    const handler = progressChannels.get(channel);
    if (!handler) return;
    let payload;
    try { payload = parse(payloadText); } catch (_) { return; }
    try {
      handler(payload);
    } catch (error) {
      console.error('[kestrune] progress handler failed:', error);
    }
  };

  const api = {
    invoke: (cmd, args) => call('command', cmd, args),
    listen: (event, handler) => {
      if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
      const name = String(event);
      return shell('event.listen', { event: name }).then(() => {
        const id = nextListener++;
        if (!listeners.has(name)) listeners.set(name, new Map());
        listeners.get(name).set(id, handler);
        eventOf.set(id, name);
        return id;
      });
    },
    unlisten: (id) => {
      const name = eventOf.get(id);
      if (name !== undefined) {
        eventOf.delete(id);
        const own = listeners.get(name);
        own.delete(id);
        if (own.size === 0) listeners.delete(name);
      }
      return Promise.resolve();
    },
    version: () => shell('app.version'),
    window: Object.freeze({
      close: () => shell('window.close'),
      isFullscreen: () => shell('window.is_fullscreen'),
      setFullscreen: (on) => shell('window.set_fullscreen', { fullscreen: Boolean(on) }),
    }),
    openUrl: (url) => shell('opener.open_url', { url: String(url) }),
    updater: Object.freeze({
      check: () => shell('updater.check'),
      download: (onProgress) => withProgress('updater.download', onProgress),
      install: () => shell('updater.install'),
      downloadAndInstall: (onProgress) => withProgress('updater.download_and_install', onProgress),
    }),
    restart: () => shell('process.restart'),
    _deliver: deliver,
    _progress: progress,
  };
  Object.defineProperty(window, '__KESTRUNE__', {
    value: Object.freeze(api), writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

const char* const kDeliverEventBody =
    "const k = window.__KESTRUNE__; if (k) k._deliver(events);";

const char* const kDeliverProgressBody =
    "const k = window.__KESTRUNE__; if (k) k._progress(channel, payload);";

}  // namespace kestrune::shell::gtk
