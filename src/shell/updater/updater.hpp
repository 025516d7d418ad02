#pragma once
// The application's own updates: ask the update feed over HTTPS whether a
// newer version exists, download its package into a private directory,
// check its minisign signature against the built-in key and only then
// install it. Calls block; run them off the main thread. One Updater may be
// used from several threads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/updater/install.hpp"
#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

// The processor word of the feed's platform names ("x86_64", "aarch64", ...).
std::string host_arch();

struct UpdaterConfig {
    std::string endpoint_template;  // https URL with {{target}} and {{arch}}
    std::string pubkey_base64;      // base64 of the two-line minisign public-key file
    std::string current_version;
    std::string target = "linux";
    std::string arch = host_arch();
    std::string ca_file;                  // extra trust for a test server; empty = the system's store
    std::filesystem::path temp_parent;    // where private download directories go; empty = the temp dir
    std::uint64_t max_package_bytes = 512ull << 20;
};

// The updater's entry of the plug-in settings: {"endpoints": [url], "pubkey": text}.
UpdaterConfig config_from_settings(const nlohmann::json& updater_settings, std::string current_version);

struct UpdateInfo {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // the package for this platform
    std::string signature;  // base64 of its minisign signature file
};

// Reads the update feed's answer: nothing when its version is not newer than
// the running one, an error when it is not a usable feed for this platform.
Result<std::optional<UpdateInfo>> read_manifest(std::string_view text, const UpdaterConfig& config);

struct DownloadProgress {
    std::optional<std::uint64_t> total;  // the announced length, when the server gives one
    std::uint64_t received = 0;
};
// Called on the downloading thread: once with received == 0 when the transfer
// starts, then after every chunk (the difference to the last call is the chunk).
using ProgressFn = std::function<void(const DownloadProgress&)>;

// Set from any thread to stop a download; it then fails with "cancelled".
class CancelToken {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// A downloaded package in its private (0700) directory, removed with it.
class DownloadedPackage {
public:
    DownloadedPackage(std::filesystem::path dir, std::filesystem::path file);
    DownloadedPackage(DownloadedPackage&& other) noexcept;
    DownloadedPackage& operator=(DownloadedPackage&&) = delete;
    ~DownloadedPackage();

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
};

class Updater {
public:
    explicit Updater(UpdaterConfig config);

    // The endpoint with this system's words in place of {{target}} and {{arch}}.
    std::string endpoint() const;

    // Nothing when the feed offers no newer version than the current one.
    Result<std::optional<UpdateInfo>> check() const;
    Result<DownloadedPackage> download(const UpdateInfo& update, const ProgressFn& progress,
                                       const CancelToken& cancel) const;
    Result<void> verify(const DownloadedPackage& package, const UpdateInfo& update) const;
    // Download, verify, then install into `install_dir`; the package is gone afterwards either way.
    Result<void> download_and_install(const UpdateInfo& update, const std::filesystem::path& install_dir,
                                      const ProgressFn& progress, const CancelToken& cancel) const;

private:
    Result<void> configured() const;

    UpdaterConfig config_;
};

}  // namespace kestrune::shell::updater
