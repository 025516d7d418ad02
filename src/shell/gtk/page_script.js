// Injected at document start into every page of the program's own scheme (top
// frame only); gtk_page_script.hpp describes what it defines. Built into the
// program as text.
(() => {
  'use strict';
  if (location.protocol !== 'kestrune-app:' || window.__KESTRUNE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kestrune;
  if (!channel) return;
  // Captured now, before any page script runs, so a page cannot swap them.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const isArray = Array.isArray;
  const logError = console.error.bind(console);
  const now = performance.now.bind(performance);
  const wake = new MessageChannel();
  // Event name -> (listener id -> handler), so an event looks at its own listeners only.
  const listeners = new Map();
  const eventOf = new Map();
  let nextListener = 1;
  // Download progress goes to the call that asked for it, by channel number.
  const progressChannels = new Map();
  let nextChannel = 1;

  // Events handed over and not yet given to their handlers, in order: runs of
  // one event's payloads. They go out in steps of STEP_EVENTS; once a task has
  // spent SLICE_MS on them, the rest waits for a task of its own, so the page
  // takes input meanwhile. What arrives later, a call's answer included,
  // waits for what came before it.
  const STEP_EVENTS = 1024;
  const SLICE_MS = 8;
  const runs = [];
  let firstRun = 0;
  let drained = null;
  let settleDrained = null;

  const errorValue = (error) => {
    const text = error && typeof error.message === 'string' ? error.message : String(error);
    try { return parse(text); } catch (_) { return text; }
  };

  const afterEvents = (then) => (value) => (drained ? drained.then(() => then(value)) : then(value));

  const call = (kind, name, args) => {
    let message;
    try {
      message = stringify({ kind, name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(message).then(
      afterEvents((text) => (typeof text === 'string' ? parse(text) : undefined)),
      afterEvents((error) => { throw errorValue(error); }));
  };
  const shell = (name, args) => call('shell', name, args);

  const runStep = () => {
    let budget = STEP_EVENTS;
    while (firstRun < runs.length && budget > 0) {
      const run = runs[firstRun];
      // Looked up per step: a name's last listener going takes its map away.
      const own = listeners.get(run.event);
      if (!own) run.next = run.payloads.length;
      const end = Math.min(run.payloads.length, run.next + budget);
      budget -= end - run.next;
      for (; run.next < end; run.next++) {
        const payload = run.payloads[run.next];
        // Live iteration: a listener removed by a handler is skipped; one
        // added waits for its answer, so never while events wait.
        for (const handler of own.values()) {
          try {
            handler(payload);
          } catch (error) {
            logError('[kestrune] event handler failed:', error);
          }
        }
      }
      if (run.next === run.payloads.length) runs[firstRun++] = undefined;
    }
  };

  const runSlice = () => {
    const start = now();
    do runStep(); while (firstRun < runs.length && now() - start < SLICE_MS);
    if (firstRun < runs.length) {
      wake.port2.postMessage(null);
      return;
    }
    runs.length = 0;
    firstRun = 0;
    const settle = settleDrained;
    drained = settleDrained = null;
    if (settle) settle();
  };
  wake.port1.onmessage = () => {
    if (firstRun < runs.length) runSlice();
  };

  // One call: the JSON text of [event, [payload, ...], event, [payload, ...], ...],
  // runs of payloads in the order they were emitted. Settles when the page has
  // handed them all out, so the next call comes after.
  const deliver = (batchText) => {
    let batch;
    try { batch = parse(batchText); } catch (_) { return undefined; }
    if (!isArray(batch)) return undefined;
    for (let i = 0; i + 1 < batch.length; i += 2) {
      const payloads = batch[i + 1];
      if (isArray(payloads) && payloads.length > 0) runs.push({ event: batch[i], payloads, next: 0 });
    }
    if (!drained) {
      runSlice();
      if (firstRun < runs.length) drained = new Promise((resolve) => { settleDrained = resolve; });
    }
    return drained || undefined;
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
      logError('[kestrune] progress handler failed:', error);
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
