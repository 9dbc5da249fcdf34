#pragma once
// The process's stop handlers around the client library's own; one file per system (posix/, win32/).

#include <memory>

namespace abd::os {

/// The process's handlers of the stop requests, kept when the client library is loaded and put back after its
/// first attach, which installs its own where the system has signals.
class StopHandlers {
public:
    StopHandlers();
    ~StopHandlers();
    StopHandlers(const StopHandlers&) = delete;
    StopHandlers& operator=(const StopHandlers&) = delete;
    void Keep();
    void PutBack();

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace abd::os
