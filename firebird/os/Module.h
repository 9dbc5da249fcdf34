#pragma once
// What loading the client library needs of the operating system; one file per system (posix/, win32/), the
// build compiles one. Nothing else of the program knows which system it is on.

#include <QString>
#include <QStringList>
#include <memory>

namespace abd::os {

/// A library file's own description and version, from its version information where the system keeps one (a
/// DLL's version resource); empty where it keeps none.
struct FileVersion {
    QString Description; ///< "Firebird SQL Server client library"
    QString Version;     ///< "3.0.11.33703"
};

/// A shared library loaded through the system's own search. It stays loaded until the process ends, unless
/// Unload is called: client threads may still be winding down when the program is done with it.
class Module {
public:
    /// Loads `name` (a bare name, or a path); null, with the system's words for the failure in `error`, when
    /// it cannot.
    static std::unique_ptr<Module> Load(const QString& name, QString& error);
    ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    /// An entry point by name; null when the library has none of that name.
    void* Symbol(const char* name) const;
    /// The file the system loaded, links resolved.
    QString Path() const;
    FileVersion Version() const;
    void Unload();

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_;
    /// An entry point resolved from the library, where the system finds a library's file by an address in it.
    mutable void* resolved_ = nullptr;
};

/// The client library's names, in the order they are tried; the system's library search decides the folder.
QStringList ClientLibraryNames();
/// Files to try after those names: the client library of a Firebird server installed on this machine (its
/// installer's registered default instance); none where the system has no such registry.
QStringList InstalledClientLibraries();
} // namespace abd::os
