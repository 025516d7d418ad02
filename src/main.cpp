// kestrune: the desktop face of the dazaduroz service.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include <asio/post.hpp>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/updater/page_updater.hpp"
#include "socket/pairing.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"

namespace {

struct ConfigJob {
    std::optional<kestrune::shell::Context> context;
    bool failed = false;
};

void* assemble(void* arg) {
    auto* job = static_cast<ConfigJob*>(arg);
    try {
        job->context = kestrune::config::build_app_context();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the generated configuration context failed during creation: %s\n", e.what());
        job->failed = true;
    }
    return nullptr;
}

// The configuration is assembled on a short-lived thread with a large stack
// and joined before the shell is built.
kestrune::shell::Context build_context_on_big_stack() {
    ConfigJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t thread;
    int error = pthread_create(&thread, &attr, assemble, &job);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    if (job.failed || !job.context) std::exit(101);
    return std::move(*job.context);
}

}  // namespace

int main(int argc, char** argv) {
    namespace updater = kestrune::shell::updater;
    // Taken first: an update may replace the program's directory later.
    auto relaunch = updater::relaunch_command(argc, argv);
    kestrune::log::init_from_env();
    // Before any thread or child process: none of them may inherit it.
    kestrune::take_pairing_secret_from_environment();
    kestrune::Runtime runtime;
    runtime.start(2);
    auto builder = kestrune::make_builder(runtime);
    auto context = build_context_on_big_stack();
    context.assets = kestrune::assets::embedded();

    // Checks, downloads and installs run on the blocking pool, never on the desktop's thread.
    auto updates = std::make_shared<updater::PageUpdater>(updater::PageUpdaterSetup{
        .config = updater::config_from_settings(
            context.plugin_settings.value("updater", kestrune::shell::Json::object()), context.version),
        .relaunch = std::move(relaunch),
        .program_name = context.product_name,
        .worker = [&runtime](std::function<void()> job) { asio::post(runtime.blocking(), std::move(job)); },
    });
    builder.updater_service = updates;

    int code = kestrune::shell::run_gtk(std::move(builder), std::move(context), argc, argv,
                                             kestrune::on_run_event);
    updates->cancel_all();  // a running download would hold up the pool's end
    runtime.stop();
    return code;
}
