/* A client library for the Windows program's tests under Wine: a Wine builtin DLL named fbclient.dll whose
 * every entry point calls the same one of Linux's libfbclient, so that the Windows program reaches a real
 * Firebird server. The classic API's types have the same sizes on Win64 and Linux x86-64 (handles are 32-bit
 * unsigned, status words pointer-sized, no `long` anywhere), so each call only changes convention: the
 * program calls with Microsoft's, the Linux library is called with System V's. The one callback the program
 * hands over, fb_shutdown_callback's, is called back through an adapter the other way round.
 *
 * Built by scripts/forwarding-client.sh with winegcc; used by the tests only, never shipped. */
#include <stdint.h>
#include <stdlib.h>

#include <windef.h>

/* Pointer-sized on both platforms, so a status vector filled by the Linux library reads the same
   to the program. */
typedef intptr_t Status;
/* Handles are 32-bit unsigned on both sides, so the program's handle pointers go straight to the
   Linux library without copying. */
typedef unsigned int Handle;

/* Linux's entry points, System V convention: declared here rather than from ibase.h, which under winegcc
 * would take the Windows convention. */
extern Status isc_attach_database(Status*, short, const char*, Handle*, short, const char*);
extern Status isc_detach_database(Status*, Handle*);
extern Status isc_drop_database(Status*, Handle*);
extern Status isc_database_info(Status*, Handle*, short, const char*, short, char*);
/* The transaction vector stays void* because it is only passed through, never read here. */
extern Status isc_start_multiple(Status*, Handle*, short, void*);
extern Status isc_commit_transaction(Status*, Handle*);
extern Status isc_rollback_transaction(Status*, Handle*);
extern Status isc_dsql_allocate_statement(Status*, Handle*, Handle*);
/* SQL lengths and dialects are unsigned short here and in the forwarders, so the values reach the
   library unchanged. */
extern Status isc_dsql_prepare(Status*, Handle*, Handle*, unsigned short, const char*, unsigned short, void*);
extern Status isc_dsql_describe(Status*, Handle*, unsigned short, void*);
extern Status isc_dsql_describe_bind(Status*, Handle*, unsigned short, void*);
extern Status isc_dsql_sql_info(Status*, Handle*, short, const char*, short, char*);
extern Status isc_dsql_execute2(Status*, Handle*, Handle*, unsigned short, const void*, const void*);
extern Status isc_dsql_execute_immediate(Status*, Handle*, Handle*, unsigned short, const char*, unsigned short,
                                         const void*);
extern Status isc_dsql_fetch(Status*, Handle*, unsigned short, const void*);
extern Status isc_dsql_free_statement(Status*, Handle*, unsigned short);
/* isc_interprete takes a pointer to the vector pointer so the library can move it on past the
   message it has written. */
extern Status isc_interprete(char*, Status**);
extern int isc_sqlcode(const Status*);
extern void isc_sql_interprete(short, char*, short);
extern int64_t isc_portable_integer(const unsigned char*, short);
extern Status isc_service_attach(Status*, unsigned short, const char*, Handle*, unsigned short, const char*);
extern Status isc_service_detach(Status*, Handle*);
/* The reserved argument is typed int* and handed on untouched. */
extern Status isc_service_query(Status*, Handle*, int*, unsigned short, const char*, unsigned short, const char*,
                                unsigned short, char*);
extern Status isc_service_start(Status*, Handle*, int*, unsigned short, const char*);
/* The const Status** lets the library advance the caller's vector pointer after each message,
   which a loop over the messages depends on. */
extern int fb_interpret(char*, unsigned int, const Status**);
extern void fb_sqlstate(char*, const Status*);
extern Status fb_ping(Status*, Handle*);
extern Status fb_cancel_operation(Status*, Handle*, unsigned short);
extern int fb_shutdown(unsigned int, int);
/* This callback type has no convention attribute and so is System V; a program function, which is
   CDECL, must not be passed here directly. */
extern Status fb_shutdown_callback(Status*, int (*)(int, int, void*), int, void*);
extern void isc_get_client_version(char*);
extern int isc_get_client_major_version(void);
extern int isc_get_client_minor_version(void);

/* Each Forward_ function is declared CDECL and so takes the program's convention; the call inside
   goes to the System V declaration above, and the compiler moves the arguments between the two. */
Status CDECL Forward_isc_attach_database(Status* s, short n, const char* name, Handle* db, short dpbLength,
                                         const char* dpb) {
    return isc_attach_database(s, n, name, db, dpbLength, dpb);
}
Status CDECL Forward_isc_detach_database(Status* s, Handle* db) {
    return isc_detach_database(s, db);
}
Status CDECL Forward_isc_drop_database(Status* s, Handle* db) {
    return isc_drop_database(s, db);
}
Status CDECL Forward_isc_database_info(Status* s, Handle* db, short n, const char* items, short size, char* buffer) {
    return isc_database_info(s, db, n, items, size, buffer);
}
Status CDECL Forward_isc_start_multiple(Status* s, Handle* tr, short count, void* vector) {
    return isc_start_multiple(s, tr, count, vector);
}
Status CDECL Forward_isc_commit_transaction(Status* s, Handle* tr) {
    return isc_commit_transaction(s, tr);
}
Status CDECL Forward_isc_rollback_transaction(Status* s, Handle* tr) {
    return isc_rollback_transaction(s, tr);
}
Status CDECL Forward_isc_dsql_allocate_statement(Status* s, Handle* db, Handle* st) {
    return isc_dsql_allocate_statement(s, db, st);
}
Status CDECL Forward_isc_dsql_prepare(Status* s, Handle* tr, Handle* st, unsigned short n, const char* sql,
                                      unsigned short dialect, void* out) {
    return isc_dsql_prepare(s, tr, st, n, sql, dialect, out);
}
Status CDECL Forward_isc_dsql_describe(Status* s, Handle* st, unsigned short version, void* out) {
    return isc_dsql_describe(s, st, version, out);
}
Status CDECL Forward_isc_dsql_describe_bind(Status* s, Handle* st, unsigned short version, void* in) {
    return isc_dsql_describe_bind(s, st, version, in);
}
Status CDECL Forward_isc_dsql_sql_info(Status* s, Handle* st, short n, const char* items, short size, char* buffer) {
    return isc_dsql_sql_info(s, st, n, items, size, buffer);
}
Status CDECL Forward_isc_dsql_execute2(Status* s, Handle* tr, Handle* st, unsigned short version, const void* in,
                                       const void* out) {
    return isc_dsql_execute2(s, tr, st, version, in, out);
}
Status CDECL Forward_isc_dsql_execute_immediate(Status* s, Handle* db, Handle* tr, unsigned short n, const char* sql,
                                                unsigned short dialect, const void* in) {
    return isc_dsql_execute_immediate(s, db, tr, n, sql, dialect, in);
}
Status CDECL Forward_isc_dsql_fetch(Status* s, Handle* st, unsigned short version, const void* out) {
    return isc_dsql_fetch(s, st, version, out);
}
Status CDECL Forward_isc_dsql_free_statement(Status* s, Handle* st, unsigned short option) {
    return isc_dsql_free_statement(s, st, option);
}
/* The program's pointer to its vector pointer is passed on, so the library advances the program's
   own pointer. */
Status CDECL Forward_isc_interprete(char* buffer, Status** vector) {
    return isc_interprete(buffer, vector);
}
int CDECL Forward_isc_sqlcode(const Status* s) {
    return isc_sqlcode(s);
}
void CDECL Forward_isc_sql_interprete(short code, char* buffer, short size) {
    isc_sql_interprete(code, buffer, size);
}
/* The byte order is whatever the Linux library reads, and the 64-bit result needs no conversion. */
int64_t CDECL Forward_isc_portable_integer(const unsigned char* bytes, short length) {
    return isc_portable_integer(bytes, length);
}
Status CDECL Forward_isc_service_attach(Status* s, unsigned short n, const char* name, Handle* svc,
                                        unsigned short spbLength, const char* spb) {
    return isc_service_attach(s, n, name, svc, spbLength, spb);
}
Status CDECL Forward_isc_service_detach(Status* s, Handle* svc) {
    return isc_service_detach(s, svc);
}
Status CDECL Forward_isc_service_query(Status* s, Handle* svc, int* reserved, unsigned short sendLength,
                                       const char* send, unsigned short requestLength, const char* request,
                                       unsigned short size, char* buffer) {
    /* The caller's buffer and size go through unchanged, so the library writes its reply straight
       into the program's memory. */
    return isc_service_query(s, svc, reserved, sendLength, send, requestLength, request, size, buffer);
}
Status CDECL Forward_isc_service_start(Status* s, Handle* svc, int* reserved, unsigned short n, const char* spb) {
    return isc_service_start(s, svc, reserved, n, spb);
}
int CDECL Forward_fb_interpret(char* buffer, unsigned int size, const Status** vector) {
    return fb_interpret(buffer, size, vector);
}
void CDECL Forward_fb_sqlstate(char* state, const Status* s) {
    fb_sqlstate(state, s);
}
Status CDECL Forward_fb_ping(Status* s, Handle* db) {
    return fb_ping(s, db);
}
Status CDECL Forward_fb_cancel_operation(Status* s, Handle* db, unsigned short option) {
    return fb_cancel_operation(s, db, option);
}
int CDECL Forward_fb_shutdown(unsigned int timeout, int reason) {
    return fb_shutdown(timeout, reason);
}

/* The program's callback, in its own convention, with its argument. */
struct Callback {
    /* The program's function, kept with its CDECL convention so that only code compiled to call it
       that way calls it. */
    int(CDECL* function)(int, int, void*);
    /* The program's own argument, given back to it on each call. */
    void* argument;
};
/* CallBack has no convention attribute, so the Linux library can call it as System V; it unpacks
   the record and calls the program's function with the program's argument. */
static int CallBack(int reason, int mask, void* argument) {
    const struct Callback* callback = argument;
    return callback->function(reason, mask, callback->argument);
}
Status CDECL Forward_fb_shutdown_callback(Status* s, int(CDECL* function)(int, int, void*), int mask,
                                          void* argument) {
    /* Kept for the life of the process, as the library keeps the registration. */
    struct Callback* callback = malloc(sizeof *callback);
    /* When the record cannot be allocated, nothing is registered, and the status vector is filled
       the way the library fills it: error flag, code, end, with the code returned. */
    if (!callback) {
        s[0] = 1;
        s[1] = 335544430; /* isc_virmemexh */
        s[2] = 0;
        return s[1];
    }
    callback->function = function;
    callback->argument = argument;
    /* A null function is passed as null rather than as the adapter, so the library registers no
       callback; the record goes in the argument slot either way. */
    return fb_shutdown_callback(s, function ? CallBack : NULL, mask, callback);
}
/* The library writes straight into the program's buffer, which must be large enough for the
   version text. */
void CDECL Forward_isc_get_client_version(char* buffer) {
    isc_get_client_version(buffer);
}
/* The version numbers come from the Linux library, so the program sees the real client's version. */
int CDECL Forward_isc_get_client_major_version(void) {
    return isc_get_client_major_version();
}
int CDECL Forward_isc_get_client_minor_version(void) {
    return isc_get_client_minor_version();
}
