#pragma once
// A command's arguments, read from the page's payload by their camelCase keys.
// Reads happen in the order of the command's parameters; the first one that
// fails is remembered and every later read yields a default, so a body builds
// its request in one expression and checks `failure()` once afterwards.
//
// Failure texts are the shell's:
//   invalid args `{key}` for command `{command}`: {reason}
// with the reason "command {command} missing required key {key}", "command
// {command} expected a value for key {key} but the IPC call used a bytes
// payload", or the JSON reader's description of the mismatch. For keys that
// carry secrets the description names the kind of the value, never the value.
//
// Optional arguments may be absent or null. Keys nobody reads are ignored; a
// payload that is not an object has no keys. A command reads every key it
// takes, whatever the values, so a log of one call's reads names them all: the
// contract test holds that list to ui/ipc/contract.json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands {

using Text = std::string;
using TextList = std::vector<std::string>;

// Told of every key a command reads, before its value is looked at, and
// whether the command needs it (the "need", "object", "any" and "record"
// reads) or takes it as optional. Only tests keep one.
class ReadLog {
public:
    virtual void read(std::string_view command, std::string_view key, bool required) = 0;

protected:
    ~ReadLog() = default;
};

class Args {
public:
    Args(std::string_view command, const nlohmann::json& payload, ReadLog* log = nullptr)
        : command_(command), payload_(payload), log_(log) {}

    // T is one of Text, bool, std::uint16_t, std::uint32_t, std::uint64_t,
    // std::int32_t, TextList.
    template <class T>
    T need(std::string_view key);
    template <class T>
    std::optional<T> maybe(std::string_view key);

    // A JSON object whose members may hold anything ("settings").
    nlohmann::json object(std::string_view key);
    // Any JSON value, null included; required.
    nlohmann::json any(std::string_view key);

    // A record of the protocol module (read_record): the lab's "params", the
    // grant's "paths".
    template <class R>
    R record(std::string_view key);
    template <class R>
    std::optional<R> maybe_record(std::string_view key);

    // The first failure, as the text the call is refused with.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    // The value under `key`; null for a missing key. Notes a bytes payload as
    // the failure. Returns null too once a failure is noted.
    const nlohmann::json* find(std::string_view key, bool required, bool& usable);
    void fail(std::string_view key, std::string_view reason);
    void missing(std::string_view key);
    void mismatch(std::string_view key, const nlohmann::json& value, std::string reason);

    std::string_view command_;
    const nlohmann::json& payload_;
    ReadLog* log_;
    std::optional<std::string> failure_;
};

}  // namespace kestrune::commands
