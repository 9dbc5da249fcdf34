// The client library on Linux and other POSIX systems: dlopen, the .so names, the signal handlers kept.
#include "firebird/os/Module.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <csignal>
#include <dlfcn.h>
#include <link.h>

namespace abd::os {

std::unique_ptr<Module> Module::Load(const QString& name, QString& error) {
    void* handle = ::dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        error = e ? QString::fromLocal8Bit(e) : QString();
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle));
}

void* Module::Symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

QString Module::Path() const {
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    const QString loaded = QFile::decodeName(map->l_name);
    const QString real = QFileInfo(loaded).canonicalFilePath();
    return real.isEmpty() ? loaded : real;
}

// A shared object keeps no version resource: its version is in its real file name (libfbclient.so.3.0.11).
FileVersion Module::Version() const {
    return {};
}

void Module::Unload() {
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

QStringList ClientLibraryNames() {
    return {QStringLiteral("libfbclient.so.2"), QStringLiteral("libfbclient.so")};
}

QStringList InstalledClientLibraries() {
    return {};
}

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
