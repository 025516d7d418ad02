#pragma once
// The program as the desktop starts it, on the headless shell: built-in
// windows, plug-ins, the set-up step (tray, link listener, state) and the
// run-event handler. The runtime is not started, so nothing talks to a service.
#include <memory>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "shell/headless/headless_app.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"

namespace kestrune::testing {

class StartedAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<shell::headless::HeadlessApp>(config::build_app_context(), make_builder(runtime),
                                                             on_run_event);
        ASSERT_TRUE(app->start());
        state = app->state<AppState>();
        ASSERT_TRUE(state);
        app->clear_emitted();
    }

    Runtime runtime;
    std::unique_ptr<shell::headless::HeadlessApp> app;
    std::shared_ptr<AppState> state;
};

}  // namespace kestrune::testing
