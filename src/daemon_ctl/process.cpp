/*
 * Starts one program, collects its two output streams and returns how it ended. run_process
 * creates a pipe per stream, spawns the child, polls both read ends until they close or time runs
 * out, and then has reap collect the exit status. One deadline, set just after the start, covers
 * both the reading and the wait for the exit. The pipe ends are held by Fd, so an early return
 * closes them.
 */
#include "daemon_ctl/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/utf8.hpp"

extern char** environ;

namespace kestrune::daemon_ctl {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice; close() may be repeated. The read loop also uses a negative fd to mark a
// finished stream.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Pipe ends are close-on-exec so that a child started by another thread at the
// same moment cannot hold them open and delay our end of file.
bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
#endif
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return true;
}

void append_capped(std::string& into, const char* data, std::size_t n) {
    if (into.size() >= kOutputCap) return;
    // The check above keeps the subtraction from wrapping. With 1048000 bytes held, a chunk of
    // 16384 adds just 576 to reach the cap of 1048576.
    into.append(data, std::min(n, kOutputCap - into.size()));
}

std::optional<int> decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

// Waits for the child; with a deadline, kills it once the deadline passes.
int reap(pid_t pid, std::optional<Clock::time_point> deadline, bool& timed_out) {
    int status = 0;
    if (!deadline) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    // Asks without blocking about every 10 ms. The child is checked before the clock, so one that
    // has already exited is not reported as timed out.
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return status;
        if (Clock::now() >= *deadline) {
            timed_out = true;
            ::kill(pid, SIGKILL);
            // A killed child still has to be waited for, or it would stay behind as a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        ::poll(nullptr, 0, 10);  // the child closed its output but has not exited yet
    }
}

}  // namespace

Expected<ProcessExit, std::string> run_process(const std::string& program, const std::vector<std::string>& args,
                                               std::optional<std::chrono::milliseconds> time_limit) {
    Fd out_read, out_write, err_read, err_write;
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return unexpected(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves the copies at 1 and 2 open across exec, while the original pipe ends are
    // close-on-exec and vanish in the child.
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);

    // The child starts with default signal handling and nothing blocked, whatever
    // this process set up for itself (an ignored SIGPIPE, for one).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    // Two extra slots: the program's name in front and the null pointer that ends the list. The
    // entries point into the caller's strings and are not copies.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) return unexpected(std::strerror(rc));
    // Our copies of the write ends must go, or the reads below would never see end of file and the
    // loop would not finish by itself.
    out_write.close();
    err_write.close();

    std::optional<Clock::time_point> deadline;
    if (time_limit) deadline = Clock::now() + *time_limit;

    ProcessExit result;
    char buf[16384];
    while (out_read.fd >= 0 || err_read.fd >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        Fd* owners[2];
        for (Fd* f : {&out_read, &err_read}) {
            if (f->fd < 0) continue;
            fds[n] = {f->fd, POLLIN, 0};
            owners[n++] = f;
        }
        // -1 waits without limit. With a limit of 5000 ms and 1200 ms gone, poll gets 3800; past
        // the deadline it gets 0 and returns at once.
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        int ready = ::poll(fds, n, wait_ms);
        if (ready < 0) {
            // Going round again recomputes the remaining time, so interruptions do not extend the
            // limit.
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {  // time limit reached with output still open
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // Hang-up is reported even though only POLLIN was requested. Reading is still right
            // then: it yields what is left in the pipe and afterwards 0.
            if (fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // End of file or a read error retires this stream; the other one keeps being
                // polled.
                owners[i]->close();
                continue;
            }
            append_capped(owners[i] == &out_read ? result.out : result.err, buf, static_cast<std::size_t>(got));
        }
    }
    out_read.close();
    err_read.close();

    bool killed_late = false;
    // After a kill the wait needs no limit. Otherwise the same deadline goes on: output closed at
    // 4000 of 5000 ms leaves the child 1000 ms to exit.
    int status = reap(pid, result.timed_out ? std::nullopt : deadline, killed_late);
    result.timed_out = result.timed_out || killed_late;
    result.exit_code = decode_status(status);
    return result;
}

std::string trimmed_text(std::string_view bytes) {
    std::string text = lossy_utf8(bytes);
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    // For "  1.2\n", first is 2 and last is 4, so three characters remain.
    return text.substr(first, last - first + 1);
}

}  // namespace kestrune::daemon_ctl
