/*
 * Declares the table of client-library entry points, each field a pointer typed from ibase.h's own
 * declaration, and the record that isc_start_multiple reads for each database in its vector. Two
 * X-macro lists name the entry points, and ClientApi expands both with a macro that declares one
 * field per name, so a name added to a list becomes a field. Every field starts null and holds
 * whatever is stored into it later.
 */
#pragma once
// Private to the firebird library: the typed table of client-library entry points.

#include <ibase.h>

#ifndef isc_spb_bkp_zip
// Defined only when ibase.h lacks it, with the same number as codes::spb_bkp_zip, so code using
// the header's name still compiles.
#define isc_spb_bkp_zip 0x10000
#endif

namespace abd {

// Each X(name) names a function that ibase.h declares; the macro passed as X decides what each
// name expands to.
#define ABD_REQUIRED_ENTRY_POINTS(X)                                                                         \
    X(isc_attach_database)                                                                                   \
    X(isc_detach_database)                                                                                   \
    X(isc_drop_database)                                                                                     \
    X(isc_database_info)                                                                                     \
    X(isc_start_multiple)                                                                                    \
    X(isc_commit_transaction)                                                                                \
    X(isc_rollback_transaction)                                                                              \
    X(isc_dsql_allocate_statement)                                                                           \
    X(isc_dsql_prepare)                                                                                      \
    X(isc_dsql_describe)                                                                                     \
    X(isc_dsql_describe_bind)                                                                                \
    X(isc_dsql_sql_info)                                                                                     \
    X(isc_dsql_execute2)                                                                                     \
    X(isc_dsql_execute_immediate)                                                                            \
    X(isc_dsql_fetch)                                                                                        \
    X(isc_dsql_free_statement)                                                                               \
    X(isc_interprete)                                                                                        \
    X(isc_sqlcode)                                                                                           \
    X(isc_sql_interprete)                                                                                    \
    X(isc_portable_integer)                                                                                  \
    X(isc_service_attach)                                                                                    \
    X(isc_service_detach)                                                                                    \
    X(isc_service_query)                                                                                     \
    X(isc_service_start)

// Kept as a list of its own, apart from the required one, with the same X(name) form.
#define ABD_OPTIONAL_ENTRY_POINTS(X)                                                                         \
    X(fb_interpret)                                                                                          \
    X(fb_sqlstate)                                                                                           \
    X(fb_ping)                                                                                               \
    X(fb_cancel_operation)                                                                                   \
    X(fb_shutdown)                                                                                           \
    X(fb_shutdown_callback)                                                                                  \
    X(isc_get_client_version)                                                                                \
    X(isc_get_client_major_version)                                                                          \
    X(isc_get_client_minor_version)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The diagnostic push around this struct silences the warnings that naming deprecated header
// declarations through decltype would raise.
struct ClientApi {
// The :: takes the type from the global function, not from the field of the same name that this
// line declares; a call through the field is then checked against the header's own signature.
#define ABD_DECLARE(name) decltype(&::name) name = nullptr;
    ABD_REQUIRED_ENTRY_POINTS(ABD_DECLARE)
    ABD_OPTIONAL_ENTRY_POINTS(ABD_DECLARE)
#undef ABD_DECLARE
};
#pragma GCC diagnostic pop

/// One database entry of isc_start_multiple's vector, as the client library reads it.
struct TransactionEntry {
    // isc_start_multiple reads these fields in this order and with these types, so neither may
    // change: a pointer to the attachment's handle, then the transaction block's length and its
    // bytes.
    isc_db_handle* Database;
    int TpbLength;
    const ISC_SCHAR* Tpb;
};

} // namespace abd
