#pragma once
// One native window per machine, showing the desktop page for it. A window's
// label comes from the machine's service id; the record below says which
// machine each label belongs to, so two machines whose ids fold to the same
// label still get a window each.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "socket/call.hpp"
#include "support/guarded.hpp"

namespace kestrune {

// The machine windows that exist or are being built: label → service id.
// Registered by the set-up step.
struct MachineWindows {
    Guarded<std::map<std::string, std::string, std::less<>>> owners;
};

// "machine-" and the first 96 characters of `service_id` (UTF-8), each
// character other than an ASCII letter, digit or '-' replaced by one '_'.
std::string machine_window_label(std::string_view service_id);

// Every byte but ASCII letters, digits and - . _ ~ as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// "desktop.html?service=…&name=…&desktop=1|0", both texts percent-encoded.
std::string machine_page_url(std::string_view service_id, std::string_view name, bool desktop);

// The label of `service_id`'s window, recorded for it. When its plain label
// belongs to another machine, the label takes a short hash of the whole id
// ("machine-…-89abcdef", still at most 104 characters). Empty when no free
// label was found.
std::string claim_machine_label(MachineWindows& windows, std::string_view service_id);

// Shows the machine's window when it exists, else builds it (1280 × 800, at
// least 640 × 400, titled with the name or "Machine"). Resolves with null, or
// fails with window_failed. The command lets only the main window call it.
CallResult open_machine_window(shell::App& app, std::string_view service_id, std::string_view name, bool desktop);

// Carried by every machine window. When it is destroyed: forgets its label,
// closes the consoles it opened, then re-derives the activation policy.
void on_machine_window_event(shell::App& app, std::string_view label, shell::WindowEvent& event);

}  // namespace kestrune
