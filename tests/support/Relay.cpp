/*
 * Relays loopback TCP between clients and the local server's port 3050, and injects faults along
 * the way. One acceptor thread starts listening after the delay and gives each accepted client two
 * pump threads, one for each direction. The fault switches are atomics that every pump checks
 * between packets. The destructor sets stop_, joins the acceptor and shuts every socket down so
 * that pumps blocked in read return. It closes the descriptors only after all pumps are joined.
 */
#include "tests/support/Relay.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace abd::test {

namespace {
// Opens a blocking loopback connection to `port`, or returns -1 after closing the socket.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

Relay::Relay(int port, int delayMs) {
    acceptor_ = std::thread([this, port, delayMs] { Listen(port, delayMs); });
}

// The acceptor is joined first so that nothing is added to sockets_ or threads_ afterwards. The
// descriptors are closed only after the pumps end, so no pump reads a number that was closed and
// reused.
Relay::~Relay() {
    stop_ = true;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : sockets_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_)
        t.join();
    for (int fd : sockets_)
        ::close(fd);
}

void Relay::Listen(int port, int delayMs) {
    // The delay is slept in 10 ms slices so that a destructor called during it waits at most about
    // 10 ms. With delayMs 1000 that is 100 slices, during which connections are refused.
    for (int waited = 0; waited < delayMs && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If bind or listen fails, the thread ends with nothing accepted, and the destructor still
    // joins it normally.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        return;
    }
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 20 ms timeout keeps stop_ checked even when no client comes, instead of blocking in
        // accept.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Each client gets its own connection to the server. If the server refuses, the client is
        // closed at once, so it sees the connection drop.
        const int server = Connect(3050);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // Indexes count from 0 in order of acceptance. After three accepts, FreezeExisting sets
        // freezeBelow_ to 3: indexes 0 to 2 freeze and index 3 onward flows.
        const int index = accepted_++;
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        // fetch_sub returns the old value. With a count of 2, the next connections see 2, 1 and
        // then 0, so exactly two are held. Only the client-to-server direction holds.
        const bool hold = connectionsToHold_.fetch_sub(1) > 0;
        threads_.emplace_back([this, client, server, index, hold] { Pump(client, server, index, hold); });
        threads_.emplace_back([this, client, server, index] { Pump(server, client, index, false); });
    }
    ::close(listener_);
}

// Copies one direction until end of file or an error. The final SHUT_WR passes a half-close on to
// the other side.
void Relay::Pump(int from, int to, int index, bool hold) {
    char buffer[16384];
    for (int packet = 0;; ++packet) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // A held connection is carried through its attach (op_connect, the authentication, the wire's
        // encryption, the attach request: four packets of a Firebird 3 client), then nothing more: a question
        // that gets no answer.
        if (hold && packet == 4) {
            ++held_;
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
        // The packet has already been read, so a frozen connection keeps it until stop_ and never
        // writes it.
        while ((frozen_ || index < freezeBelow_) && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop_)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0)
                return;
            done += w;
        }
    }
    ::shutdown(to, SHUT_WR);
}

} // namespace abd::test
