// The terminal on Linux and other POSIX systems: /dev/tty without echo, SIGPIPE ignored, the locale's bytes.
#include "console/Terminal.h"

#include "startup/posix/PendingSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace abd::os {

Prompted AskPassword(const QString& promptText) {
    Prompted result;
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return result;
    termios saved{};
    const bool terminal = ::tcgetattr(tty, &saved) == 0;
    // Ctrl+Z and Ctrl+\ would leave the terminal without echo: they do nothing while the password is asked.
    struct sigaction ignore {
    }, savedStop{}, savedQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTSTP, &ignore, &savedStop);
    ::sigaction(SIGQUIT, &ignore, &savedQuit);
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const QByteArray prompt = promptText.toLocal8Bit();
    [[maybe_unused]] ssize_t w = ::write(tty, prompt.constData(), static_cast<size_t>(prompt.size()));
    QByteArray typed;
    for (;;) {
        pollfd fds[2] = {{tty, POLLIN, 0}, {PendingSignalsFd(), POLLIN, 0}};
        if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            char s = 0;
            if (::read(fds[1].fd, &s, 1) == 1) {
                result.signal = static_cast<unsigned char>(s);
                break;
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char c = 0;
        if (::read(tty, &c, 1) != 1) {
            // End of input (Ctrl+D) or a terminal that hung up: the part typed so far is not a password.
            result.ended = true;
            break;
        }
        if (c == '\n' || c == '\r') {
            result.password = QString::fromLocal8Bit(typed);
            break;
        }
        typed += c;
    }
    if (terminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::sigaction(SIGTSTP, &savedStop, nullptr);
    ::sigaction(SIGQUIT, &savedQuit, nullptr);
    w = ::write(tty, "\n", 1);
    ::close(tty);
    return result;
}

void PrepareStreams() {
    std::signal(SIGPIPE, SIG_IGN);
}

void RestoreStreams() {
    // Nothing that outlives the process was changed.
}

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool OutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool WriteAll(std::FILE* stream, const QByteArray& bytes) {
    const int fd = fileno(stream);
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace abd::os
