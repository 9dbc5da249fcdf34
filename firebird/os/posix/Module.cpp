// The client library on Linux and other POSIX systems: dlopen and the .so names.
#include "firebird/os/Module.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#if defined(__linux__)
#include <link.h>
#endif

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
    void* symbol = ::dlsym(handle_, name);
    if (symbol && !resolved_)
        resolved_ = symbol;
    return symbol;
}

QString Module::Path() const {
#if defined(__linux__)
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    const char* name = map->l_name;
#else
    // Without the loader's own list: the file that holds the first symbol resolved from the library.
    Dl_info info{};
    if (!resolved_ || ::dladdr(resolved_, &info) == 0 || !info.dli_fname)
        return {};
    const char* name = info.dli_fname;
#endif
    const QString loaded = QFile::decodeName(name);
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

} // namespace abd::os
