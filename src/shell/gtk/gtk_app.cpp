/*
 * Carries the application from its command line to its exit code. run_gtk() settles the automation
 * mode, the single-instance lock, the locale and the display, then builds a GtkApp and enters
 * run(). There one queue brings work from other threads to the main loop, where drain_queue() runs
 * tasks and delivers page events; start() is itself such a task. Ending sets exiting_ and an exit
 * code and quits the loop, after which run() closes the queue and releases the instance.
 */
#include "shell/gtk/gtk_app.hpp"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>

#include <glib-unix.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include <fmt/format.h>

#include "shell/gtk/gtk_app_impl.hpp"
#include "shell/gtk/gtk_environment.hpp"
#include "support/log.hpp"

namespace kestrune::shell {
namespace gtk {
namespace {

constexpr guint kDropReportMs = 1000;

std::string current_dir() {
    char* cwd = g_get_current_dir();
    std::string out(cwd);
    g_free(cwd);
    return out;
}

}  // namespace

bool has_plugin(const Builder& builder, Plugin plugin) {
    for (auto p : builder.plugins) {
        if (p == plugin) return true;
    }
    return false;
}

// Must be built on the thread that will call run(): main_thread_ is taken here, and on_main()
// skips the queue when called on that thread.
GtkApp::GtkApp(Builder builder, Context context, RunEventHandler on_run_event, std::vector<std::string> args)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      on_run_event_(std::move(on_run_event)),
      args_(std::move(args)),
      main_thread_(std::this_thread::get_id()) {}

// ---------------------------------------------------------------- main-thread queue

bool GtkApp::post(std::function<void()> fn) {
    auto pushed = queue_.push(std::move(fn));
    // GLib lets any thread add an idle source, which is how other threads wake the loop.
    // G_PRIORITY_DEFAULT ranks it with ordinary events, ahead of the usual idle work.
    if (pushed.wake) g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApp::drain_queue, this, nullptr);
    // A task refused is dropped here, outside the queue's lock: its destructor
    // may post again (an unanswered reply).
    fn = nullptr;
    return pushed.accepted;
}

bool GtkApp::post_event(PageEvent event) {
    auto pushed = queue_.push(std::move(event));
    if (pushed.wake) g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApp::drain_queue, this, nullptr);
    note_dropped_events(pushed.dropped);
    return pushed.accepted;
}

gboolean GtkApp::drain_queue(gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    for (auto& item : self->queue_.take()) {
        // Tasks still run while the application is exiting, so an on_main() caller in this batch
        // gets its answer; page events are skipped. exiting_ is tested for each event because a
        // task earlier in the batch may have set it.
        if (auto* task = std::get_if<MainQueue::Task>(&item)) {
            guarded("run_on_main", *task);
        } else if (!self->exiting_) {
            self->deliver_event(std::get<PageEvent>(item));
        }
    }
    // Pages that are about to go get nothing more.
    if (!self->exiting_) self->flush_events();
    return G_SOURCE_REMOVE;
}

void GtkApp::stop_queue() {
    // Waiting callers see a broken promise and get kLoopEnded.
    auto dropped = queue_.close();
    dropped.clear();
}

void GtkApp::note_dropped_events(std::size_t count) {
    // Only a call for which add() returns true logs at once and starts the timer; the others leave
    // their count to the tally. The timer reports that once per interval and ends itself when it
    // finds zero.
    if (!dropped_events_.add(count)) return;
    log::warn(log::kShell, "more events than the pages can take, dropping the oldest",
              {{"dropped", std::to_string(count)}});
    g_timeout_add_full(G_PRIORITY_DEFAULT, kDropReportMs, &GtkApp::report_dropped_events, this, nullptr);
}

gboolean GtkApp::report_dropped_events(gpointer data) {
    auto count = static_cast<GtkApp*>(data)->dropped_events_.take();
    if (count == 0) return G_SOURCE_REMOVE;
    log::warn(log::kShell, "more events than the pages can take, dropping the oldest",
              {{"dropped", std::to_string(count)}});
    return G_SOURCE_CONTINUE;
}

void GtkApp::run_on_main_impl(std::function<void()> fn) { post(std::move(fn)); }

// ---------------------------------------------------------------- run loop

int GtkApp::run(std::unique_ptr<InstanceServer> instance, std::vector<std::string> launch_links) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    instance_ = std::move(instance);
    if (instance_) {
        instance_->serve([this](InstanceMessage message) { on_second_launch(std::move(message)); });
    }
    g_unix_signal_add(SIGTERM, &GtkApp::on_stop_signal, this);
    g_unix_signal_add(SIGINT, &GtkApp::on_stop_signal, this);
    raise_links(launch_links);
    // Queued rather than called, so that setup runs inside the loop: a g_main_loop_quit() from
    // fail_setup() before g_main_loop_run() would have no effect.
    post([this] { start(); });
    g_main_loop_run(loop_);
    stop_queue();
    if (instance_) instance_->release();
    return exit_code_;
}

void GtkApp::start() {
    init_pages();
    for (const auto& layout : context_.windows) {
        auto made = create_window_now(layout, {});
        if (!made) return fail_setup(made.error());
    }
    if (builder_.setup) {
        Result<void> done;
        try {
            done = builder_.setup(*this);
        } catch (const std::exception& e) {
            done = unexpected(std::string(e.what()));
        }
        if (!done) return fail_setup(done.error());
    }
    RunEvent ready(RunEventKind::Ready);
    raise_run_event(ready);
}

// Does not go through finish(), so no Exit event is raised. With exiting_ set, a later exit_now()
// returns early and the exit code stays 1.
void GtkApp::fail_setup(const std::string& error) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    exiting_ = true;
    exit_code_ = 1;
    g_main_loop_quit(loop_);
}

void GtkApp::raise_run_event(RunEvent& event) {
    if (on_run_event_) guarded("run event", [&] { on_run_event_(*this, event); });
}

// GLib calls this from the main loop, not in signal context, so the run event handlers may do
// ordinary work. The source stays, and a second signal finds exiting_ set.
gboolean GtkApp::on_stop_signal(gpointer data) {
    // A stop asked for by the system or the terminal is an ordinary end.
    static_cast<GtkApp*>(data)->exit_now(0);
    return G_SOURCE_CONTINUE;
}

void GtkApp::exit_impl(int code) {
    // Queued even on the main thread, so the caller gets control back before the run events are
    // raised.
    post([this, code] { exit_now(code); });
}

void GtkApp::exit_now(int code) {
    if (exiting_) return;
    RunEvent request(RunEventKind::ExitRequested, code);
    // What the handler does to the event is not looked at: an exit with a code goes on. finish()
    // tests exiting_ again, since the handler may have ended the application meanwhile.
    raise_run_event(request);
    finish(code);
}

void GtkApp::finish(int code) {
    if (exiting_) return;
    // Set before Exit is raised, so an exit asked for by that handler does not start a second
    // round.
    exiting_ = true;
    RunEvent done(RunEventKind::Exit);
    raise_run_event(done);
    exit_code_ = code;
    g_main_loop_quit(loop_);
}

void GtkApp::restart_impl() {
    // No page waits for this restart, so it passes an empty Reply.
    post([this] { restart_now(Reply()); });
}

// A page's restart is answered only when it fails; otherwise this process is replaced.
void GtkApp::restart_now(Reply reply) {
    auto refuse = [&](const std::string& why) {
        log::error(log::kShell, "could not restart the program", {{"error", why}});
        reply.reject(Json(why).dump());
    };
    if (exiting_) return refuse("the application is ending");
    auto service = builder_.updater_service;
    if (!service) return refuse("restarting is not available in this build");
    bool released = false;
    // `released` records whether the service came as far as calling back; a failure before that
    // leaves the application running as it was.
    auto failed = service->restart([this, &released] {
        released = true;
        RunEvent request(RunEventKind::ExitRequested, 0);
        raise_run_event(request);
        RunEvent done(RunEventKind::Exit);
        raise_run_event(done);
        exiting_ = true;
        // The new process must be able to take the single-instance lock.
        if (instance_) instance_->release();
    });
    // Reached only when this process was not replaced, so even a result without an error counts as
    // a failure.
    refuse(failed ? std::string("the program could not be run again") : failed.error());
    // Once the lock and the run events are gone, this instance cannot carry on.
    if (!released) return;
    exit_code_ = 1;
    g_main_loop_quit(loop_);
}

// ---------------------------------------------------------------- second launches and links

void GtkApp::on_second_launch(InstanceMessage message) {
    if (exiting_) return;
    auto links = has_plugin(builder_, Plugin::DeepLink) ? links_from_args(message.args, context_.link_scheme)
                                                        : std::vector<std::string>{};
    if (builder_.on_second_instance) {
        guarded("second instance", [&] { builder_.on_second_instance(*this, message.args, message.cwd); });
    }
    raise_links(links);
}

void GtkApp::raise_links(const std::vector<std::string>& links) {
    if (links.empty()) return;
    // The links of one launch travel together: two links raise one event whose payload is a JSON
    // array of two strings.
    raise_app_event(std::string(kDeepLinkEvent), Json(links).dump());
}

}  // namespace gtk

namespace {

// Text handling in the toolkit and the web processes (which inherit our
// environment) needs a UTF-8 character type; a plain "C" start gets C.UTF-8.
void ensure_utf8_locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) setenv("LC_CTYPE", "C.UTF-8", 1);
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        // LC_ALL would override LC_CTYPE in the children.
        std::string kept(all);
        // The value was copied first because `all` points into the environment. LANG ranks below
        // LC_CTYPE: where C.UTF-8 is available, LC_ALL=C becomes LANG=C with LC_CTYPE=C.UTF-8, and
        // the other categories keep their setting.
        unsetenv("LC_ALL");
        setenv("LANG", kept.c_str(), 1);
    }
}

}  // namespace

int run_gtk(Builder builder, Context context, int argc, char** argv, RunEventHandler on_run_event) {
    // Copied first, as gtk_init_check() below removes the options it knows from argc and argv.
    std::vector<std::string> args(argv, argv + argc);
    auto automation = gtk::automation_mode(args, std::getenv(std::string(gtk::kAutomationVariable).c_str()));
    if (!automation) {
        std::fprintf(stderr, "kestrune: %s\n", automation.error().c_str());
        return 2;
    }
    const bool with_links = gtk::has_plugin(builder, Plugin::DeepLink);
    // Said on standard error by whichever launch reads the links, this one or
    // the running instance it hands them to.
    const std::vector<std::string> link_notes =
        with_links ? gtk::dropped_link_notes(args, context.link_scheme) : std::vector<std::string>{};
    auto tell = [](const std::vector<std::string>& notes) {
        for (const auto& note : notes) std::fprintf(stderr, "kestrune: %s\n", note.c_str());
    };
    std::unique_ptr<gtk::InstanceServer> instance;
    if (gtk::has_plugin(builder, Plugin::SingleInstance)) {
        std::vector<std::string> hand_over_notes;
        gtk::InstanceMessage message{gtk::current_dir(), args};
        if (!gtk::encode_instance_message(message)) {
            // Too much for one hand-over: the links, at least, go across.
            message.args = {args.front()};
            if (with_links) {
                for (auto& link : gtk::links_from_args(args, context.link_scheme)) message.args.push_back(link);
            }
            hand_over_notes.push_back(fmt::format("{} arguments are too many or too long to hand over; only the links "
                                                  "among them were handed over",
                                                  args.size() - 1));
        }
        auto dir = gtk::private_runtime_dir(context.product_name);
        // With a server, this process is the first instance and keeps it. Without one, another
        // instance is running and this process ends, with 0 or, if the hand-over failed, 1. An
        // error, including one from the runtime directory, costs only the lock, and the program
        // runs on.
        auto claimed = dir ? gtk::claim_single_instance(*dir, gtk::path_component(context.identifier, "app"), message)
                           : Result<gtk::ClaimOutcome>(unexpected(dir.error()));
        // This path returns before the later print of link_notes. A first instance reads its own
        // full arguments, so hand_over_notes do not concern it.
        if (claimed && !claimed->server) {
            tell(link_notes);
            tell(hand_over_notes);
        }
        if (claimed && claimed->hand_over_error) {
            std::fprintf(stderr, "kestrune is already running but did not take this launch: %s\n",
                         claimed->hand_over_error->c_str());
            return 1;
        }
        if (claimed && !claimed->server) return 0;  // the running instance has it now
        if (claimed) {
            instance = std::move(claimed->server);
        } else {
            log::warn(log::kShell, "running without the single-instance lock", {{"error", claimed.error()}});
        }
    }
    tell(link_notes);

    // The locale is settled before gtk_init_check(), which takes it from the environment again,
    // and before web processes inherit that environment.
    ensure_utf8_locale();
    gtk::set_web_engine_environment();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while building the kestrune tray application: cannot open the display\n");
        return 1;
    }
    // Read here because `args` and `context` are moved into the application below.
    auto links = with_links ? gtk::links_from_args(args, context.link_scheme) : std::vector<std::string>{};
    // Never freed: threads of the async runtime may still hold the App after
    // the loop ends; it stays valid and refuses work (kLoopEnded).
    auto* app = new gtk::GtkApp(std::move(builder), std::move(context), std::move(on_run_event), std::move(args));
    if (*automation) app->enable_automation();
    return app->run(std::move(instance), std::move(links));
}

}  // namespace kestrune::shell
