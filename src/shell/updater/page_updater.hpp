#pragma once
// The pages' update operations and the process restart on top of the updater,
// for any shell backend. Per page session it keeps the update a check found
// (for the download) and the verified package a download fetched (for the
// install). Network and install work runs on the given worker, never on the
// caller's thread. Download progress goes to the calling page as
//   {"event":"Started","contentLength":n}   (the length only when announced)
//   {"event":"Progress","chunkLength":n}
//   {"event":"Finished"}
// and a check answers null or {"version":v,"body":notes} (body only with notes).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "shell/updater/process.hpp"
#include "shell/updater/updater.hpp"

namespace kestrune::shell::updater {

// Hands a blocking job to a worker thread.
using Worker = std::function<void(std::function<void()>)>;

// An update replaces the whole install directory, so it goes only into a
// directory that is the program's own: named after the program ("kestrune",
// "kestrune-0.5.15", …), not the user's home, not inside the system's trees
// (/usr, /bin, /lib, /etc, /var, …), and writable together with its parent (the
// swap renames it there). Anything else is refused with a text saying why.
Result<void> check_install_dir(const std::filesystem::path& dir, std::string_view program_name,
                               const std::filesystem::path& home);

struct PageUpdaterSetup {
    UpdaterConfig config;
    Result<RelaunchCommand> relaunch = unexpected(std::string("the program's own file is not known"));
    std::string program_name;
    std::filesystem::path install_dir;  // empty: the directory of the relaunch command's program
    Worker worker;
};

class PageUpdater final : public UpdaterService {
public:
    explicit PageUpdater(PageUpdaterSetup setup);

    void run(std::string_view operation, const std::string& session, Progress progress, Reply reply) override;
    void end_session(const std::string& session) override;
    // Refused while an update is being installed.
    Result<void> restart(const std::function<void()>& release) override;

    // Stops every running download; at exit, before the worker pool is joined.
    void cancel_all();

private:
    struct Session {
        std::optional<UpdateInfo> checked;
        std::shared_ptr<DownloadedPackage> package;  // verified
        std::shared_ptr<CancelToken> cancel;         // while a step runs
        bool busy = false;
    };
    enum class Step { Check, Download, Install, DownloadAndInstall };

    void check(const std::string& session, Reply reply);
    void download(const std::string& session, UpdateInfo update, std::shared_ptr<CancelToken> cancel,
                  Progress progress, bool then_install, Reply reply);
    void install(const std::string& session, std::shared_ptr<DownloadedPackage> package, Reply reply);
    Result<DownloadedPackage> fetch_verified(const UpdateInfo& update, const CancelToken& cancel, Progress progress);
    Result<void> install_here(const DownloadedPackage& package);
    // Under the lock: the session's record, when its page is still there.
    Session* live(const std::string& session);
    void finish(const std::string& session, const std::function<void(Session&)>& keep);

    Updater updater_;
    std::optional<RelaunchCommand> relaunch_;
    std::string relaunch_error_;
    std::string program_name_;
    std::filesystem::path install_dir_;
    Worker worker_;

    std::mutex mutex_;
    std::map<std::string, Session, std::less<>> sessions_;
    int installing_ = 0;
};

}  // namespace kestrune::shell::updater
