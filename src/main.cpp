// kestrune: the desktop face of the dazaduroz service.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/gtk_app.hpp"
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
    kestrune::log::init_from_env();
    kestrune::Runtime runtime;
    runtime.start(2);
    auto builder = kestrune::make_builder(runtime);
    auto context = build_context_on_big_stack();
    context.assets = kestrune::assets::embedded();
    int code = kestrune::shell::run_gtk(std::move(builder), std::move(context), argc, argv,
                                             kestrune::on_run_event);
    runtime.stop();
    return code;
}
