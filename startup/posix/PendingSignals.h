#pragma once
// POSIX only: the handlers write each signal's number into a pipe, whose reading end the main thread watches.

namespace abd {

/// The end of the handlers' pipe that a blocking wait outside the event loop (a terminal prompt) may watch;
/// -1 before StopSignals::InstallHandlers. Each byte read from it is one signal's number.
int PendingSignalsFd();

} // namespace abd
