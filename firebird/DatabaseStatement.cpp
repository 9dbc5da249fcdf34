/*
 * Runs one SQL statement through the client library's DSQL calls on its connection's transaction.
 * Prepare stores the text and its kind. For kinds not run immediately, it allocates, prepares and
 * describes the statement, sizes the output and input descriptors, and binds texts for the
 * markers. Open and Execute run it, either as an immediate execution or through the prepared
 * handle, and record the server's row counts; Fetch decodes each row into Values and Close ends
 * the cursor. The Impl state (handle, descriptors, and the prepared, cursorOpen and pendingRow
 * flags) is shared by all these steps, and each statement registers with its connection so a
 * commit can release the others.
 */
#include "firebird/DatabaseStatement.h"

#include "firebird/internal/StatementImpl.h"

#include <QDate>
#include <QTime>
#include <cstring>

namespace abd {

namespace {
// The time-zone types of a 4.0 server, as a 4.0 client delivers them (the connection asks for the extended
// forms, which carry the zone's offset in minutes after the UTC value).
constexpr short kTimestampTzEx = 32748, kTimeTzEx = 32750, kTimestampTz = 32754, kTimeTz = 32756;

// Bytes to allocate for one column's data. A VARYING value carries a 2-byte length before its
// sqllen bytes of text, so VARCHAR(10) takes 12; every other type takes sqllen, but never less
// than 1, so each column gets a non-empty buffer.
int ColumnBufferSize(const XSQLVAR& v) {
    // The low bit of sqltype marks a nullable column; it is masked off here and in the other type
    // switches.
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        return v.sqllen + 2;
    default:
        return v.sqllen > 0 ? v.sqllen : 1;
    }
}

// An integer type with a negative scale is reported as NUMERIC whatever its storage size, and any
// type not listed as UNKNOWN.
QString TypeNameOf(const XSQLVAR& v) {
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        return QStringLiteral("CHAR");
    case SQL_VARYING:
        return QStringLiteral("VARCHAR");
    case SQL_SHORT:
        return v.sqlscale < 0 ? QStringLiteral("NUMERIC") : QStringLiteral("SMALLINT");
    case SQL_LONG:
        return v.sqlscale < 0 ? QStringLiteral("NUMERIC") : QStringLiteral("INTEGER");
    case SQL_INT64:
        return v.sqlscale < 0 ? QStringLiteral("NUMERIC") : QStringLiteral("BIGINT");
    case SQL_FLOAT:
        return QStringLiteral("FLOAT");
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QStringLiteral("DOUBLE PRECISION");
    case SQL_TIMESTAMP:
        return QStringLiteral("TIMESTAMP");
    case kTimestampTz:
    case kTimestampTzEx:
        return QStringLiteral("TIMESTAMP WITH TIME ZONE");
    case kTimeTz:
    case kTimeTzEx:
        return QStringLiteral("TIME WITH TIME ZONE");
    case SQL_TYPE_DATE:
        return QStringLiteral("DATE");
    case SQL_TYPE_TIME:
        return QStringLiteral("TIME");
    case SQL_BLOB:
        return QStringLiteral("BLOB");
    case SQL_BOOLEAN:
        return QStringLiteral("BOOLEAN");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Text uses its declared byte length, the listed types fixed widths, and everything else 20,
// including FLOAT, DOUBLE, BLOB and the time-zone types.
int DisplayWidthOf(const XSQLVAR& v) {
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        return v.sqllen;
    case SQL_SHORT:
        return 6;
    case SQL_LONG:
        return 11;
    case SQL_INT64:
        return 20;
    case SQL_TIMESTAMP:
        return 19;
    case SQL_TYPE_DATE:
        return 10;
    case SQL_TYPE_TIME:
        return 8;
    case SQL_BOOLEAN:
        return 5;
    default:
        return 20;
    }
}

/// A scaled integer as a fixed-point value with 4 decimal places.
std::int64_t ToScale4(std::int64_t value, int scale) {
    // Moves the decimal point from the column's scale to 4 places. 12345 with scale -2 (123.45)
    // gives shift 2 and 1234500; 1234567 with scale -6 gives shift -2 and 12345, with the dropped
    // digits truncated toward zero.
    int shift = 4 + scale;
    while (shift > 0)
        value *= 10, --shift;
    while (shift < 0)
        value /= 10, ++shift;
    return value;
}

// Days are counted from 17 November 1858, so 0 gives that date and a negative count a date before
// it.
QDate DateOf(ISC_DATE days) {
    return QDate(1858, 11, 17).addDays(days);
}

// The value is in tenths of a millisecond since midnight; dividing by 10 gives milliseconds, so
// 36000000 becomes 01:00:00.
QTime TimeOf(ISC_TIME t) {
    return QTime(0, 0).addMSecs(static_cast<int>(t / 10));
}

} // namespace

// ---- SqlDescription ----

void SqlDescription::Resize(int columns) {
    // At least one slot is always allocated, so a describe call has a descriptor to write into
    // even when no columns are expected.
    const int n = columns < 1 ? 1 : columns;
    // XSQLDA_LENGTH gives the byte size of a descriptor with n slots; zero-filling clears every
    // earlier description and data pointer.
    storage_.assign(XSQLDA_LENGTH(n), 0);
    Get()->version = SQLDA_VERSION1;
    // sqln is the capacity the server may fill; sqld, set by describe, is how many slots it needs.
    Get()->sqln = static_cast<short>(n);
    // The old buffers are dropped because the fresh descriptor no longer points into them;
    // AllocateBuffers must run again after the next describe.
    buffers_.clear();
    indicators_.clear();
}

void SqlDescription::AllocateBuffers(bool allNull) {
    XSQLDA* da = Get();
    // One buffer and one indicator per described column (sqld, not the capacity sqln). Each
    // sqldata and sqlind points into these vectors, so the pointers hold only until the vectors
    // are reassigned here or in Resize.
    buffers_.assign(da->sqld, {});
    indicators_.assign(da->sqld, allNull ? -1 : 0);
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        buffers_[i].assign(ColumnBufferSize(v), 0);
        v.sqldata = buffers_[i].data();
        v.sqlind = &indicators_[i];
        // Setting the nullable bit makes the server read the indicator, so with allNull every
        // marker starts as NULL (-1) until BindText gives it a value.
        if (allNull)
            v.sqltype |= 1;
    }
}

void SqlDescription::BindText(int index, const QByteArray& bytes) {
    XSQLVAR& v = Get()->sqlvar[index];
    const short type = v.sqltype & ~1;
    // A text column keeps its character set; any other takes the connection's.
    if (type != SQL_TEXT && type != SQL_VARYING)
        v.sqlsubtype = 0;
    // Every bound value goes as a nullable CHAR of exactly the given bytes with no scale, leaving
    // the conversion to the marker's declared type to the server.
    v.sqltype = SQL_TEXT | 1;
    v.sqlscale = 0;
    buffers_[index].assign(bytes.constData(), bytes.constData() + bytes.size());
    // An empty text still gets a one-byte buffer so sqldata has storage to point at, while sqllen
    // stays 0.
    if (buffers_[index].empty())
        buffers_[index].push_back(0);
    // The assign above may have reallocated the buffer, so the data pointer is set again after it.
    v.sqldata = buffers_[index].data();
    v.sqllen = static_cast<short>(bytes.size());
    // Marks the value as present, undoing the -1 that AllocateBuffers(true) set.
    indicators_[index] = 0;
}

// ---- Impl ----

void DatabaseStatement::Impl::BindParameters() {
    auto& c = Conn();
    // Values pair with markers by position. Values beyond the marker count are ignored, and a
    // marker whose optional is empty keeps its indicator, which is NULL after
    // AllocateBuffers(true).
    for (int i = 0; i < in.Count() && i < static_cast<int>(parameters.size()); ++i)
        if (parameters[i])
            in.BindText(i, c.Encode(*parameters[i]));
}

void DatabaseStatement::Impl::Release() noexcept {
    // Only a live handle on a connection with a loaded client library is freed on the server.
    // DSQL_drop frees the handle itself, and errors go to a throwaway status array so nothing is
    // thrown.
    if (handle && connection && connection->d->lib) {
        const ServerWait::Call waiting;
        ISC_STATUS_ARRAY ignored{};
        connection->d->lib->Api().isc_dsql_free_statement(ignored, &handle, DSQL_drop);
    }
    // The fields are reset in every case, so the statement reads as unprepared with no cursor or
    // pending row even when the server call was skipped.
    handle = 0;
    prepared = false;
    cursorOpen = false;
    pendingRow = false;
}

void DatabaseStatement::Impl::Describe() {
    auto& c = Conn();
    // Describes into a one-slot descriptor first. When the server reports more columns (sqld) than
    // slots (sqln), the descriptor is resized to sqld and described again, so 5 columns take two
    // calls and a single column takes one.
    out.Resize(1);
    c.Check(c.Api().isc_dsql_describe(c.status, &handle, SQLDA_VERSION1, out.Get()));
    if (out.Get()->sqld > out.Get()->sqln) {
        const int n = out.Get()->sqld;
        out.Resize(n);
        c.Check(c.Api().isc_dsql_describe(c.status, &handle, SQLDA_VERSION1, out.Get()));
    }
    out.AllocateBuffers(false);
    // The markers are described the same way into the input descriptor.
    in.Resize(1);
    c.Check(c.Api().isc_dsql_describe_bind(c.status, &handle, SQLDA_VERSION1, in.Get()));
    if (in.Get()->sqld > in.Get()->sqln) {
        const int n = in.Get()->sqld;
        in.Resize(n);
        c.Check(c.Api().isc_dsql_describe_bind(c.status, &handle, SQLDA_VERSION1, in.Get()));
    }
    // Every marker goes as NULL unless a value was given for it.
    in.AllocateBuffers(true);
    // Values given before preparing are bound here, once the buffers exist.
    BindParameters();

    columns.clear();
    for (int i = 0; i < out.Count(); ++i) {
        const XSQLVAR& v = out.Get()->sqlvar[i];
        // The alias is used when the server gives one, otherwise the field name, decoded for
        // exactly the reported length.
        const char* alias = v.aliasname_length > 0 ? v.aliasname : v.sqlname;
        const short length = v.aliasname_length > 0 ? v.aliasname_length : v.sqlname_length;
        columns.push_back({c.Decode(alias, length), TypeNameOf(v), DisplayWidthOf(v)});
    }
}

void DatabaseStatement::Impl::PrepareOnServer() {
    auto& c = Conn();
    // The prepare call needs a transaction handle, so one is ensured first; this statement's
    // earlier handle is dropped before a new one is allocated.
    c.EnsureTransaction(kind);
    Release();
    c.Check(c.Api().isc_dsql_allocate_statement(c.status, &c.db, &handle));
    const QByteArray sql = c.Encode(text);
    // A text of 65536 bytes or more does not fit the 16-bit length. 0 makes the client library
    // read up to the terminating NUL, which QByteArray keeps after its data.
    const auto length = sql.size() >= 65536 ? 0 : static_cast<unsigned short>(sql.size());
    // Counted before the attempt, so a failed prepare is counted too.
    ++c.prepareCount;
    try {
        c.Check(c.Api().isc_dsql_prepare(c.status, &c.tr, &handle, length, sql.constData(),
                                         static_cast<unsigned short>(c.dialect), nullptr));
        const char item = isc_info_sql_stmt_type;
        char reply[64] = {};
        // The reply is a tag, a 2-byte little-endian length and the value: the statement-type tag,
        // 4, 0 and four bytes gives len 4, and those bytes are read as the type.
        c.Check(c.Api().isc_dsql_sql_info(c.status, &handle, 1, &item, sizeof reply, reply));
        // Stays 0 when the reply has no type item or a length outside 1..4.
        serverType = 0;
        if (reply[0] == isc_info_sql_stmt_type) {
            const int len =
                static_cast<unsigned char>(reply[1]) | (static_cast<unsigned char>(reply[2]) << 8);
            if (len > 0 && len <= 4)
                serverType = static_cast<int>(c.Api().isc_portable_integer(
                    reinterpret_cast<const ISC_UCHAR*>(reply + 3), static_cast<short>(len)));
        }
        Describe();
    } catch (...) {
        // Any failure after allocation drops the handle before the error goes on, so prepared
        // becomes true only when the whole sequence, Describe included, succeeded.
        Release();
        throw;
    }
    prepared = true;
}

// Runs before a COMMIT or ROLLBACK text executes immediately. Each released statement, the
// connection's scalar one included, reads as unprepared and is prepared again by Open or Execute
// on its next run.
void DatabaseStatement::Impl::FreeOtherStatementsOfTransaction() {
    auto& c = Conn();
    if (c.scalar && c.scalar->d.get() != this)
        c.scalar->d->Release();
    for (DatabaseStatement* s : c.statements)
        if (s->d.get() != this)
            s->d->Release();
}

void DatabaseStatement::Impl::ExecuteImmediate() {
    auto& c = Conn();
    c.EnsureTransaction(kind);
    if (kind == StatementKind::Commit || kind == StatementKind::Rollback)
        FreeOtherStatementsOfTransaction();
    const QByteArray sql = c.Encode(text);
    const auto length = sql.size() >= 65536 ? 0 : static_cast<unsigned short>(sql.size());
    c.Check(c.Api().isc_dsql_execute_immediate(c.status, &c.db, &c.tr, length, sql.constData(),
                                               static_cast<unsigned short>(c.dialect), nullptr));
    // After a COMMIT, ROLLBACK or START TRANSACTION the level list is rebuilt. If the call left a
    // transaction handle, it gets one level named by the next serial (serial 4 gives level "5"
    // numbered 5) and the connection is dirty; with no handle the list stays empty and the
    // connection clean.
    if (kind == StatementKind::Commit || kind == StatementKind::Rollback ||
        kind == StatementKind::StartTransaction) {
        c.levels.clear();
        c.autoStarted = c.dirty = false;
        if (c.tr) {
            const int n = ++c.serial;
            c.levels.push_back({QString::number(n), n});
            c.dirty = true;
        }
    } else {
        // Any other immediate statement may have changed data, so the connection is marked dirty.
        c.dirty = true;
    }
}

void DatabaseStatement::Impl::CountRows(bool executed) {
    // -1 means the server gave no count; each run starts from there.
    selected = inserted = updated = deleted = -1;
    auto& c = Conn();
    bool ask = false;
    switch (serverType) {
    case isc_info_sql_stmt_insert:
        // An insert is taken to have added exactly one row, without asking the server.
        inserted = 1;
        selected = updated = deleted = 0;
        return;
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
        ask = true;
        break;
    case isc_info_sql_stmt_exec_procedure:
        // A procedure-type statement is asked only after a real execution, on a Firebird 2.0 or
        // later client, and only when its text is an INSERT, UPDATE, MERGE or DELETE; a plain
        // procedure call gets no count.
        ask = executed && c.lib->IsFirebird(ClientLibrary::kVersion20) &&
              (kind == StatementKind::Insert || kind == StatementKind::Update ||
               kind == StatementKind::Merge || kind == StatementKind::Delete);
        break;
    default:
        break;
    }
    if (!ask)
        return;
    const char item = isc_info_sql_records;
    char reply[1025] = {};
    {
        const ServerWait::Call waiting;
        c.Check(c.Api().isc_dsql_sql_info(c.status, &handle, 1, &item, sizeof reply, reply));
    }
    if (reply[0] != isc_info_sql_records)
        return;
    // After the records tag and its 2-byte total come clusters of tag, 2-byte length and value.
    // Parsing stops at isc_info_end or at a cluster that would run past the total or the buffer,
    // and skips unknown tags; req_update_count, 4, 0, 3, 0, 0, 0 sets updated to 3 and advances at
    // by 7.
    const int total = static_cast<unsigned char>(reply[1]) | (static_cast<unsigned char>(reply[2]) << 8);
    int at = 3;
    const int end = std::min(3 + total, static_cast<int>(sizeof reply));
    while (at + 3 <= end) {
        const unsigned char tag = static_cast<unsigned char>(reply[at]);
        if (tag == isc_info_end)
            break;
        const int len =
            static_cast<unsigned char>(reply[at + 1]) | (static_cast<unsigned char>(reply[at + 2]) << 8);
        if (at + 3 + len > end)
            break;
        const auto value = c.Api().isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(reply + at + 3),
                                                        static_cast<short>(len));
        switch (tag) {
        case isc_info_req_select_count:
            selected = value;
            break;
        case isc_info_req_insert_count:
            inserted = value;
            break;
        case isc_info_req_update_count:
            updated = value;
            break;
        case isc_info_req_delete_count:
            deleted = value;
            break;
        default:
            break;
        }
        at += 3 + len;
    }
}

void DatabaseStatement::Impl::DecodeRow() {
    auto& c = Conn();
    row.clear();
    row.reserve(out.Count());
    for (int i = 0; i < out.Count(); ++i) {
        const XSQLVAR& v = out.Get()->sqlvar[i];
        // A column is NULL only when its nullable bit is set and its indicator is negative; the
        // pointer is checked because a descriptor without buffers has none.
        if ((v.sqltype & 1) && v.sqlind && *v.sqlind < 0) {
            row.push_back(Value::Null());
            continue;
        }
        const char* p = v.sqldata;
        switch (v.sqltype & ~1) {
        case SQL_TEXT: {
            // CHAR values come blank-padded to the declared length; trailing blanks are cut, so
            // "AB  " in a CHAR(4) gives "AB".
            qsizetype n = v.sqllen;
            while (n > 0 && p[n - 1] == ' ')
                --n;
            row.push_back(Value::Text(c.Decode(p, n)));
            break;
        }
        case SQL_VARYING: {
            // The first two bytes hold the actual length; it is capped at sqllen so the read stays
            // within the bytes the buffer holds after the prefix.
            unsigned short n;
            std::memcpy(&n, p, 2);
            row.push_back(Value::Text(c.Decode(p + 2, std::min<int>(n, v.sqllen))));
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // Each width is copied out in native byte order and widened to 64 bits.
            std::int64_t value = 0;
            if ((v.sqltype & ~1) == SQL_SHORT) {
                std::int16_t x;
                std::memcpy(&x, p, 2);
                value = x;
            } else if ((v.sqltype & ~1) == SQL_LONG) {
                std::int32_t x;
                std::memcpy(&x, p, 4);
                value = x;
            } else {
                std::memcpy(&value, p, 8);
            }
            // Scale 0 gives an Integer. A BIGINT of scale -4 is already in the 4-place form and
            // goes as it is; every other scaled value is brought to 4 places, so a scale -2 column
            // storing 12345 becomes 1234500.
            if (v.sqlscale == 0)
                row.push_back(Value::Integer(value));
            else if ((v.sqltype & ~1) == SQL_INT64 && v.sqlscale == -4)
                row.push_back(Value::Decimal(value));
            else
                row.push_back(Value::Currency(ToScale4(value, v.sqlscale)));
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, 4);
            row.push_back(Value::Double(x));
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, p, 8);
            row.push_back(Value::Double(x));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            row.push_back(Value::DateTime(QDateTime(DateOf(ts.timestamp_date), TimeOf(ts.timestamp_time))));
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, p, sizeof x);
            row.push_back(Value::Date(DateOf(x)));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, p, sizeof x);
            row.push_back(Value::Time(TimeOf(x)));
            break;
        }
        case kTimestampTz:
        case kTimestampTzEx: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            std::int16_t offset = 0;
            // The extended form carries, after the UTC timestamp, two further bytes and then the
            // offset in minutes; the plain form is taken with offset 0 and stays in UTC.
            if ((v.sqltype & ~1) == kTimestampTzEx)
                std::memcpy(&offset, p + sizeof ts + 2, 2);
            QDateTime local(DateOf(ts.timestamp_date), TimeOf(ts.timestamp_time));
            // Adding the offset gives the wall-clock time of the value's zone, so offset -180
            // moves 15:00 back to 12:00; the zone itself is not kept.
            row.push_back(Value::DateTime(local.addSecs(offset * 60)));
            break;
        }
        case kTimeTz:
        case kTimeTzEx: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            std::int16_t offset = 0;
            if ((v.sqltype & ~1) == kTimeTzEx)
                std::memcpy(&offset, p + sizeof t + 2, 2);
            // QTime::addSecs wraps past midnight, so 01:00 with offset -180 gives 22:00.
            row.push_back(Value::Time(TimeOf(t).addSecs(offset * 60)));
            break;
        }
        case SQL_BOOLEAN:
            row.push_back(Value::Boolean(*p != 0));
            break;
        case SQL_BLOB:
            // Only a placeholder is produced; the blob's contents are never read.
            row.push_back(Value::Blob(QStringLiteral("(BLOB)")));
            break;
        default:
            row.push_back(Value::Text(QStringLiteral("(?)")));
            break;
        }
    }
}

// ---- DatabaseStatement ----

DatabaseStatement::DatabaseStatement(DatabaseConnection& connection) : d(std::make_unique<Impl>()) {
    d->connection = &connection;
    // Registration lets the connection reach every statement, as FreeOtherStatementsOfTransaction
    // does; the destructor removes it again.
    connection.d->statements.insert(this);
}

DatabaseStatement::~DatabaseStatement() {
    // The server handle is dropped before the statement leaves the connection's set.
    d->Release();
    if (d->connection)
        d->connection->d->statements.erase(this);
}

void DatabaseStatement::Prepare(const QString& text) {
    // Any earlier handle, columns, row and descriptor contents are discarded, so one statement
    // object can be reused for a new text.
    d->Release();
    d->text = text;
    d->kind = StatementKindOf(text);
    d->columns.clear();
    d->row.clear();
    d->out.Resize(1);
    d->in.Resize(1);
    // Immediate kinds stop here without a server call; Open prepares them only to look for
    // columns.
    if (IsImmediateKind(d->kind))
        return;
    auto& c = d->Conn();
    c.EnsureOpen();
    c.Guarded(false, [&] { d->PrepareOnServer(); });
}

namespace {
/// A COMMIT or ROLLBACK statement with no transaction active has nothing to end ("COMMIT; COMMIT;" in a
/// script, or a commit after the connection committed on its own): it does nothing.
bool NothingToEnd(StatementKind kind, const DatabaseConnection::Impl& c) {
    return (kind == StatementKind::Commit || kind == StatementKind::Rollback) && c.levels.empty() && !c.tr;
}

/// Runs one execution of a statement: an error raised there carries the row index 0.
template <class F> auto Executing(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (DatabaseError& e) {
        e.SetRowIndex(0);
        throw;
    }
}
} // namespace

bool DatabaseStatement::Open() {
    auto& c = d->Conn();
    c.EnsureOpen();
    c.lastWarning.reset();
    d->selected = d->inserted = d->updated = d->deleted = -1;
    // A COMMIT or ROLLBACK with nothing to end returns false before any server call, leaving the
    // counters at -1.
    if (NothingToEnd(d->kind, c))
        return false;
    return Executing([&] {
        return c.Guarded(false, [&]() -> bool {
            if (IsImmediateKind(d->kind)) {
                // Prepared only to learn whether it yields columns; it never does, so it runs immediately.
                d->PrepareOnServer();
                const bool columns = d->out.Count() > 0;
                // The handle is dropped either way; when the text does yield columns it falls
                // through, and since Release cleared prepared, it is prepared again below.
                d->Release();
                if (!columns) {
                    d->ExecuteImmediate();
                    return false;
                }
            }
            if (!d->prepared)
                d->PrepareOnServer();
            // Anything but a SELECT is taken to change data, so the connection is marked dirty
            // before executing, even if the execution then fails.
            if (d->kind != StatementKind::Select)
                c.dirty = true;
            // A procedure with outputs returns its single row from the execute call itself. The
            // row is decoded now and held as pending, so the first Fetch returns it without a
            // server call.
            if (d->out.Count() > 0 && d->serverType == isc_info_sql_stmt_exec_procedure) {
                c.Check(c.Api().isc_dsql_execute2(c.status, &c.tr, &d->handle, SQLDA_VERSION1, d->in.Get(),
                                                  d->out.Get()));
                d->DecodeRow();
                d->pendingRow = true;
                d->cursorOpen = true;
                d->CountRows(false);
                return true;
            }
            // Other statements with columns open a server cursor whose rows Fetch reads.
            if (d->out.Count() > 0) {
                c.Check(c.Api().isc_dsql_execute2(c.status, &c.tr, &d->handle, SQLDA_VERSION1, d->in.Get(),
                                                  nullptr));
                d->cursorOpen = true;
                d->CountRows(false);
                return true;
            }
            c.Check(
                c.Api().isc_dsql_execute2(c.status, &c.tr, &d->handle, SQLDA_VERSION1, d->in.Get(), nullptr));
            d->CountRows(true);
            return false;
        });
    });
}

void DatabaseStatement::Execute() {
    auto& c = d->Conn();
    c.EnsureOpen();
    c.lastWarning.reset();
    d->selected = d->inserted = d->updated = d->deleted = -1;
    if (NothingToEnd(d->kind, c))
        return;
    Executing([&] {
        c.Guarded(false, [&] {
            // Immediate kinds are executed directly, without preparing first.
            if (IsImmediateKind(d->kind)) {
                d->ExecuteImmediate();
                return;
            }
            if (!d->prepared)
                d->PrepareOnServer();
            if (d->kind != StatementKind::Select)
                c.dirty = true;
            // Output columns receive their values in the output buffers, but Row() is not
            // refreshed, since DecodeRow is not called here.
            c.Check(c.Api().isc_dsql_execute2(c.status, &c.tr, &d->handle, SQLDA_VERSION1, d->in.Get(),
                                              d->out.Count() > 0 ? d->out.Get() : nullptr));
            d->CountRows(true);
        });
    });
}

bool DatabaseStatement::Fetch() {
    if (!d->cursorOpen)
        return false;
    // The row that Open decoded is handed out first. For a procedure it was the only row, so the
    // cursor closes with it.
    if (d->pendingRow) {
        d->pendingRow = false;
        d->cursorOpen = d->serverType != isc_info_sql_stmt_exec_procedure;
        return true;
    }
    // A procedure has no server cursor: once its row is gone, the next call ends it.
    if (d->serverType == isc_info_sql_stmt_exec_procedure) {
        d->cursorOpen = false;
        return false;
    }
    auto& c = d->Conn();
    return Executing([&] {
        return c.Guarded(true, [&]() -> bool {
            const ISC_STATUS rc = c.Api().isc_dsql_fetch(c.status, &d->handle, SQLDA_VERSION1, d->out.Get());
            if (rc == 0) {
                d->DecodeRow();
                return true;
            }
            // 100 is the fetch call's end-of-stream code, and a stream_eof status counts the same.
            // DSQL_close keeps the prepared handle for another Open, and its errors are ignored.
            if (rc == 100 || (c.status[0] == isc_arg_gds && c.status[1] == isc_stream_eof)) {
                ISC_STATUS_ARRAY ignored{};
                c.Api().isc_dsql_free_statement(ignored, &d->handle, DSQL_close);
                d->cursorOpen = false;
                return false;
            }
            // Any other code goes through Check; the false after it is reached only if Check
            // returns.
            c.Check(rc);
            return false;
        });
    });
}

void DatabaseStatement::Close() {
    if (!d->cursorOpen)
        return;
    // The flags are cleared before the server call, so the statement counts as closed even when
    // that call fails.
    d->cursorOpen = false;
    d->pendingRow = false;
    // Only non-procedure statements have a server cursor to close; errors from a lost connection
    // are ignored.
    if (d->handle && d->serverType != isc_info_sql_stmt_exec_procedure) {
        auto& c = d->Conn();
        const ServerWait::Call waiting;
        const ISC_STATUS rc = c.Api().isc_dsql_free_statement(c.status, &d->handle, DSQL_close);
        if (rc != 0 && !IsLostConnection(c.status))
            c.Check(rc);
    }
}

void DatabaseStatement::SetParameters(std::vector<std::optional<QString>> values) {
    d->parameters = std::move(values);
    // When already prepared, every marker is reset to NULL and the new values bound at once;
    // otherwise Describe binds them on the next prepare.
    if (d->prepared) {
        d->in.AllocateBuffers(true);
        d->BindParameters();
    }
}

void DatabaseStatement::PrepareOnServer(const QString& text) {
    // Prepare alone skips the server for immediate kinds; the code below prepares those too, so
    // the server checks the text without running it.
    Prepare(text);
    if (d->prepared)
        return;
    auto& c = d->Conn();
    c.EnsureOpen();
    c.Guarded(false, [&] { d->PrepareOnServer(); });
}

const QString& DatabaseStatement::Text() const {
    return d->text;
}
StatementKind DatabaseStatement::Kind() const {
    return d->kind;
}
bool DatabaseStatement::CursorOpen() const {
    return d->cursorOpen;
}
const std::vector<ColumnInfo>& DatabaseStatement::Columns() const {
    return d->columns;
}
const std::vector<Value>& DatabaseStatement::Row() const {
    return d->row;
}

std::int64_t DatabaseStatement::RowsAffected() const {
    // Negative counters count as 0: inserted 1 with updated and deleted at -1 gives 1.
    auto counted = [](std::int64_t v) { return v < 0 ? 0 : v; };
    return counted(d->inserted) + counted(d->updated) + counted(d->deleted);
}

bool DatabaseStatement::RowCountKnown() const {
    // A select count alone also makes the count known, though RowsAffected does not add it.
    return d->inserted >= 0 || d->updated >= 0 || d->deleted >= 0 || d->selected >= 0;
}

} // namespace abd
