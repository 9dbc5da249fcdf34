/*
 * Keeps one attachment and one transaction for a connection through the client library's API
 * table. Attach makes the handle and reads the server version and attachment id, DropAttachment
 * tears everything down while ignoring errors, and Recover calls Attach again after a lost
 * connection. The levels vector is the transaction stack. Its first entry is the real transaction
 * and each later one is a savepoint, and EndInnermost unwinds them one at a time. Public calls
 * reopen a closed connection through EnsureOpen. A pending lostTransaction blocks Commit and Close
 * until Rollback clears it, and every close path ends by calling NotifyClosed.
 */
#include "firebird/DatabaseConnection.h"

#include "firebird/Encoding.h"
#include "firebird/internal/ConnectionImpl.h"
#include "firebird/internal/StatementImpl.h"

#include <chrono>
#include <thread>

namespace abd {

// ---- Impl ----

QByteArray DatabaseConnection::Impl::Encode(const QString& text) const {
    // utf8 is set only by Attach, so texts encoded before the first attach use the Impl's default.
    return utf8 ? text.toUtf8() : ToCodePage(text);
}

QString DatabaseConnection::Impl::Decode(const char* data, qsizetype size) const {
    return utf8 ? QString::fromUtf8(data, size) : FromCodePage(data, size);
}

// Loads the library if needed, encodes the connection target, and attaches under the library
// mutex. It then reads the version and attachment id, and a failure after the attach drops the new
// attachment before rethrowing.
void DatabaseConnection::Impl::Attach() {
    lib = &ClientLibrary::Load();
    const QString charset = params.Value(QStringLiteral("CharacterSet"));
    // Case-insensitive: "utf8" or "Unicode_FSS" select UTF-8, while anything else, empty included,
    // selects the code page.
    utf8 = charset.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0 ||
           charset.compare(QStringLiteral("UNICODE_FSS"), Qt::CaseInsensitive) == 0;
    const QString dialectText = params.Value(QStringLiteral("SQLDialect"));
    // An empty value gives dialect 3 and "1" gives 1. Text that is not a number gives 0, from
    // toInt.
    dialect = dialectText.isEmpty() ? 3 : dialectText.toInt();

    const ClientInfo client = InfoOf(*lib, self->Platform);
    const Bytes dpb = BuildAttachBlock(params, dialect, client);
    const QString target = BuildConnectionString(params);
    // No encoding is returned when some character of the target cannot be carried. The raised text
    // then quotes the character that UncarriedCharacter reports.
    const std::optional<QByteArray> encoded = EncodeExactly(target, client.DatabaseText());
    if (!encoded)
        throw UncarriedText(
            QStringLiteral("O nome do banco de dados tem um caractere que não pode ser enviado como "
                           "está (\"%1\").")
                .arg(*UncarriedCharacter(target, client.DatabaseText())));
    const QByteArray& name = *encoded;

    const ServerWait::Call waiting;
    {
        std::lock_guard lock(lib->Mutex());
        // The attach call writes the new handle into db, and the Firebird API requires that handle
        // to be zero on input.
        db = 0;
        const ISC_STATUS rc = Api().isc_attach_database(status, static_cast<short>(name.size()),
                                                        name.constData(), &db, static_cast<short>(dpb.size()),
                                                        reinterpret_cast<const ISC_SCHAR*>(dpb.data()));
        // Placed before Check so the handlers are restored whether the attach worked or failed;
        // call_once in the library limits this to the first attach.
        lib->KeepSignalHandlers();
        Check(rc);
    }
    // Published only after a successful attach, so a CancelOperation from another thread never
    // sees a half-made handle.
    cancellable = db;

    try {
        const char item =
            lib->Brand() == ClientBrand::InterBase ? isc_info_version : isc_info_firebird_version;
        // 32761 bytes still fits the short length that isc_database_info takes.
        std::vector<char> reply(32761);
        Check(Api().isc_database_info(status, &db, 1, &item, static_cast<short>(reply.size()), reply.data()));
        // item, 2-byte length, count, then counted strings: the second when there are two, else the first.
        if (static_cast<unsigned char>(reply[0]) == static_cast<unsigned char>(item)) {
            // For example, the bytes item, lenLo, lenHi, 2, then 3 "abc", then 3 "def" give texts
            // ["abc","def"], and serverVersion becomes "def".
            const int count = static_cast<unsigned char>(reply[3]);
            std::size_t at = 4;
            QStringList texts;
            for (int i = 0; i < count && at < reply.size(); ++i) {
                const std::size_t len = static_cast<unsigned char>(reply[at]);
                // A counted string running past the buffer ends the scan, and the strings read so
                // far are kept.
                if (at + 1 + len > reply.size())
                    break;
                texts << QString::fromLatin1(reply.data() + at + 1, static_cast<qsizetype>(len));
                at += 1 + len;
            }
            serverVersion = texts.size() >= 2 ? texts[1] : texts.value(0);
        }
        // The attachment's number at the server (MON$ATTACHMENT_ID), for a look at it from elsewhere.
        const char idItem = isc_info_attachment_id;
        char idReply[16] = {};
        attachmentId = 0;
        // A failed id query raises nothing: attachmentId stays 0 and the attach still counts as
        // done.
        if (Api().isc_database_info(status, &db, 1, &idItem, sizeof idReply, idReply) == 0 &&
            idReply[0] == idItem) {
            const int length = static_cast<unsigned char>(idReply[1]) | static_cast<unsigned char>(idReply[2])
                                                                            << 8;
            // Little-endian, capped at 8 bytes for the int64. For example, length 2 with bytes
            // 0x2A 0x01 gives 0x012A = 298.
            for (int i = std::min(length, 8) - 1; i >= 0; --i)
                attachmentId = attachmentId << 8 | static_cast<unsigned char>(idReply[3 + i]);
        }
    } catch (...) {
        // Catches everything so no attachment is left behind, then rethrows the original error.
        DropAttachment();
        throw;
    }
}

// Runs before any transaction end or detach, so each statement's Release comes first, the scalar
// statement before the listed ones.
void DatabaseConnection::Impl::ReleaseStatements() noexcept {
    if (scalar)
        scalar->d->Release();
    for (DatabaseStatement* s : statements)
        s->d->Release();
}

// Every status is ignored here. The handles and transaction state end up zeroed even when lib is
// null or a call fails.
void DatabaseConnection::Impl::DropAttachment() noexcept {
    ReleaseStatements();
    if (tr && lib) {
        const ServerWait::Call waiting;
        ISC_STATUS_ARRAY ignored{};
        lib->Api().isc_rollback_transaction(ignored, &tr);
    }
    tr = 0;
    levels.clear();
    autoStarted = dirty = false;
    cancellable = 0;
    if (db && lib) {
        const ServerWait::Call waiting;
        std::lock_guard lock(lib->Mutex());
        ISC_STATUS_ARRAY ignored{};
        lib->Api().isc_detach_database(ignored, &db);
    }
    db = 0;
}

// Returns false when Stop is asked for during the pause, which tells Recover to make no further
// attempt. Without a Stop it sleeps the whole pause.
bool DatabaseConnection::Impl::PauseBeforeAttempt() {
    const std::chrono::milliseconds pause(reconnectPauseMs);
    if (self->Stop)
        return !self->Stop->WaitFor(pause);
    std::this_thread::sleep_for(pause);
    return true;
}

// Iterates a copy, and the count check skips any listener that an earlier one removed.
void DatabaseConnection::Impl::NotifyClosed() {
    // Listeners may remove themselves (or their statements) while being told.
    const auto listeners = closeListeners;
    for (const auto& [id, listener] : listeners)
        if (closeListeners.count(id))
            listener();
}

// Makes up to three attach attempts. A DatabaseError is kept and the next attempt is made, while
// any other exception ends recovery at once. Each way out that fails leaves the connection Closed
// and tells the listeners.
void DatabaseConnection::Impl::Recover() {
    recovering = true;
    state = ConnectionState::Recovering;
    DropAttachment();
    serial = 0;
    std::optional<DatabaseError> last;
    // With a 3000 ms pause, attempts start at about 0 s, 3 s and 6 s, plus the time each attach
    // takes.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1 && !PauseBeforeAttempt())
            break;
        try {
            Attach();
            state = ConnectionState::Open;
            recovering = false;
            return;
        } catch (const DatabaseError& e) {
            last = e;
        } catch (...) {
            recovering = false;
            state = ConnectionState::Closed;
            NotifyClosed();
            throw;
        }
    }
    recovering = false;
    state = ConnectionState::Closed;
    NotifyClosed();
    throw *last; // the first attempt runs without a pause, so there is always one
}

void DatabaseConnection::Impl::EnsureOpen() {
    if (state == ConnectionState::Closed)
        self->Open();
}

// An ordinary statement with no level open starts an automatic transaction. Transaction-control
// statements never start one.
void DatabaseConnection::Impl::EnsureTransaction(StatementKind kind) {
    if (lostTransaction)
        throw *lostTransaction;
    if (!levels.empty() || kind == StatementKind::StartTransaction || kind == StatementKind::Commit ||
        kind == StatementKind::Rollback)
        return;
    StartTransactionLevel(true);
}

void DatabaseConnection::Impl::StartTransactionLevel(bool automatic) {
    if (lostTransaction)
        throw *lostTransaction;
    // With no level open, a real transaction is started and named by its serial, so serial 0 gives
    // level "1".
    if (levels.empty()) {
        const Bytes tpb = BuildTransactionBlock(self->TransactionIsolation, self->ReadOnly, self->LockWait);
        Guarded(false, [&] {
            TransactionEntry teb{&db, static_cast<int>(tpb.size()),
                                 reinterpret_cast<const ISC_SCHAR*>(tpb.data())};
            std::lock_guard lock(lib->Mutex());
            tr = 0;
            Check(Api().isc_start_multiple(status, &tr, 1, &teb));
        });
        // An automatic start is marked not dirty and an explicit one dirty.
        const int n = ++serial;
        levels.push_back({QString::number(n), n});
        autoStarted = automatic;
        dirty = !automatic;
        return;
    }
    // With levels ["1"] and serial 1, this runs SAVEPOINT SP_2. serial and levels change only
    // after that statement succeeds.
    const int n = serial + 1;
    const QString name = QStringLiteral("SP_") + QString::number(n);
    ExecuteImmediateInTransaction(QStringLiteral("SAVEPOINT ") + name);
    serial = n;
    levels.push_back({name, n});
    dirty = true;
}

void DatabaseConnection::Impl::ExecuteImmediateInTransaction(const QString& text) {
    const QByteArray sql = Encode(text);
    // Runs in the current transaction tr with the connection's dialect, so savepoint statements
    // affect the transaction in progress.
    Check(Api().isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(),
                                           static_cast<unsigned short>(dialect), nullptr));
}

void DatabaseConnection::Impl::EndInnermost(bool commit) {
    if (levels.empty())
        return;
    const ServerWait::Call waiting;
    // With two or more levels only the innermost savepoint is released or rolled back, and the
    // real transaction stays open.
    if (levels.size() >= 2) {
        const QString name = levels.back().Name;
        ExecuteImmediateInTransaction(
            (commit ? QStringLiteral("RELEASE SAVEPOINT ") : QStringLiteral("ROLLBACK TO SAVEPOINT ")) +
            name);
        levels.pop_back();
        return;
    }
    // With the last level, the statements are released before the transaction handle ends.
    ReleaseStatements();
    if (commit) {
        // A failed commit (a lost connection included) raises and leaves the transaction and its levels as
        // they were, so that a rollback can follow.
        Check(Api().isc_commit_transaction(status, &tr));
    } else {
        const ISC_STATUS rc = Api().isc_rollback_transaction(status, &tr);
        // A rollback that fails only because the connection is gone counts as done, and the state
        // below is cleared.
        if (rc != 0 && !IsLostConnection(status))
            Check(rc);
    }
    tr = 0;
    levels.clear();
    autoStarted = dirty = false;
}

// ---- DatabaseConnection ----

DatabaseConnection::DatabaseConnection(QString name, ConnectionSettings settings)
    : d(std::make_unique<Impl>()) {
    d->self = this;
    d->name = std::move(name);
    d->params = std::move(settings);
}

DatabaseConnection::~DatabaseConnection() {
    // Cleared so that Close does not raise for a lost transaction. Close then commits whatever
    // levels are still active.
    d->lostTransaction.reset();
    try {
        Close();
    } catch (...) {
        // Any failure while closing falls back to a detach that commits nothing.
        d->DropAttachment();
    }
    d->scalar.reset();
    for (DatabaseStatement* s : d->statements)
        s->d->connection = nullptr;
}

const QString& DatabaseConnection::Name() const {
    return d->name;
}
const ConnectionSettings& DatabaseConnection::Params() const {
    return d->params;
}
QString DatabaseConnection::Param(const QString& name) const {
    return d->params.Value(name);
}

void DatabaseConnection::SetParam(const QString& name, const QString& value) {
    // A new setting never keeps work that nobody committed.
    CloseWithoutCommit();
    d->params.SetValue(name, value);
}

void DatabaseConnection::CloseWithoutCommit() {
    if (Connected() && InTransaction()) {
        try {
            // The whole transaction, its savepoints with it: the close would commit any level left.
            if (d->lostTransaction) {
                d->lostTransaction.reset();
            } else {
                d->EnsureOpen();
                // The savepoint entries are dropped without running ROLLBACK TO, since rolling
                // back the transaction undoes them all.
                if (d->levels.size() > 1)
                    d->levels.erase(d->levels.begin() + 1, d->levels.end());
                d->EndInnermost(false);
            }
        } catch (...) {
            // A failed rollback still ends the attachment, without the commit that Close would
            // make, before rethrowing.
            Disconnect();
            throw;
        }
    }
    // No level is left at this point, so Close has nothing to commit and only detaches.
    Close();
}

void DatabaseConnection::SetReconnectPause(int milliseconds) {
    d->reconnectPauseMs = milliseconds;
}

void DatabaseConnection::Open() {
    // Does nothing unless the connection is Closed, so a second Open call cannot attach twice.
    if (d->state != ConnectionState::Closed)
        return;
    d->state = ConnectionState::Connecting;
    d->serial = 0;
    d->levels.clear();
    try {
        try {
            d->Attach();
        } catch (const DatabaseError& e) {
            // Only a lost server with AutoReconnect on goes to Recover. Every other error reaches
            // the outer catch.
            if (e.Kind() != ekServerGone || !AutoReconnect)
                throw;
            // The recovery's attachment is the connection's: an opening that recovered is complete, and is
            // not run again (that would attach a second time and leave the first attachment behind).
            d->Recover();
        }
    } catch (...) {
        // Whatever attachment exists is dropped and the state returns to Closed before rethrowing.
        d->DropAttachment();
        d->state = ConnectionState::Closed;
        throw;
    }
    d->state = ConnectionState::Open;
}

void DatabaseConnection::Close() {
    if (d->state == ConnectionState::Closed)
        return;
    // Closing commits: a transaction that was lost cannot be, and the caller has to roll it back first.
    if (d->lostTransaction)
        throw *d->lostTransaction;
    d->ReleaseStatements();
    // Commits innermost first: savepoints are released, then the transaction is committed. A
    // commit that raises leaves the state Open.
    while (!d->levels.empty())
        d->EndInnermost(true);
    d->cancellable = 0;
    if (d->db) {
        const ServerWait::Call waiting;
        std::lock_guard lock(d->lib->Mutex());
        const ISC_STATUS rc = d->Api().isc_detach_database(d->status, &d->db);
        // The handles are zeroed and the state set to Closed before the status is checked, so even
        // a failed detach leaves the connection closed.
        d->db = 0;
        d->tr = 0;
        d->state = ConnectionState::Closed;
        d->serial = 0;
        // Listeners are told here because a raise from Check skips the notification at the end.
        if (rc != 0 && !IsLostConnection(d->status)) {
            d->NotifyClosed();
            d->Check(rc);
        }
    }
    d->db = 0;
    d->state = ConnectionState::Closed;
    d->serial = 0;
    d->scalarText.clear();
    d->NotifyClosed();
}

void DatabaseConnection::Disconnect() noexcept {
    if (d->state == ConnectionState::Closed)
        return;
    d->lostTransaction.reset();
    d->DropAttachment();
    d->state = ConnectionState::Closed;
    d->serial = 0;
    d->scalarText.clear();
    d->NotifyClosed();
}

void DatabaseConnection::DropDatabase() {
    d->lostTransaction.reset();
    d->EnsureOpen();
    d->ReleaseStatements();
    // The rollback's status is ignored: the drop follows whatever the rollback reports.
    if (d->tr) {
        const ServerWait::Call waiting;
        ISC_STATUS_ARRAY ignored{};
        d->Api().isc_rollback_transaction(ignored, &d->tr);
    }
    d->tr = 0;
    d->levels.clear();
    d->autoStarted = d->dirty = false;
    d->cancellable = 0;
    ISC_STATUS rc = 0;
    {
        const ServerWait::Call waiting;
        std::lock_guard lock(d->lib->Mutex());
        rc = d->Api().isc_drop_database(d->status, &d->db);
    }
    if (rc == 0)
        d->db = 0;
    std::optional<DatabaseError> failure;
    // A refused drop is kept and raised only after the connection has been closed and the
    // listeners told.
    if (rc != 0) {
        try {
            d->Check(rc);
        } catch (const DatabaseError& e) {
            failure = e;
        }
        d->DropAttachment(); // a refused drop leaves the attachment: it goes too
    }
    d->db = 0;
    d->state = ConnectionState::Closed;
    d->serial = 0;
    d->scalarText.clear();
    d->NotifyClosed();
    if (failure)
        throw *failure;
}

bool DatabaseConnection::Connected() const {
    return d->state == ConnectionState::Open;
}
ConnectionState DatabaseConnection::State() const {
    return d->state;
}

void DatabaseConnection::StartTransaction() {
    d->EnsureOpen();
    d->StartTransactionLevel(false);
}

void DatabaseConnection::Commit() {
    if (d->lostTransaction)
        throw *d->lostTransaction;
    d->EnsureOpen();
    d->EndInnermost(true);
}

void DatabaseConnection::Rollback() {
    // The server already rolled the lost transaction back with its attachment.
    if (d->lostTransaction) {
        d->lostTransaction.reset();
        return;
    }
    d->EnsureOpen();
    d->EndInnermost(false);
}

void DatabaseConnection::CancelOperation() {
    // Read once from the atomic. Loaded never loads the library, so a call from another thread
    // cannot trigger a load.
    isc_db_handle handle = d->cancellable.load();
    ClientLibrary* lib = ClientLibrary::Loaded();
    // fb_cancel_operation is an optional entry point, so an older library simply does nothing
    // here.
    if (handle && lib && lib->Api().fb_cancel_operation) {
        // The server answers "nothing to cancel" between statements; a handle detached meanwhile is
        // refused by the client library. Neither is a failure of the request.
        ISC_STATUS_ARRAY ignored{};
        lib->Api().fb_cancel_operation(ignored, &handle, fb_cancel_raise);
    }
}

bool DatabaseConnection::InTransaction() const {
    return !d->levels.empty() || d->lostTransaction.has_value();
}
const std::vector<TransactionLevel>& DatabaseConnection::Levels() const {
    return d->levels;
}

Value DatabaseConnection::ExecSQLScalar(const QString& text) {
    d->EnsureOpen();
    if (!d->scalar)
        d->scalar.reset(new DatabaseStatement(*this));
    DatabaseStatement& s = *d->scalar;
    // Prepares again when the text changed or the statement's own text differs. scalarText is
    // cleared first, so a failed Prepare forces a new prepare on the next call.
    if (text != d->scalarText || s.Text() != text) {
        d->scalarText.clear();
        s.Prepare(text);
        d->scalarText = text;
    }
    struct CursorCloser {
        DatabaseStatement& s;
        // Closes the cursor on every way out and swallows errors from the close, so an exception
        // while fetching is not replaced.
        ~CursorCloser() {
            try {
                s.Close();
            } catch (...) {
            }
        }
    } closer{s};
    Value result;
    if (s.Open()) {
        bool first = true;
        // Fetches every row but keeps only the first row's first column.
        while (s.Fetch())
            if (first) {
                first = false;
                if (!s.Row().empty())
                    result = s.Row().front();
            }
    }
    return result;
}

std::unique_ptr<DatabaseStatement> DatabaseConnection::CreateStatement() {
    return std::unique_ptr<DatabaseStatement>(new DatabaseStatement(*this));
}

int DatabaseConnection::AddCloseListener(std::function<void()> listener) {
    // Ids come from an increasing counter, so a removed id is never handed out again by this
    // object.
    const int id = d->nextListener++;
    d->closeListeners[id] = std::move(listener);
    return id;
}

void DatabaseConnection::RemoveCloseListener(int id) {
    d->closeListeners.erase(id);
}
std::int64_t DatabaseConnection::NextTransaction() {
    d->EnsureOpen();
    const ServerWait::Call waiting;
    const char item = isc_info_next_transaction;
    char reply[64] = {};
    d->Check(d->Api().isc_database_info(d->status, &d->db, 1, &item, sizeof reply, reply));
    // The item, a 2-byte length, then the number in that many little-endian bytes.
    const int length = static_cast<unsigned char>(reply[1]) | static_cast<unsigned char>(reply[2]) << 8;
    if (reply[0] != item || length < 1 || length > 8)
        throw Failure(
            QStringLiteral("O servidor não informou o número da próxima transação do banco de dados."));
    std::int64_t number = 0;
    for (int i = length - 1; i >= 0; --i)
        number = number << 8 | static_cast<unsigned char>(reply[3 + i]);
    return number;
}

std::int64_t DatabaseConnection::AttachmentId() const {
    // Returns 0 whenever there is no handle, even though the last id read is still stored.
    return d->db ? d->attachmentId : 0;
}

const QString& DatabaseConnection::ServerVersionText() const {
    return d->serverVersion;
}
int DatabaseConnection::ServerPrepareCount() const {
    return d->prepareCount;
}
bool DatabaseConnection::Utf8() const {
    return d->utf8;
}

} // namespace abd
