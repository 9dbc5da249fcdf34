/* A stand-in client library for the Windows program's tests under Wine, where no Firebird client exists: a
 * server that answers the service manager's usage question (a Firebird 3 server on Windows, with as many
 * attachments as ABD_STUB_ATTACHMENTS says, none without it) and refuses every database attach with an I/O
 * error, as for a database that is not there. It exports every
 * entry point the program resolves; those a run never reaches here report a failure. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef intptr_t ISC_STATUS;
#define EXPORT __declspec(dllexport)

static void Fail(ISC_STATUS* status, ISC_STATUS code) {
    status[0] = 1;
    status[1] = code;
    status[2] = 0;
}

static const char kOpen[] = "open";
static const char* failedFile = "";
static char fileBuffer[1024];

/* isc_io_error, "open", the file: what a server says of a database it cannot find. */
EXPORT ISC_STATUS isc_attach_database(ISC_STATUS* status, short length, const char* name, void* db, short dpbLength,
                                      const char* dpb) {
    (void)db;
    (void)dpbLength;
    (void)dpb;
    size_t n = length > 0 ? (size_t)length : strlen(name);
    if (n >= sizeof fileBuffer)
        n = sizeof fileBuffer - 1;
    memcpy(fileBuffer, name, n);
    fileBuffer[n] = 0;
    failedFile = fileBuffer;
    status[0] = 1;
    status[1] = 335544344;
    status[2] = 2;
    status[3] = (ISC_STATUS)kOpen;
    status[4] = 2;
    status[5] = (ISC_STATUS)failedFile;
    status[6] = 0;
    return status[1];
}

EXPORT ISC_STATUS isc_service_attach(ISC_STATUS* status, unsigned short length, const char* name,
                                     uint32_t* handle, unsigned short spbLength, const char* spb) {
    (void)length;
    (void)name;
    (void)spbLength;
    (void)spb;
    *handle = 1;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

EXPORT ISC_STATUS isc_service_detach(ISC_STATUS* status, uint32_t* handle) {
    *handle = 0;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

/* The usage reply: the attachments, no database, and the server's version text. */
EXPORT ISC_STATUS isc_service_query(ISC_STATUS* status, uint32_t* handle, void* reserved, unsigned short sendLength,
                                    const char* send, unsigned short requestLength, const char* request,
                                    unsigned short bufferLength, char* buffer) {
    static const char version[] = "WI-V3.0.11.33637 Firebird 3.0";
    unsigned char reply[128];
    size_t at = 0;
    (void)handle;
    (void)reserved;
    (void)sendLength;
    (void)send;
    (void)requestLength;
    (void)request;
    reply[at++] = 50; /* isc_info_svc_svr_db_info */
    reply[at++] = 5;  /* isc_spb_num_att */
    const char* attachments = getenv("ABD_STUB_ATTACHMENTS");
    const int count = attachments ? atoi(attachments) : 0;
    for (int i = 0; i < 4; ++i)
        reply[at++] = (unsigned char)(count >> (8 * i));
    reply[at++] = 6; /* isc_spb_num_db */
    memset(reply + at, 0, 4);
    at += 4;
    reply[at++] = 127; /* isc_info_flag_end */
    reply[at++] = 55;  /* isc_info_svc_server_version */
    reply[at++] = (unsigned char)(sizeof version - 1);
    reply[at++] = 0;
    memcpy(reply + at, version, sizeof version - 1);
    at += sizeof version - 1;
    reply[at++] = 1; /* isc_info_end */
    memset(buffer, 0, bufferLength);
    memcpy(buffer, reply, at < bufferLength ? at : bufferLength);
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

/* The texts of the one error this library gives, as the real library words it. */
EXPORT ISC_STATUS fb_interpret(char* buffer, unsigned size, const ISC_STATUS** vector) {
    const ISC_STATUS* v = *vector;
    if (v[0] != 1 || v[1] == 0)
        return 0;
    if (v[1] == 335544344) {
        char text[1200];
        strcpy(text, "I/O error during \"open\" operation for file \"");
        strncat(text, (const char*)v[5], 1024);
        strcat(text, "\"");
        strncpy(buffer, text, size);
        buffer[size - 1] = 0;
    } else {
        strncpy(buffer, "unavailable database", size);
    }
    static const ISC_STATUS end[] = {0};
    *vector = end;
    return (ISC_STATUS)strlen(buffer);
}

EXPORT ISC_STATUS isc_interprete(char* buffer, const ISC_STATUS** vector) {
    return fb_interpret(buffer, 512, vector);
}

EXPORT ISC_STATUS isc_sqlcode(const ISC_STATUS* status) {
    (void)status;
    return -902;
}

EXPORT void isc_sql_interprete(short code, char* buffer, short length) {
    (void)code;
    strncpy(buffer, "Unsuccessful execution caused by a system error", (size_t)length);
}

EXPORT void fb_sqlstate(char* state, const ISC_STATUS* status) {
    (void)status;
    strcpy(state, "08001");
}

EXPORT int64_t isc_portable_integer(const unsigned char* p, short length) {
    int64_t value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

EXPORT void isc_get_client_version(char* buffer) {
    strcpy(buffer, "WI-V3.0.11.33637 Firebird 3.0");
}
EXPORT int isc_get_client_major_version(void) {
    return 3;
}
EXPORT int isc_get_client_minor_version(void) {
    return 0;
}

EXPORT int fb_shutdown(unsigned timeout, int reason) {
    (void)timeout;
    (void)reason;
    return 0;
}
EXPORT ISC_STATUS fb_shutdown_callback(ISC_STATUS* status, void* callback, int mask, void* argument) {
    (void)callback;
    (void)mask;
    (void)argument;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

/* What a run never reaches without a database: unavailable. */
#define UNREACHED(name)                                                                                        \
    EXPORT ISC_STATUS name(ISC_STATUS* status) {                                                               \
        Fail(status, 335544375);                                                                               \
        return status[1];                                                                                      \
    }
UNREACHED(isc_detach_database)
UNREACHED(isc_drop_database)
UNREACHED(isc_database_info)
UNREACHED(isc_start_multiple)
UNREACHED(isc_commit_transaction)
UNREACHED(isc_rollback_transaction)
UNREACHED(isc_dsql_allocate_statement)
UNREACHED(isc_dsql_prepare)
UNREACHED(isc_dsql_describe)
UNREACHED(isc_dsql_describe_bind)
UNREACHED(isc_dsql_sql_info)
UNREACHED(isc_dsql_execute2)
UNREACHED(isc_dsql_execute_immediate)
UNREACHED(isc_dsql_fetch)
UNREACHED(isc_dsql_free_statement)
UNREACHED(isc_service_start)
UNREACHED(fb_ping)
UNREACHED(fb_cancel_operation)
