#include "firebird/os/StopHandlers.h"

namespace abd::os {

// The client library installs no signal handlers on Windows: the console's control handler stays the
// program's.
struct StopHandlers::Saved {};
StopHandlers::StopHandlers() : saved_(std::make_unique<Saved>()) {}
StopHandlers::~StopHandlers() = default;
void StopHandlers::Keep() {}
void StopHandlers::PutBack() {}

} // namespace abd::os
