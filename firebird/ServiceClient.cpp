/*
 * Drives one service-manager operation over a handle held in Impl. Attach loads the client library
 * and opens the handle. Start sends the request. QueryString polls output lines until the reply
 * says the output has finished, and Detach closes the handle. Execute chains these for Backup,
 * Restore and SetMode and always detaches on the way out; GetUsage makes a single query instead.
 * Every network call holds a ServerWait::Call while it runs, and every status goes through
 * Impl::Check, which throws errors and keeps warnings.
 */
#include "firebird/ServiceClient.h"

#include "firebird/ClientLibrary.h"
#include "firebird/Encoding.h"
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"
#include "firebird/ReplyReader.h"
#include "firebird/ServerWait.h"
#include "firebird/internal/ClientApi.h"
#include "firebird/internal/Status.h"

namespace abd {

namespace {
// Seconds the server may hold one line query before it answers with no line; QueryString sends it
// as the low byte of a 4-byte value.
constexpr char kQueryTimeoutSeconds = 5;
}

struct ServiceClient::Impl {
    ClientLibrary* lib = nullptr;
    isc_svc_handle handle = 0;
    ISC_STATUS_ARRAY status{};
    std::optional<DatabaseError> lastWarning;
    // Each QueryString sets this from its reply, and Execute reads it to tell a silent wait from a
    // real line.
    bool timedOut = false;
    ServerPlatform platform = ServerPlatform::Unknown;

    void Check(ISC_STATUS rc) { CheckStatus(*lib, rc, status, &lastWarning); }
    ClientInfo Info() const { return InfoOf(*lib, platform); }
};

ServiceClient::ServiceClient() : d(std::make_unique<Impl>()) {}

// A failure here goes into a local status vector and is dropped, since a destructor may not throw;
// the client library's mutex is held, as in Attach and Detach.
ServiceClient::~ServiceClient() {
    if (d->handle && d->lib) {
        const ServerWait::Call waiting;
        std::lock_guard lock(d->lib->Mutex());
        ISC_STATUS_ARRAY ignored{};
        d->lib->Api().isc_service_detach(ignored, &d->handle);
    }
}

bool ServiceClient::Attached() const {
    return d->handle != 0;
}

void ServiceClient::Attach(const ServiceSettings& settings) {
    d->lib = &ClientLibrary::Load();
    d->platform = settings.Platform;
    const ClientInfo info = d->Info();
    const QString service = BuildServiceName(settings, info);
    const std::optional<QByteArray> name = EncodeExactly(service, info.ServiceText());
    if (!name)
        throw UncarriedText(
            QStringLiteral("O nome do servidor tem um caractere que não pode ser enviado como está "
                           "(\"%1\").")
                .arg(*UncarriedCharacter(service, info.ServiceText())));
    const Bytes spb = BuildServiceAttachBlock(settings, info);
    const ServerWait::Call waiting;
    std::lock_guard lock(d->lib->Mutex());
    // The attach reads its handle argument and writes the new handle into it, so it starts from
    // zero. A failed attach zeroes it again below, which leaves the client detached before Check
    // throws.
    d->handle = 0;
    const ISC_STATUS rc = d->lib->Api().isc_service_attach(
        d->status, static_cast<unsigned short>(name->size()), name->constData(), &d->handle,
        static_cast<unsigned short>(spb.size()), reinterpret_cast<const ISC_SCHAR*>(spb.data()));
    d->lib->KeepSignalHandlers();
    if (rc != 0)
        d->handle = 0;
    d->Check(rc);
}

void ServiceClient::Start(const std::vector<std::uint8_t>& request) {
    const ServerWait::Call waiting;
    d->Check(d->lib->Api().isc_service_start(d->status, &d->handle, nullptr,
                                             static_cast<unsigned short>(request.size()),
                                             reinterpret_cast<const ISC_SCHAR*>(request.data())));
}

// Asks for one output line and sends a time-out along with the request. The send block is the
// time-out item, a 2-byte length of 4, then the seconds as a 4-byte little-endian integer.
// ParseLineReply reads the zero-filled reply for the line, the end flag and the time-out flag.
bool ServiceClient::QueryString(QString& line) {
    // A live server answers within the time-out even while its job is silent (an index being built), so that
    // a long wait always means a server that stopped answering.
    const char send[] = {isc_info_svc_timeout, 4, 0, kQueryTimeoutSeconds, 0, 0, 0};
    const char request = isc_info_svc_line;
    std::uint8_t reply[1024] = {};
    const ServerWait::Call waiting;
    d->Check(d->lib->Api().isc_service_query(d->status, &d->handle, nullptr, sizeof send, send, 1, &request,
                                             sizeof reply, reinterpret_cast<ISC_SCHAR*>(reply)));
    const LineReply parsed = ParseLineReply(reply, sizeof reply);
    line = parsed.Line;
    d->timedOut = parsed.TimedOut;
    return parsed.Finished;
}

void ServiceClient::Detach() {
    if (!d->handle)
        return;
    const ServerWait::Call waiting;
    std::lock_guard lock(d->lib->Mutex());
    const ISC_STATUS rc = d->lib->Api().isc_service_detach(d->status, &d->handle);
    // The handle is zeroed even when the detach fails, so the destructor never tries it a second
    // time.
    d->handle = 0;
    d->Check(rc);
}

void ServiceClient::Execute(const ServiceSettings& settings,
                            const std::function<std::vector<std::uint8_t>()>& build) {
    Attach(settings);
    try {
        Start(build());
        for (;;) {
            QString line;
            if (QueryString(line))
                break;
            // A time-out with no line means the job is still running: the query goes out again and
            // nothing reaches OnProgress.
            if (d->timedOut)
                continue;
            if (OnProgress)
                OnProgress(*this, line);
        }
    } catch (...) {
        // The detach's own failure, if any, is the one that reaches the caller.
        Detach();
        throw;
    }
    Detach();
}

ServerUsage ServiceClient::GetUsage(const ServiceSettings& settings) {
    ServerUsage usage;
    Attach(settings);
    try {
        // The server's version comes along: its system says in which bytes it names its files.
        const char request[] = {isc_info_svc_svr_db_info, isc_info_svc_server_version};
        // The zeroed 32000-byte reply buffer has a size that fits the query's unsigned short
        // length argument.
        std::vector<std::uint8_t> reply(32000);
        const ServerWait::Call waiting;
        d->Check(d->lib->Api().isc_service_query(d->status, &d->handle, nullptr, 0, nullptr, sizeof request,
                                                 request, static_cast<unsigned short>(reply.size()),
                                                 reinterpret_cast<ISC_SCHAR*>(reply.data())));
        usage = ParseUsageReply(reply.data(), reply.size());
    } catch (...) {
        Detach();
        throw;
    }
    // The client detaches before the count check, so that failure leaves no handle open.
    Detach();
    // A count that did not come is no zero: whatever relies on it must not go on.
    if (!usage.AttachmentsReported)
        throw Failure(
            QStringLiteral("O servidor não informou quantas conexões tem; sem esse número nada é feito."));
    return usage;
}

void ServiceClient::Backup(const ServiceSettings& settings, const BackupRequest& request) {
    // Execute calls this lambda only after Attach, so d->Info() sees the library and platform that
    // Attach stored.
    Execute(settings, [&] { return BuildBackupRequest(settings.Database, request, d->Info()); });
}

void ServiceClient::Restore(const ServiceSettings& settings, const RestoreRequest& request) {
    Execute(settings, [&] { return BuildRestoreRequest(settings.Database, request, d->Info()); });
}

void ServiceClient::SetMode(const ServiceSettings& settings, DatabaseMode mode) {
    Execute(settings, [&] { return BuildModeRequest(settings.Database, mode, d->Info()); });
}

// Each free function runs on a client of its own; the job functions set OnProgress before they
// start.
ServerUsage GetUsage(const ServiceSettings& settings) {
    ServiceClient client;
    return client.GetUsage(settings);
}

void Backup(const ServiceSettings& settings, const BackupRequest& request,
            const ProgressCallback& onProgress) {
    ServiceClient client;
    client.OnProgress = onProgress;
    client.Backup(settings, request);
}

void Restore(const ServiceSettings& settings, const RestoreRequest& request,
             const ProgressCallback& onProgress) {
    ServiceClient client;
    client.OnProgress = onProgress;
    client.Restore(settings, request);
}

} // namespace abd
