#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace abd::test {

/// A loopback TCP relay to the local server's port 3050, for network faults: it starts listening on `port`
/// only after `delayMs`, so that the connections made before it are refused as by a network that is down.
class Relay {
public:
    Relay(int port, int delayMs);
    /// Stops listening and cuts every connection it carries.
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    /// Connections accepted so far.
    int Accepted() const { return accepted_; }
    /// From now on nothing more is carried either way, and no connection is closed: a server that stopped
    /// answering, as the client sees it.
    void Freeze() { frozen_ = true; }
    /// From now on the connections it carries already carry nothing more, either way, and none is closed: a
    /// flow that a firewall or a NAT dropped; new connections go on as before.
    void FreezeExisting() { freezeBelow_ = accepted_.load(); }
    /// From now on, the next `count` new connections carry nothing once their attach request is sent (a flow
    /// that a firewall drops); the other connections, old and new, go on as before.
    void HoldNewConnections(int count) { connectionsToHold_ = count; }
    /// Connections that HoldNewConnections has held so far.
    int Held() const { return held_; }

private:
    void Listen(int port, int delayMs);
    void Pump(int from, int to, int index, bool hold);

    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<int> connectionsToHold_{0};
    std::atomic<int> freezeBelow_{0};
    std::atomic<int> held_{0};
    std::atomic<int> accepted_{0};
    int listener_ = -1;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace abd::test
