// The client library on Windows: fbclient.dll then fbembed.dll from the program's folder or System32 (never
// the current folder or PATH), then from the default instance of an installed Firebird server with the DLLs
// beside it, and the DLL's version resource.
#include "firebird/os/Module.h"

#include <QDir>
#include <vector>
#include <windows.h>

namespace abd::os {

namespace {
QString SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString result = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed() : QString();
    if (text)
        ::LocalFree(text);
    return result;
}

QString VersionString(const std::vector<char>& data, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT size = 0;
    QList<QString> tables;
    if (::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                         &size))
        for (UINT i = 0; i < size / sizeof(Translation); ++i)
            tables << QStringLiteral("%1%2")
                          .arg(translations[i].language, 4, 16, QLatin1Char('0'))
                          .arg(translations[i].codePage, 4, 16, QLatin1Char('0'));
    tables << QStringLiteral("040904b0") << QStringLiteral("040904e4");
    for (const QString& table : tables) {
        const QString path =
            QStringLiteral("\\StringFileInfo\\%1\\%2").arg(table, QString::fromWCharArray(name));
        wchar_t* value = nullptr;
        UINT length = 0;
        if (::VerQueryValueW(data.data(), reinterpret_cast<const wchar_t*>(path.utf16()),
                             reinterpret_cast<void**>(&value), &length) &&
            length > 0)
            return QString::fromWCharArray(value).trimmed();
    }
    return {};
}
} // namespace

std::unique_ptr<Module> Module::Load(const QString& name, QString& error) {
    // A library of that name planted in the folder the program was started from, or on PATH, would get the
    // administrator's password: from the first load on, the process looks only where it should, and so do
    // the libraries that the client library loads in turn.
    static const bool restricted = ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0;
    (void)restricted;
    const QString native = QDir::toNativeSeparators(name);
    // A bare name: the program's folder and System32. A full path (an installed server's folder): that file,
    // with the runtime DLLs that its installer puts beside it.
    const DWORD where = native.contains(QLatin1Char('\\'))
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                            : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    const HMODULE handle = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(native.utf16()), nullptr, where);
    if (!handle) {
        error = SystemText(::GetLastError());
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle));
}

void* Module::Symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

QString Module::Path() const {
    std::vector<wchar_t> buffer(32768);
    const DWORD n =
        ::GetModuleFileNameW(static_cast<HMODULE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()));
    return n ? QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), static_cast<int>(n)))
             : QString();
}

FileVersion Module::Version() const {
    const QString path = QDir::toNativeSeparators(Path());
    const auto* wide = reinterpret_cast<const wchar_t*>(path.utf16());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide, &ignored);
    if (size == 0)
        return {};
    std::vector<char> data(size);
    if (!::GetFileVersionInfoW(wide, 0, size, data.data()))
        return {};
    FileVersion v;
    v.Description = VersionString(data, L"FileDescription");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        v.Version = QStringLiteral("%1.%2.%3.%4")
                        .arg(HIWORD(fixed->dwFileVersionMS))
                        .arg(LOWORD(fixed->dwFileVersionMS))
                        .arg(HIWORD(fixed->dwFileVersionLS))
                        .arg(LOWORD(fixed->dwFileVersionLS));
    return v;
}

void Module::Unload() {
    if (handle_)
        ::FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

QStringList ClientLibraryNames() {
    return {QStringLiteral("fbclient.dll"), QStringLiteral("fbembed.dll")};
}

QStringList InstalledClientLibraries() {
    // The folder of the server instance that Firebird's installers register as the default one.
    wchar_t folder[MAX_PATH * 2] = {};
    DWORD size = sizeof folder;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                       L"DefaultInstance", RRF_RT_REG_SZ, nullptr, folder, &size) != ERROR_SUCCESS)
        return {};
    QString root = QDir::fromNativeSeparators(QString::fromWCharArray(folder));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // Firebird 3 and later keep the client in the root, 2.5 in its bin folder.
    return {root + QStringLiteral("fbclient.dll"), root + QStringLiteral("bin/fbclient.dll")};
}

} // namespace abd::os
