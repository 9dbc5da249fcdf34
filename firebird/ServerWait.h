#pragma once

#include <chrono>

namespace abd {

/// How long the program has been waiting on the server. Every call that goes over the network to it (attach,
/// statements, commits, service queries, detach) counts while it runs; the silence is the time since the
/// server last answered, while one is still waiting. A statement or a commit may keep the server busy for
/// minutes (an index built at commit); the run's session then asks the server on a second channel whether it
/// is alive, and its answer counts as heard (Heard). So a long silence means a server, or a network, that
/// answers nothing at all. One count for the whole process.
class ServerWait {
public:
    /// One call to the server, for the time of its scope.
    class Call {
    public:
        Call();
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    };

    /// The time since the server last answered while a call waits; zero when none waits.
    static std::chrono::milliseconds Silence();

    /// A call waits on the server now.
    static bool Waiting();

    /// The server answered on another channel: the calls that wait are waiting on a live server.
    static void Heard();

    /// For its scope, the calls of this thread do not count: the second channel's own calls, whose failure
    /// must not read as an answer.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
    };
};

} // namespace abd
