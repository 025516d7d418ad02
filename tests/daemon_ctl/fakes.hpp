#pragma once
// Test pieces for the tool runs: a temporary directory, scoped environment
// variables, fake tools written as small shell scripts that record their
// arguments and answer as told, and a way to run a command body to its end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "daemon_ctl/setup.hpp"

namespace kestrune::daemon_ctl::fakes {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "daemonctl-XXXXXX").string();
        path_ = fs::path(::mkdtemp(pattern.data()));
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets or unsets variables for one test and restores them afterwards.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                      fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Single-quoted for the fake scripts, whatever the text holds.
inline std::string sq(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One way a fake tool answers: when its first argument equals `first_arg` (or
// always, when that is empty) it runs `before`, prints `out` and `err`, and
// exits with `exit_code`, or ends itself with SIGTERM when `killed`.
struct Answer {
    std::string first_arg;
    std::string out;
    std::string err;
    int exit_code = 0;
    bool killed = false;
    std::string before;  // shell text run first; $FAKE_DIR is the tool's directory
};

// A fake tool at dir/name. The script uses absolute paths for the few
// utilities it needs, so PATH may hold only the fakes' directory.
class FakeTool {
public:
    FakeTool(fs::path dir, std::string name, std::vector<Answer> answers = {Answer{}})
        : dir_(std::move(dir)), name_(std::move(name)) {
        fs::create_directories(dir_);
        std::string script = "#!/bin/sh\nFAKE_DIR=" + sq(dir_.string()) + "\n";
        script += "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> " + sq(log_path().string()) + "\n";
        script += "printf '\\036' >> " + sq(log_path().string()) + "\n";
        script += "case \"$1\" in\n";
        bool has_default = false;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const Answer& a = answers[i];
            fs::path out = dir_ / (name_ + "." + std::to_string(i) + ".out");
            fs::path err = dir_ / (name_ + "." + std::to_string(i) + ".err");
            write_file(out, a.out);
            write_file(err, a.err);
            has_default = has_default || a.first_arg.empty();
            script += "  " + (a.first_arg.empty() ? std::string("*") : sq(a.first_arg)) + ")\n";
            if (!a.before.empty()) script += "    " + a.before + "\n";
            script += "    /bin/cat " + sq(out.string()) + "; /bin/cat " + sq(err.string()) + " >&2\n";
            script += a.killed ? "    kill -TERM $$\n" : "    exit " + std::to_string(a.exit_code) + "\n";
            script += "    ;;\n";
        }
        if (!has_default) script += "  *) echo 'fake: unexpected call' >&2; exit 99;;\n";
        script += "esac\n";
        write_file(path(), script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    }

    fs::path path() const { return dir_ / name_; }
    fs::path log_path() const { return dir_ / (name_ + ".calls"); }

    // Every call so far, each as its argument list.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> result;
        std::vector<std::string> current;
        std::string arg;
        for (char c : read_file(log_path())) {
            if (c == '\037') {
                current.push_back(arg);
                arg.clear();
            } else if (c == '\036') {
                result.push_back(current);
                current.clear();
            } else {
                arg.push_back(c);
            }
        }
        return result;
    }

private:
    fs::path dir_;
    std::string name_;
};

// Runs a command body to its end on a private io_context on this thread.
// (Wrapped in optional: a spawned task's value must be default-constructible.)
template <class T>
asio::awaitable<std::optional<T>> spawn_result(asio::awaitable<T> body) {
    co_return co_await std::move(body);
}

template <class T>
T run_to_end(asio::awaitable<T> body) {
    asio::io_context io;
    auto done = asio::co_spawn(io, spawn_result(std::move(body)), asio::use_future);
    io.run();
    return std::move(*done.get());
}

// A pretend computer under a temporary root: HOME, a PATH holding only the
// fake tools, our executable's directory (companion programs go beside it) and
// the mesh helper's places.
class Machine {
public:
    explicit Machine(Platform platform = Platform::Linux) {
        env.set("HOME", home().string());
        env.set("PATH", bin().string());
        env.unset("CARGO_HOME");
        env.unset("USERPROFILE");
        fs::create_directories(home());
        fs::create_directories(bin());
        fs::create_directories(app());
        setup.platform = platform;
        setup.executable = app() / "kestrune";
        setup.control_socket = root.path() / "run" / "kestrune.sock";
        setup.mesh = {root.path() / "mesh" / "helper", root.path() / "mesh" / "helper.service",
                      root.path() / "mesh" / "mesh.sock"};
    }

    fs::path home() const { return root.path() / "home"; }
    fs::path bin() const { return root.path() / "bin"; }
    fs::path app() const { return root.path() / "app"; }

    TempDir root;
    ScopedEnv env;
    ControlSetup setup;
};

}  // namespace kestrune::daemon_ctl::fakes
