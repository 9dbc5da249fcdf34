#pragma once
// What the process needs of the system before anything else runs; one file per system (posix/, win32/).

namespace abd::os {

/// Readies the process, first thing in main, before any regular expression is built.
void PrepareProcess();

} // namespace abd::os
