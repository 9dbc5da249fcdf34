// The terminal on Windows: the console without echo, its output in UTF-8.
#include "console/Terminal.h"

#include "console/PasswordLine.h"

#include "startup/StopSignals.h"

#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace abd::os {

Prompted AskPassword(const QString& promptText) {
    Prompted result;
    const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE)
            ::CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            ::CloseHandle(out);
        return result; // no console
    }
    // Whole lines without echo; Ctrl+C still reaches the program's control handler.
    ::SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                             ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    DWORD written = 0;
    ::WriteConsoleW(out, promptText.utf16(), static_cast<DWORD>(promptText.size()), &written, nullptr);
    QString typed;
    for (;;) {
        wchar_t buffer[256];
        DWORD read = 0;
        if (!::ReadConsoleW(in, buffer, 256, &read, nullptr) || read == 0) {
            // Ctrl+C ends the read with nothing: the request itself comes through the control handler.
            result.signal = StopSignals::kInterrupt;
            break;
        }
        typed += QString::fromWCharArray(buffer, static_cast<int>(read));
        const TypedLine line = ReadTypedLine(typed);
        if (line.What == TypedLine::Kind::EndOfInput) {
            result.ended = true;
            break;
        }
        if (line.What == TypedLine::Kind::Password) {
            result.password = line.Password;
            break;
        }
    }
    ::SetConsoleMode(in, mode);
    ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    ::CloseHandle(in);
    ::CloseHandle(out);
    return result;
}

namespace {
UINT previousOutputPage = 0;
}

void PrepareStreams() {
    // The pane lines are UTF-8: the console shows them, and the help and the errors, as such. The console's
    // own code page is put back at the end: the console outlives the program.
    previousOutputPage = ::GetConsoleOutputCP();
    if (previousOutputPage != 0) {
        ::SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreStreams);
    }
    // The progress line rewrites itself with the terminal's own sequences.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode))
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void RestoreStreams() {
    if (previousOutputPage != 0)
        ::SetConsoleOutputCP(previousOutputPage);
}

bool ErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

bool OutputIsTerminal() {
    return ::_isatty(::_fileno(stdout)) != 0;
}

bool WriteAll(std::FILE* stream, const QByteArray& bytes) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(handle, at, static_cast<DWORD>(left), &n, nullptr) || n == 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace abd::os
