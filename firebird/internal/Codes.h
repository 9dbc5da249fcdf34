#pragma once

// The client library's numbers that the pure encoders and readers use without its header: the block items,
// the reply tags and the status codes, each under the name the client's header gives it (without "isc_"). The
// one place to look a number up; the encoders' tests check the bytes they give.

#include <cstdint>

namespace abd::codes {

// Attach items.
constexpr std::uint8_t dpb_version1 = 1, dpb_page_size = 4, dpb_no_garbage_collect = 16, dpb_user_name = 28,
                       dpb_password = 29, dpb_lc_ctype = 48, dpb_connect_timeout = 57, dpb_sql_dialect = 63,
                       dpb_utf8_filename = 77, dpb_set_bind = 93;

// Transaction items.
constexpr std::uint8_t tpb_consistency = 1, tpb_concurrency = 2, tpb_version3 = 3, tpb_wait = 6,
                       tpb_nowait = 7, tpb_read = 8, tpb_write = 9, tpb_read_committed = 15,
                       tpb_rec_version = 17;

// Service attach and request items.
constexpr std::uint8_t spb_version = 2, spb_current_version = 2, spb_user_name = 28, spb_password = 29,
                       spb_connect_timeout = 57, spb_utf8_filename = 118, action_svc_backup = 1,
                       action_svc_restore = 2, spb_dbname = 106, spb_verbose = 107, spb_options = 108,
                       spb_bkp_file = 5, spb_bkp_length = 7, spb_res_buffers = 9, spb_res_page_size = 10,
                       spb_res_fix_fss_data = 13, spb_res_fix_fss_metadata = 14,
                       // Firebird 5 and later; the restore's item has the same number.
    spb_bkp_parallel_workers = 21;

// The properties action: a database's shutdown and its return online.
constexpr std::uint8_t action_svc_properties = 8, spb_prp_attachments_shutdown = 42,
                       spb_prp_shutdown_mode = 44, spb_prp_online_mode = 45, spb_prp_sm_normal = 0,
                       spb_prp_sm_multi = 1;

// Backup options, in the order of the program's own backup options; then two that a 3.0 client knows.
constexpr std::uint32_t spb_bkp_ignore_checksums = 0x01, spb_bkp_ignore_limbo = 0x02,
                        spb_bkp_metadata_only = 0x04, spb_bkp_no_garbage_collect = 0x08,
                        spb_bkp_old_descriptions = 0x10, spb_bkp_non_transportable = 0x20,
                        spb_bkp_convert = 0x40, spb_bkp_expand = 0x80, spb_bkp_no_triggers = 0x8000,
                        spb_bkp_zip = 0x10000;

// Restore options.
constexpr std::uint32_t spb_res_metadata_only = spb_bkp_metadata_only, spb_res_deactivate_idx = 0x0100,
                        spb_res_no_shadow = 0x0200, spb_res_no_validity = 0x0400,
                        spb_res_one_at_a_time = 0x0800, spb_res_replace = 0x1000, spb_res_create = 0x2000,
                        spb_res_use_all_space = 0x4000, spb_res_validate = 0x8000;

// Service reply tags.
constexpr std::uint8_t info_end = 1, spb_num_att = 5, spb_num_db = 6, info_svc_svr_db_info = 50,
                       info_svc_server_version = 55, info_svc_line = 62, info_svc_timeout = 64,
                       info_svc_running = 67, info_flag_end = 127;

// Status vector argument types.
constexpr std::intptr_t arg_gds = 1, arg_string = 2, arg_cstring = 3, arg_number = 4, arg_warning = 18;

// Status codes.
constexpr std::intptr_t deadlock = 335544336, from_no_match = 335544338, lock_conflict = 335544345,
                        no_meta_update = 335544351, stream_eof = 335544374, unavailable = 335544375,
                        random = 335544382, sqlerr = 335544436, foreign_key = 335544466, login = 335544472,
                        record_lock = 335544476, prcmismat = 335544512, except = 335544517,
                        shutdown = 335544528, dsql_error = 335544569, dsql_relation_err = 335544580,
                        dsql_procedure_err = 335544581, conn_lost = 335544648, sing_select_err = 335544652,
                        unique_key_violation = 335544665, network_error = 335544721,
                        net_write_err = 335544727, lost_db_connection = 335544741, cancelled = 335544794,
                        att_shutdown = 335544856;
// Objects not found, as the metadata updates say it.
constexpr std::intptr_t dyn_filter_not_found = 336068645, dyn_func_not_found = 336068649,
                        dyn_index_not_found = 336068656, dyn_view_not_found = 336068662,
                        dyn_domain_not_found = 336068697, dyn_proc_not_found = 336068748,
                        dyn_exception_not_found = 336068752, dyn_proc_param_not_found = 336068754,
                        dyn_trig_not_found = 336068755, dyn_charset_not_found = 336068759,
                        dyn_collation_not_found = 336068760, dyn_role_not_found = 336068763,
                        dyn_gen_not_found = 336068822, dyn_table_not_found = 336068849,
                        dyn_package_not_found = 336068864, dyn_schema_not_found = 336068865,
                        dsql_table_not_found = 336397206, dsql_view_not_found = 336397207;
// An object not found, as servers before 2.0 numbered it; later headers no longer name it.
constexpr std::intptr_t dyn_old_not_found = 336068783;
// The SQL code of "no more rows", which stands in the status's place.
constexpr std::intptr_t sql_no_data = 100;

} // namespace abd::codes
