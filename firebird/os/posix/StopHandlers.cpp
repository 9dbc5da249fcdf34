// The signal handlers that the client library replaces at its first attach, kept and put back.
#include "firebird/os/StopHandlers.h"

#include <array>
#include <csignal>

namespace abd::os {

namespace {
constexpr std::array<int, 3> kKept{SIGINT, SIGTERM, SIGHUP};
}

struct StopHandlers::Saved {
    std::array<struct sigaction, kKept.size()> actions{};
};

StopHandlers::StopHandlers() : saved_(std::make_unique<Saved>()) {}
StopHandlers::~StopHandlers() = default;

void StopHandlers::Keep() {
    for (std::size_t i = 0; i < kKept.size(); ++i)
        ::sigaction(kKept[i], nullptr, &saved_->actions[i]);
}

void StopHandlers::PutBack() {
    for (std::size_t i = 0; i < kKept.size(); ++i)
        ::sigaction(kKept[i], &saved_->actions[i], nullptr);
}

} // namespace abd::os
