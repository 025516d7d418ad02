#pragma once
// The script injected at document start into every page of the program's own
// scheme (top frame only). It defines, read-only, `window.__KESTRUNE__`:
//
//   invoke(cmd, args = {})      -> Promise: the command's JSON result; rejects
//                                  with the command's error value (a {code,
//                                  message} record, or a text for a shell failure)
//   listen(event, handler)      -> Promise<id>; handler(payload), the parsed JSON
//   unlisten(id)                -> Promise<void>
//   version()                   -> Promise<string>
//   window.close() / window.isFullscreen() / window.setFullscreen(on)
//                                  act on the calling window only
//   openUrl(url)                -> Promise<void>; https URLs only
//   updater.check()             -> Promise<{version, body?} | null>
//   updater.download(onProgress) / updater.downloadAndInstall(onProgress)
//                               -> Promise<void>; onProgress({event: 'Started',
//                                  contentLength?} | {event: 'Progress',
//                                  chunkLength} | {event: 'Finished'})
//   updater.install()           -> Promise<void>; the last download
//   restart()                   -> Promise<void>; settles only when it fails
//
// Calls travel as one JSON text {kind: "command"|"shell", name, args} to the
// script message handler `kestrune`, which answers with the result's JSON text
// or rejects with an error whose message is the error's JSON text.
// `_deliver(batchText)` is how the native side hands over events (the JSON
// text of [event, [payload, ...], event, [payload, ...], ...]: runs of one
// event's payloads, in the order they were emitted),
// `_progress(channel, payloadText)` a download's progress to the call that
// opened the channel (its `channel` argument); pages call neither. Events that
// keep the page busy past a few milliseconds reach the handlers in slices, a
// task apart; a call's answer settles only after every event handed over
// before it.
#include <string>

#include <webkit2/webkit2.h>

namespace kestrune::shell::gtk {

// Calls a function body of the page with named arguments (an a{sv}
// dictionary, usually floating); nothing from the arguments ever becomes
// script text. Takes the arguments over: none of them outlives the call.
// `done`, when given, is called once the page has run it (or could not).
void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments,
                        GAsyncReadyCallback done = nullptr, gpointer data = nullptr);

// page_script.js
const std::string& page_script();
// Injected as well, at document start, while pages are drawn without
// compositing: marks the root element `data-y-blur="off"`, because the engine
// then draws no backdrop blur and the page's glass would be see-through.
extern const char* const kNoBlurScript;
// Body of the function the native side calls with the argument `events` (the
// JSON text of runs of payloads, as `_deliver` takes it); it settles once the
// page has handed them all out.
extern const char* const kDeliverEventBody;
// Body of the function called with `channel` (a number) and `payload` (JSON text).
extern const char* const kDeliverProgressBody;

}  // namespace kestrune::shell::gtk
