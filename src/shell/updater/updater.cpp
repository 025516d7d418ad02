/*
 * Asks the update feed for a newer version and fetches its package over HTTPS with libcurl. check
 * collects the manifest in a bounded buffer, and read_manifest turns it into an UpdateInfo;
 * download streams that record's URL into a file in a fresh private directory, owned by a
 * DownloadedPackage that deletes it on destruction. verify has to succeed before a package is
 * installed, an order download_and_install keeps. Both kinds of request start from the same
 * new_request setup, and the libcurl callbacks report back through state structs on the caller's
 * stack.
 */
#include "shell/updater/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "protocol/json_text.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/version.hpp"
#include "support/log.hpp"

namespace kestrune::shell::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxFieldLength = 64 * 1024;
constexpr long kConnectTimeoutSeconds = 30;
// Limits the whole manifest request. A package download gets no total limit, only the stall limit
// below, so a large package on a slow line can still finish.
constexpr long kManifestTimeoutSeconds = 60;
// A download slower than this for this long counts as stalled.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 60;

// Lets unique_ptr release the easy handle on every return path.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

bool starts_with_https(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() <= kHttps.size()) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
    return true;
}

// Every request: https only (redirects included), bounded in time, and trusting
// the system's certificates plus, in tests, the configured one.
Result<CurlHandle> new_request(const UpdaterConfig& config, const std::string& url, char* error_buffer) {
    // libcurl's global setup must be complete before a handle is made. Requests may start on
    // several threads, so call_once runs it once and makes the others wait.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlHandle curl(curl_easy_init());
    if (!curl) return unexpected(std::string("cannot start an HTTPS request"));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl copies string options, so this temporary may die at the end of the statement.
    curl_easy_setopt(c, CURLOPT_USERAGENT, ("kestrune/" + config.current_version).c_str());
    // The error buffer is the exception: libcurl keeps the pointer, so the caller's array must
    // outlive the handle. Callers therefore declare it before the handle.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    if (!config.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, config.ca_file.c_str());
    return curl;
}

// The buffer stays empty when libcurl has no detail to add, which works because callers zero it
// first; the generic text for the code then takes its place.
std::string curl_failure(CURLcode code, const char* error_buffer) {
    return error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// Gives 0 when no response arrived.
long response_code(CURL* c) {
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

struct BoundedBody {
    std::string text;
    bool too_large = false;
};

// The size is tested before appending, so the text never grows beyond kMaxManifestBytes. Returning
// less than `n` makes libcurl abort the transfer, and the flag tells check why.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<BoundedBody*>(user);
    size_t n = size * count;
    if (body->text.size() + n > kMaxManifestBytes) {
        body->too_large = true;
        return 0;
    }
    body->text.append(data, n);
    return n;
}

// A missing key and a JSON null both mean "no text"; another type or an overlong text is an error.
Result<std::optional<std::string>> optional_text(const nlohmann::json& manifest, const char* key) {
    auto it = manifest.find(key);
    if (it == manifest.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxFieldLength)
        return unexpected(fmt::format("the update feed's \"{}\" is not a text", key));
    return std::optional<std::string>(it->get<std::string>());
}

// Stricter than optional_text: a missing key, null or an empty text is an error as well.
Result<std::string> required_text(const nlohmann::json& object, const char* key, const char* what) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > kMaxFieldLength)
        return unexpected(fmt::format("the update feed gives no usable {}", what));
    return it->get<std::string>();
}

}  // namespace

Result<std::optional<UpdateInfo>> read_manifest(std::string_view text, const UpdaterConfig& config) {
    auto parsed = protocol::parse_json_text(text);
    if (!parsed || !parsed->is_object())
        return unexpected(std::string("the update feed's answer is not a JSON object"));
    const auto& manifest = *parsed;

    auto version = required_text(manifest, "version", "version");
    if (!version) return unexpected(version.error());
    auto newer = compare_versions(*version, config.current_version);
    if (!newer) return unexpected(fmt::format("the update feed's version: {}", newer.error()));
    if (*newer <= 0) return std::optional<UpdateInfo>();

    UpdateInfo info;
    info.version = *version;
    auto notes = optional_text(manifest, "notes");
    if (!notes) return unexpected(notes.error());
    info.notes = *notes;
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return unexpected(pub_date.error());
    info.pub_date = *pub_date;

    // The feed's key for this system, for example "linux" and "x86_64" joined to "linux-x86_64".
    const std::string platform = config.target + "-" + config.arch;
    auto platforms = manifest.find("platforms");
    // `contains` has to come before the subscript: on a const JSON object, operator[] with a
    // missing key is undefined behaviour.
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
        !(*platforms)[platform].is_object())
        return unexpected(fmt::format("the update feed offers no package for {}", platform));
    const auto& entry = (*platforms)[platform];
    auto url = required_text(entry, "url", "package address");
    if (!url) return unexpected(url.error());
    if (!starts_with_https(*url)) return unexpected(std::string("the update feed's package address is not https"));
    auto signature = required_text(entry, "signature", "package signature");
    if (!signature) return unexpected(signature.error());
    info.url = std::move(*url);
    info.signature = std::move(*signature);
    return std::optional<UpdateInfo>(std::move(info));
}

namespace {

// What the two download callbacks share during one transfer. The pointers are borrowed from
// download's frame, and the flags keep the reason for an abort that libcurl reports only as a
// general error.
struct DownloadState {
    int fd = -1;
    std::uint64_t limit = 0;
    const ProgressFn* progress = nullptr;
    const CancelToken* cancel = nullptr;
    CURL* curl = nullptr;
    DownloadProgress seen;
    bool started = false;
    bool too_large = false;
    bool write_failed = false;
};

// Runs before the first chunk is counted, so the first report has received == 0; the flag makes
// later calls do nothing. libcurl gives -1 for an unknown length, which leaves `total` empty.
void report_start(DownloadState& s) {
    if (s.started) return;
    s.started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) s.seen.total = static_cast<std::uint64_t>(length);
    if (*s.progress) (*s.progress)(s.seen);
}

size_t write_package(char* data, size_t size, size_t count, void* user) {
    auto& s = *static_cast<DownloadState*>(user);
    size_t n = size * count;
    report_start(s);
    // Counts the bytes that really arrive, so the limit also holds when the server announces no
    // length.
    if (s.seen.received + n > s.limit) {
        s.too_large = true;
        return 0;
    }
    // write may take only part of a chunk: if it accepts 10000 of 16384 bytes, the next round
    // writes the remaining 6384 from offset 10000. An interrupted call is simply repeated.
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(s.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            s.write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    s.seen.received += n;
    if (*s.progress) (*s.progress)(s.seen);
    return n;
}

// A non-zero answer makes libcurl abort. It calls this function regularly even when no data
// arrives, so a cancel also takes effect while the server is silent.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<DownloadState*>(user)->cancel->cancelled() ? 1 : 0;
}

Result<fs::path> make_private_dir(const fs::path& parent_option) {
    std::error_code ec;
    fs::path parent = parent_option.empty() ? fs::temp_directory_path(ec) : parent_option;
    // `ec` can only be set by the temp directory lookup; a configured parent is used as given.
    if (ec) parent = "/tmp";
    std::string pattern = (parent / "kestrune-update-XXXXXX").string();
    // mkdtemp makes the directory 0700.
    if (!::mkdtemp(pattern.data()))
        return unexpected(fmt::format("cannot make a download directory: {}", std::strerror(errno)));
    // mkdtemp has replaced the X's in place, so `pattern` now holds the real directory name.
    return fs::path(pattern);
}

}  // namespace

// Chosen at compile time, so it names the processor the program was built for: a 32-bit x86 build
// says "i686" on a 64-bit machine too.
std::string host_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

// Only the first endpoint is used. Entries of the wrong type are skipped rather than reported, and
// their fields stay empty; configured() then turns that into an error when the updater is used.
UpdaterConfig config_from_settings(const nlohmann::json& updater_settings, std::string current_version) {
    UpdaterConfig config;
    config.current_version = std::move(current_version);
    if (!updater_settings.is_object()) return config;
    auto endpoints = updater_settings.find("endpoints");
    if (endpoints != updater_settings.end() && endpoints->is_array() && !endpoints->empty() &&
        endpoints->front().is_string())
        config.endpoint_template = endpoints->front().get<std::string>();
    auto pubkey = updater_settings.find("pubkey");
    if (pubkey != updater_settings.end() && pubkey->is_string()) config.pubkey_base64 = pubkey->get<std::string>();
    return config;
}

DownloadedPackage::DownloadedPackage(fs::path dir, fs::path file) : dir_(std::move(dir)), file_(std::move(file)) {}

DownloadedPackage::DownloadedPackage(DownloadedPackage&& other) noexcept
    : dir_(std::move(other.dir_)), file_(std::move(other.file_)) {
    // The source must end up with an empty `dir_`, because its destructor would otherwise delete
    // the directory that now belongs to the new object.
    other.dir_.clear();
    other.file_.clear();
}

DownloadedPackage::~DownloadedPackage() {
    if (dir_.empty()) return;
    // The error_code form reports file system errors without throwing, as a destructor must not
    // let an exception out.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    if (ec) log::warn(log::kShell, "could not remove a downloaded update", {{"error", ec.message()}});
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::string Updater::endpoint() const {
    std::string url = config_.endpoint_template;
    // Each search resumes behind the inserted word, so replaced text is not scanned again and the
    // loop ends even if a word contained its own key.
    auto replace_all = [&url](std::string_view key, const std::string& word) {
        for (auto at = url.find(key); at != std::string::npos; at = url.find(key, at + word.size()))
            url.replace(at, key.size(), word);
    };
    replace_all("{{target}}", config_.target);
    replace_all("{{arch}}", config_.arch);
    return url;
}

// The page tells an unconfigured build from a failing one by the words these
// texts begin with, "the updater is not configured", and by nothing else.
Result<void> Updater::configured() const {
    if (config_.endpoint_template.empty())
        return unexpected(std::string("the updater is not configured: no endpoint is set"));
    if (config_.pubkey_base64.empty())
        return unexpected(std::string("the updater is not configured: the public key is missing"));
    if (!starts_with_https(config_.endpoint_template))
        return unexpected(std::string("the updater is not configured: the endpoint is not https"));
    return {};
}

Result<std::optional<UpdateInfo>> Updater::check() const {
    if (auto ok = configured(); !ok) return unexpected(ok.error());
    char error_buffer[CURL_ERROR_SIZE] = {};
    auto curl = new_request(config_, endpoint(), error_buffer);
    if (!curl) return unexpected(curl.error());
    BoundedBody body;
    curl_easy_setopt(curl->get(), CURLOPT_TIMEOUT, kManifestTimeoutSeconds);
    curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(curl->get());
    // Must come before the test of `code`: the abort by collect_body also shows up there, and
    // would read as an unreachable feed.
    if (body.too_large) return unexpected(std::string("the update feed's answer is too large"));
    if (code != CURLE_OK)
        return unexpected(fmt::format("could not reach the update feed: {}", curl_failure(code, error_buffer)));
    long status = response_code(curl->get());
    if (status == 204) return std::optional<UpdateInfo>();  // the feed's way of saying "nothing newer"
    if (status != 200) return unexpected(fmt::format("the update feed answered HTTP {}", status));
    return read_manifest(body.text, config_);
}

Result<DownloadedPackage> Updater::download(const UpdateInfo& update, const ProgressFn& progress,
                                            const CancelToken& cancel) const {
    if (auto ok = configured(); !ok) return unexpected(ok.error());
    if (!starts_with_https(update.url)) return unexpected(std::string("the update's package address is not https"));
    auto dir = make_private_dir(config_.temp_parent);
    if (!dir) return unexpected(dir.error());
    // From here on the directory goes away with `package` unless it is handed out.
    DownloadedPackage package(*dir, *dir / "package.tar.gz");

    // O_EXCL insists on creating the file anew, and O_CLOEXEC keeps the descriptor out of programs
    // this process starts.
    int fd = ::open(package.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return unexpected(fmt::format("cannot write the download: {}", std::strerror(errno)));
    char error_buffer[CURL_ERROR_SIZE] = {};
    auto curl = new_request(config_, update.url, error_buffer);
    // The descriptor is a plain int without an owner, so this early return has to close it; the
    // directory goes with `package`.
    if (!curl) {
        ::close(fd);
        return unexpected(curl.error());
    }
    DownloadState state{.fd = fd, .limit = config_.max_package_bytes, .progress = &progress, .cancel = &cancel,
                        .curl = curl->get()};
    CURL* c = curl->get();
    // Makes a status of 400 or above fail the transfer, so that an error page is not stored as the
    // package.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Refuses an announced length above the limit at once; write_package enforces the same limit
    // on the bytes received.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config_.max_package_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_package);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    // libcurl calls check_cancel only when its progress switch is on, which means NOPROGRESS set
    // to 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_cancel);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    CURLcode code = curl_easy_perform(c);
    // Closed before the checks, so none of the returns below leaks it, and an error that surfaces
    // only at close still counts as a failed write.
    int close_result = ::close(fd);

    // The specific causes are tested before `code`, since each of them also makes libcurl report
    // an error. A cancel that arrives after the last byte still discards the package.
    if (cancel.cancelled()) return unexpected(std::string("the download was cancelled"));
    if (state.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return unexpected(std::string("the update package is larger than allowed"));
    if (state.write_failed || close_result != 0)
        return unexpected(std::string("cannot write the download to disk"));
    if (code != CURLE_OK)
        return unexpected(fmt::format("the download failed: {}", curl_failure(code, error_buffer)));
    // FAILONERROR lets other success codes through, such as 206 for partial content; only a full
    // 200 answer counts.
    if (response_code(c) != 200)
        return unexpected(fmt::format("the download failed: HTTP {}", response_code(c)));
    report_start(state);  // an empty body never reached the write callback
    // The class cannot be copied, so this moves: the local object is left without a directory and
    // its destructor deletes nothing.
    return package;
}

// The signature comes from the feed but the key from the configuration, so the feed cannot name
// the key it is checked against.
Result<void> Updater::verify(const DownloadedPackage& package, const UpdateInfo& update) const {
    return verify_minisign(package.path(), update.signature, config_.pubkey_base64);
}

Result<void> Updater::download_and_install(const UpdateInfo& update, const fs::path& install_dir,
                                           const ProgressFn& progress, const CancelToken& cancel) const {
    auto package = download(update, progress, cancel);
    if (!package) return unexpected(package.error());
    if (auto verified = verify(*package, update); !verified) {
        log::warn(log::kShell, "refused an update package", {{"error", verified.error()}});
        return verified;
    }
    // `package` has to live until the install returns, because its destructor removes the file
    // being installed.
    return install_package(package->path(), install_dir);
}

}  // namespace kestrune::shell::updater
