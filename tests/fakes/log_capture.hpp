#pragma once
// Captures log lines for the life of the object, with the given filter.
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/log.hpp"

namespace kestrune::testing {

class LogCapture {
public:
    explicit LogCapture(std::string_view filter = "debug") {
        log::init(log::parse_filter(filter).filter, false, &LogCapture::sink, this);
    }
    ~LogCapture() { log::init({}, false); }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines that contain `needle`.
    std::vector<std::string> matching(std::string_view needle) const {
        std::vector<std::string> found;
        for (auto& line : lines()) {
            if (line.find(needle) != std::string::npos) found.push_back(line);
        }
        return found;
    }

private:
    static void sink(std::string_view line, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard lock(self->mutex_);
        self->lines_.emplace_back(line);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Sets an environment variable for the life of the object and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kestrune::testing
