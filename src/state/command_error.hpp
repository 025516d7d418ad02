#pragma once
// The failure of every native command: a snake_case code that programs test and
// a sentence for the user.
#include <ostream>
#include <string>
#include <string_view>

namespace kestrune {

struct CommandError {
    std::string code;
    std::string message;

    static CommandError make(std::string_view code, std::string_view message) {
        return {std::string(code), std::string(message)};
    }
    // Takes over a message the caller already formatted.
    static CommandError with_message(std::string_view code, std::string message) {
        return {std::string(code), std::move(message)};
    }

    // "{message} ({code})", the form used in log lines.
    std::string text() const { return message + " (" + code + ")"; }

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const CommandError& e) { return out << e.text(); }

}  // namespace kestrune
