/*
 * Runs a page's update steps (check, download, install) on a worker and answers each through its
 * Reply. State is kept per session under one mutex: a check stores the update it found, a download
 * needs that and stores a verified package, and an install consumes the package. run() admits one
 * step at a time per session, and finish() stores the result and frees the session before the
 * reply goes out. A separate count of running installs spans all sessions and also holds back
 * restart().
 */
#include "shell/updater/page_updater.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/permissions.hpp"
#include "shell/updater/install.hpp"
#include "support/log.hpp"

namespace kestrune::shell::updater {
namespace fs = std::filesystem;
namespace {

// Trees the system's package manager owns; an update never replaces anything there.
constexpr std::string_view kSystemTrees[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                                             "/etc", "/var", "/boot", "/dev", "/proc", "/sys", "/run", "/snap"};

std::string json_text(std::string_view text) { return Json(std::string(text)).dump(); }

// "/a/b/" and "/a/./b" both become "/a/b".
fs::path tidy(const fs::path& path) {
    // lexically_normal keeps a trailing slash as an empty filename, which would make named_after
    // compare against nothing; going to the parent path drops it. The root is left as it is.
    auto out = path.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
    return out;
}

// Compares whole components rather than characters: "/usr/share/x" is inside "/usr", but
// "/usrlocal" is not. The tree itself counts as inside.
bool inside(const fs::path& path, std::string_view tree) {
    auto p = path.begin();
    for (const auto& part : fs::path(tree)) {
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

// A prefix match that ignores case, so a version suffix is accepted: for the program "app",
// "App-2.1" matches and "my-app" does not. An empty program name matches nothing.
bool named_after(const fs::path& dir, std::string_view program) {
    auto name = dir.filename().string();
    if (program.empty() || name.size() < program.size()) return false;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(program[i])))
            return false;
    }
    return true;
}

// Turns the updater's byte counts into the page's Started / Progress / Finished.
class ProgressRelay {
public:
    explicit ProgressRelay(UpdaterService::Progress sink) : sink_(std::move(sink)) {}

    // Counts arrive as running totals and leave as differences: totals of 100, 100 and 250 send
    // Started, then chunks of 100 and 150. A repeated total sends nothing.
    void operator()(const DownloadProgress& progress) {
        if (!started_) {
            started_ = true;
            Json started = {{"event", "Started"}};
            if (progress.total) started["contentLength"] = *progress.total;
            send(started);
        }
        if (progress.received > reported_) {
            send({{"event", "Progress"}, {"chunkLength", progress.received - reported_}});
            reported_ = progress.received;
        }
    }
    void finished() { send({{"event", "Finished"}}); }

private:
    void send(const Json& event) {
        if (sink_) sink_(event.dump());
    }

    UpdaterService::Progress sink_;
    bool started_ = false;
    std::uint64_t reported_ = 0;
};

std::optional<std::string_view> step_name(std::string_view operation) {
    for (auto name : {op::kUpdaterCheck, op::kUpdaterDownload, op::kUpdaterInstall, op::kUpdaterDownloadAndInstall}) {
        if (operation == name) return name;
    }
    return std::nullopt;
}

}  // namespace

Result<void> check_install_dir(const fs::path& dir, std::string_view program_name, const fs::path& home) {
    if (dir.empty() || !dir.is_absolute())
        return unexpected(std::string("cannot install the update: the program's own directory is not known"));
    const auto target = tidy(dir);
    bool system_tree = false;
    for (auto tree : kSystemTrees) system_tree = system_tree || inside(target, tree);
    // The home directory is refused only when it is the target itself; a directory below it can
    // pass. The name test comes on top, so a directory holding other things, such as "/opt", does
    // not pass unless its name begins with the program's.
    const bool shared = target == target.root_path() || system_tree || (!home.empty() && target == tidy(home)) ||
                        !named_after(target, program_name);
    if (shared) {
        return unexpected(fmt::format(
            "cannot install the update: {} is not {}'s own directory; updates install only where {} runs from a "
            "directory of its own",
            target.string(), program_name, program_name));
    }
    // The parent must be writable too, because the staging directory is created there and the swap
    // renames entries in it.
    if (::access(target.c_str(), W_OK) != 0 || ::access(target.parent_path().c_str(), W_OK) != 0)
        return unexpected(fmt::format("cannot install the update: {} is not writable", target.string()));
    return {};
}

PageUpdater::PageUpdater(PageUpdaterSetup setup)
    : updater_(std::move(setup.config)),
      program_name_(std::move(setup.program_name)),
      install_dir_(std::move(setup.install_dir)),
      worker_(std::move(setup.worker)) {
    // Without a relaunch command the updater still works; only restart() fails, with the error
    // kept here. An install directory given in the setup wins over the executable's own.
    if (setup.relaunch) {
        relaunch_ = std::move(*setup.relaunch);
        if (install_dir_.empty()) install_dir_ = fs::path(relaunch_->executable).parent_path();
    } else {
        relaunch_error_ = setup.relaunch.error();
    }
}

// Call with mutex_ held, and use the pointer only while it is held, since end_session may erase
// the entry. Null means the session has ended, and unlike sessions_[...] this does not bring it
// back.
PageUpdater::Session* PageUpdater::live(const std::string& session) {
    auto it = sessions_.find(session);
    return it == sessions_.end() ? nullptr : &it->second;
}

void PageUpdater::run(std::string_view operation, const std::string& session, Progress progress, Reply reply) {
    auto name = step_name(operation);
    if (!name) return reply.reject(json_text(fmt::format("{} is not an update operation", log::truncated(operation))));

    std::unique_lock lock(mutex_);
    // Creates the session on first use, even if the step is refused just below.
    Session& s = sessions_[session];
    if (s.busy) return reply.reject(json_text("another update step is still running"));

    std::function<void()> job;
    if (*name == op::kUpdaterCheck) {
        job = [this, session, reply] { check(session, reply); };
    } else if (*name == op::kUpdaterInstall) {
        if (!s.package) return reply.reject(json_text("no update has been downloaded"));
        // The package leaves the session here, so after a failed install the page has to download
        // again.
        job = [this, session, package = std::move(s.package), reply]() mutable {
            install(session, std::move(package), reply);
        };
    } else {
        if (!s.checked) return reply.reject(json_text("no update has been found: check for updates first"));
        s.package.reset();  // a new download replaces an older one
        // Shared by the session and the job: end_session can cancel through it, and the job's copy
        // stays valid after the session is erased.
        s.cancel = std::make_shared<CancelToken>();
        job = [this, session, update = *s.checked, cancel = s.cancel, progress = std::move(progress),
               then_install = *name == op::kUpdaterDownloadAndInstall,
               reply]() mutable { download(session, std::move(update), cancel, std::move(progress), then_install, reply); };
    }
    // Set only after every refusal above, so a refused step does not leave the session busy.
    s.busy = true;
    // Released before the job is handed over, because the job locks mutex_ itself in finish().
    lock.unlock();
    worker_([this, session, reply, job = std::move(job)] {
        // Nothing a step throws may end the worker thread, and with it the program.
        try {
            job();
        } catch (const std::exception& e) {
            log::error(log::kShell, "an update step failed", {{"error", e.what()}});
            finish(session, [](Session&) {});
            reply.reject(json_text(fmt::format("the update step failed: {}", e.what())));
        }
    });
}

// Callers do this before replying, so a page that starts its next step on the answer is not told
// that one is still running. `keep` runs under the lock, and is skipped if the session ended
// meanwhile.
void PageUpdater::finish(const std::string& session, const std::function<void(Session&)>& keep) {
    std::lock_guard lock(mutex_);
    if (auto* s = live(session)) {
        s->busy = false;
        s->cancel.reset();
        keep(*s);
    }
}

void PageUpdater::check(const std::string& session, Reply reply) {
    auto found = updater_.check();
    finish(session, [&](Session& s) {
        // A failed check leaves the earlier answer and its package usable. A successful one that
        // finds no update clears both.
        if (!found) return;
        s.checked = *found;
        s.package.reset();  // downloaded for an older answer
    });
    if (!found) return reply.reject(json_text(found.error()));
    if (!*found) return reply.resolve("null");
    Json answer = {{"version", (*found)->version}};
    if ((*found)->notes) answer["body"] = *(*found)->notes;
    reply.resolve(answer.dump());
}

Result<DownloadedPackage> PageUpdater::fetch_verified(const UpdateInfo& update, const CancelToken& cancel,
                                                      Progress progress) {
    // Passed by reference below, so the counters stay in this one relay. Finished marks the end of
    // the transfer, not acceptance: verification follows and can still fail.
    ProgressRelay relay(std::move(progress));
    auto package = updater_.download(update, std::ref(relay), cancel);
    if (!package) return unexpected(package.error());
    relay.finished();
    // Checked before it is kept, so a package that fails is deleted at once.
    if (auto verified = updater_.verify(*package, update); !verified) {
        log::warn(log::kShell, "refused an update package", {{"error", verified.error()}});
        return unexpected(verified.error());
    }
    return package;
}

void PageUpdater::download(const std::string& session, UpdateInfo update, std::shared_ptr<CancelToken> cancel,
                           Progress progress, bool then_install, Reply reply) {
    // Refused before the transfer, which would otherwise be for nothing.
    auto place = check_install_dir(install_dir_, program_name_, std::getenv("HOME") ? std::getenv("HOME") : "");
    Result<void> done;
    std::shared_ptr<DownloadedPackage> kept;
    if (!place) {
        done = place;
    } else if (auto package = fetch_verified(update, *cancel, std::move(progress)); !package) {
        done = unexpected(package.error());
    } else if (then_install) {
        done = install_here(*package);
    } else {
        kept = std::make_shared<DownloadedPackage>(std::move(*package));
    }
    // Stores null after a failure or a direct install. If the session has ended, the callback does
    // not run and `kept` still holds the package.
    finish(session, [&](Session& s) { s.package = std::move(kept); });
    kept.reset();  // left only when the page went away meanwhile: its package goes before the answer
    if (!done) return reply.reject(json_text(done.error()));
    reply.resolve("null");
}

void PageUpdater::install(const std::string& session, std::shared_ptr<DownloadedPackage> package, Reply reply) {
    auto done = install_here(*package);
    package.reset();  // installed or not, the package is not used again
    // After success the stored update is dropped, so another download needs a new check. After a
    // failure it stays, and the page can download again at once.
    finish(session, [&](Session& s) {
        if (done) s.checked.reset();
    });
    if (!done) return reply.reject(json_text(done.error()));
    reply.resolve("null");
}

Result<void> PageUpdater::install_here(const DownloadedPackage& package) {
    // Repeated although download() has checked already: a separate install step comes later, when
    // the directory may have changed.
    auto place = check_install_dir(install_dir_, program_name_, std::getenv("HOME") ? std::getenv("HOME") : "");
    if (!place) return place;
    {
        std::lock_guard lock(mutex_);
        // `busy` guards a single session only; this count keeps two sessions from replacing the
        // same directory at once.
        if (installing_ > 0) return unexpected(std::string("another update is being installed"));
        ++installing_;
    }
    // Lowered however the install ends, or a restart would be refused for good.
    struct Installing {
        PageUpdater& self;
        ~Installing() {
            std::lock_guard lock(self.mutex_);
            --self.installing_;
        }
    } installing{*this};
    // mutex_ is not held during the install, so other sessions can go on with their steps and be
    // ended meanwhile.
    auto installed = install_package(package.path(), install_dir_);
    if (installed) log::info(log::kShell, "installed an update", {{"directory", install_dir_.string()}});
    return installed;
}

void PageUpdater::end_session(const std::string& session) {
    std::shared_ptr<DownloadedPackage> dropped;  // removed after the lock is let go
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    // Cancelling only signals a running download. Its job goes on until it returns, and its
    // finish() then finds no session to update.
    if (it->second.cancel) it->second.cancel->cancel();
    dropped = std::move(it->second.package);
    sessions_.erase(it);
}

void PageUpdater::cancel_all() {
    std::lock_guard lock(mutex_);
    for (auto& [name, s] : sessions_) {
        // Only sessions in a download step hold a token, so checks and separate installs are not
        // interrupted. Entries stay in the map, and each job clears its own state.
        if (s.cancel) s.cancel->cancel();
    }
}

Result<void> PageUpdater::restart(const std::function<void()>& release) {
    if (!relaunch_) return unexpected(fmt::format("cannot restart: {}", relaunch_error_));
    {
        std::lock_guard lock(mutex_);
        // Re-running now would leave the install half done and its staging directory behind.
        if (installing_ > 0) return unexpected(std::string("cannot restart while an update is being installed"));
    }
    // Called with the lock already released, so `release` may use methods that take mutex_.
    return updater::restart(*relaunch_, release);
}

}  // namespace kestrune::shell::updater
