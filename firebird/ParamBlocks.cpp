/*
 * Builds the byte blocks and names that the client library is given: the attach, transaction and
 * service attach blocks, the backup, restore and mode requests, and the connection and
 * service-manager names. Every block goes through a BlockWriter, which appends tags, little-endian
 * integers and counted texts. It encodes each text in the encoding that ClientInfo picks for that
 * block, and it refuses a text it cannot carry or that is too long instead of changing it.
 * ParseServer splits a server text into host and port, and the name builders reuse it through
 * HostAndPort, so that a port written in the server text wins over a stored one. No state is kept
 * between calls.
 */
#include "firebird/ParamBlocks.h"

#include "firebird/Encoding.h"
#include "firebird/Failure.h"
#include "firebird/internal/Codes.h"

namespace abd {

namespace {
// A server that does not answer an attachment within this time refuses it (seconds).
constexpr std::uint32_t kConnectTimeoutSeconds = 30;
// Sent only to a 4.0-or-later client, joined with kLegacyNumbers by ";" into one set-bind text.
const QString kSetBind =
    QStringLiteral("TIME WITH TIME ZONE TO EXTENDED;TIMESTAMP WITH TIME ZONE TO EXTENDED");
// A server of version 4 or later sends its 128-bit and decimal-float values (and, to a client older than 4.0,
// its time-zone values) only in types that the client knows; a 3.0 server ignores the item.
const QString kLegacyNumbers = QStringLiteral("DECFLOAT TO LEGACY;INT128 TO LEGACY");
// Sent in place of kSetBind to a client that is at least 3.0 but not 4.0, also joined with
// kLegacyNumbers.
const QString kLegacyTimeZones = QStringLiteral("TIME ZONE TO LEGACY");

// True for an empty entry and for one made only of code units 32 or below, so blank backup-file
// entries are skipped.
bool IsBlankEntry(const QString& entry) {
    for (QChar c : entry)
        if (c.unicode() > 32)
            return false;
    return true;
}
} // namespace

// Appends one byte and returns the writer, so items can be chained in the order the block needs
// them.
BlockWriter& BlockWriter::Tag(std::uint8_t tag) {
    bytes_.push_back(tag);
    return *this;
}

// Always four bytes, least significant first, with no length byte before them: 30 gives 1E 00 00
// 00. A caller that needs a length writes it itself, as the service attach block does with Tag(4).
BlockWriter& BlockWriter::Int32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

// The limit counts encoded bytes, not characters, so a UTF-8 text of fewer than 255 characters can
// still be too long for a short string. The refusal message names the character that
// UncarriedCharacter reports.
QByteArray BlockWriter::Encode(const QString& text, qsizetype limit) const {
    const std::optional<QByteArray> encoded = EncodeExactly(text, encoding_);
    if (!encoded)
        throw UncarriedText(
            QStringLiteral("Um texto enviado ao servidor tem um caractere que não pode ser enviado "
                           "como está (\"%1\").")
                .arg(*UncarriedCharacter(text, encoding_)));
    // Cut, a name or a password would reach the server as another one: refused instead.
    if (encoded->size() > limit)
        throw UncarriedText(
            QStringLiteral("Um texto enviado ao servidor é longo demais: %1 bytes, onde cabem no máximo %2.")
                .arg(encoded->size())
                .arg(limit));
    return *encoded;
}

// One length byte and then the bytes. The limit of 255 keeps that length within one byte.
BlockWriter& BlockWriter::ShortString(const QString& text) {
    const QByteArray b = Encode(text, 255);
    bytes_.push_back(static_cast<std::uint8_t>(b.size()));
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

// A two-byte little-endian length comes first: a 300-byte name gives 2C 01 and then the bytes.
BlockWriter& BlockWriter::LongString(const QString& text) {
    const QByteArray b = Encode(text, 65535);
    bytes_.push_back(static_cast<std::uint8_t>(b.size() & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(b.size() >> 8));
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

// Uses the smallest of the widths 1, 2 and 4: 30 gives 01 1E, 300 gives 02 2C 01, and 70000 gives
// 04 70 11 01 00.
BlockWriter& BlockWriter::Number(std::uint32_t value) {
    const int width = value < 256 ? 1 : value <= 65535 ? 2 : 4;
    bytes_.push_back(static_cast<std::uint8_t>(width));
    for (int i = 0; i < width; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

// Only the ends are trimmed, so blanks inside the text stay. A text made only of code units 32 or
// below becomes empty.
QString StripControl(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

ClientInfo InfoOf(const ClientLibrary& library, ServerPlatform server) {
    return {library.Brand(), library.Version(), library.Embedded(), server};
}

// The version tag must come first. User name and password are written whenever the key exists,
// even with an empty value, which gives a zero-length string. A page size that is not a number
// becomes 0 through toUInt and is sent as 01 00.
Bytes BuildAttachBlock(const ConnectionSettings& params, int dialect, const ClientInfo& client) {
    BlockWriter w(client.DatabaseText());
    w.Tag(codes::dpb_version1);
    if (params.Has(QStringLiteral("User_Name")))
        w.Tag(codes::dpb_user_name).ShortString(StripControl(params.Value(QStringLiteral("User_Name"))));
    if (params.Has(QStringLiteral("Password")))
        w.Tag(codes::dpb_password).ShortString(StripControl(params.Value(QStringLiteral("Password"))));
    const QString charset = StripControl(params.Value(QStringLiteral("CharacterSet")));
    if (!charset.isEmpty() && charset.compare(QStringLiteral("none"), Qt::CaseInsensitive) != 0)
        w.Tag(codes::dpb_lc_ctype).ShortString(charset);
    if (params.Has(QStringLiteral("PageSize")))
        w.Tag(codes::dpb_page_size).Number(StripControl(params.Value(QStringLiteral("PageSize"))).toUInt());
    w.Tag(codes::dpb_sql_dialect).Number(static_cast<std::uint32_t>(dialect));
    // An attachment that only reads, and must leave even the old record versions where they are.
    if (params.Value(QStringLiteral("NoGarbageCollect"))
            .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        w.Tag(codes::dpb_no_garbage_collect).Tag(0);
    // The checks go from newest to oldest: a 4.0 client gets the extended time-zone binds, a 3.x
    // client gets the legacy time-zone bind, and an older client gets no set-bind item.
    if (client.IsFirebird(ClientLibrary::kVersion40))
        w.Tag(codes::dpb_set_bind).ShortString(kSetBind + QLatin1Char(';') + kLegacyNumbers);
    else if (client.IsFirebird(ClientLibrary::kVersion30))
        w.Tag(codes::dpb_set_bind).ShortString(kLegacyTimeZones + QLatin1Char(';') + kLegacyNumbers);
    // Matches DatabaseText, which also switches to UTF-8 from 2.5 on. Tag(0) is a zero length
    // byte, so the item carries no value.
    if (client.IsFirebird(ClientLibrary::kVersion25))
        w.Tag(codes::dpb_utf8_filename).Tag(0);
    // Written through Number, so the timeout goes out as 01 1E.
    w.Tag(codes::dpb_connect_timeout).Number(kConnectTimeoutSeconds);
    return w.Data();
}

// The block is the version, the access mode, the isolation items and then the lock-wait mode.
// RepeatableRead and Snapshot both map to concurrency.
Bytes BuildTransactionBlock(Isolation isolation, bool readOnly, bool lockWait) {
    Bytes b{codes::tpb_version3, readOnly ? codes::tpb_read : codes::tpb_write};
    switch (isolation) {
    case Isolation::ReadCommitted:
        b.push_back(codes::tpb_read_committed);
        b.push_back(codes::tpb_rec_version);
        break;
    case Isolation::RepeatableRead:
    case Isolation::Snapshot:
        b.push_back(codes::tpb_concurrency);
        break;
    case Isolation::Serializable:
        b.push_back(codes::tpb_consistency);
        break;
    }
    b.push_back(lockWait ? codes::tpb_wait : codes::tpb_nowait);
    return b;
}

// "[::1]/3051" gives host "[::1]" and port "3051". "[::1]" gives an empty port. Text after "]"
// that does not start with "/" is dropped. A "[" with no "]" keeps the whole text as the host.
ServerAddress ParseServer(const QString& text) {
    const QString t = text.trimmed();
    ServerAddress a;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close > 0) {
            a.Host = t.left(close + 1);
            const QString rest = t.mid(close + 1);
            if (rest.startsWith(QLatin1Char('/')))
                a.Port = rest.mid(1).trimmed();
            return a;
        }
        a.Host = t;
        return a;
    }
    // Firebird writes a port after the host with "/"; an IPv6 address has colons but never a "/".
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    a.Host = (slash < 0 ? t : t.left(slash)).trimmed();
    if (slash >= 0)
        a.Port = t.mid(slash + 1).trimmed();
    // A colon would end the host in the client library's reading: a bare IPv6 address goes in brackets.
    if (a.Host.contains(QLatin1Char(':')))
        a.Host = QLatin1Char('[') + a.Host + QLatin1Char(']');
    return a;
}

namespace {
/// The host and port part of a connection string or a service name: the port the server text carries wins
/// over the stored one, so that every connection of a run goes to the same server and port.
QString HostAndPort(const QString& serverText, const QString& storedPort) {
    // With the stored port "3050", "db/3051" gives "db/3051", "db" gives "db/3050", and with no
    // stored port "db" stays "db".
    const ServerAddress a = ParseServer(serverText);
    const QString port = a.Port.isEmpty() ? storedPort : a.Port;
    return port.isEmpty() ? a.Host : a.Host + QLatin1Char('/') + port;
}
} // namespace

// A non-TCP/IP protocol with an empty host gets the bare database path. Otherwise the result is
// host[/port]:database, for example Server "srv" and Port "3050" give "srv/3050:C:\x.fdb". A
// non-TCP/IP protocol with a host also gets the prefix.
QString BuildConnectionString(const ConnectionSettings& params) {
    const QString server = params.Value(QStringLiteral("Server"));
    const QString database = params.Value(QStringLiteral("Database"));
    const bool tcp =
        params.Value(QStringLiteral("Protocol")).compare(QStringLiteral("TCPIP"), Qt::CaseInsensitive) == 0;
    if (!tcp && ParseServer(server).Host.isEmpty())
        return database;
    return HostAndPort(server, params.Value(QStringLiteral("Port"))) + QLatin1Char(':') + database;
}

// For TCP/IP, a Port of 0 means no stored port. For NetBEUI the port follows "@".
QString BuildServiceName(const ServiceSettings& settings, const ClientInfo& client) {
    switch (settings.Protocol) {
    case ipTCPIP:
        return HostAndPort(settings.Host(), settings.Port != 0 ? QString::number(settings.Port) : QString()) +
               QStringLiteral(":service_mgr");
    case ipNetBEUI: {
        QString name = QStringLiteral("\\\\") + settings.Host();
        if (settings.Port != 0)
            name += QLatin1Char('@') + QString::number(settings.Port);
        return name + QStringLiteral("\\service_mgr");
    }
    case ipLocal:
        break;
    }
    const bool xnet = client.Brand == ClientBrand::Firebird && client.Major() >= 3 && !client.Embedded;
    return xnet ? QStringLiteral("xnet://service_mgr") : QStringLiteral("service_mgr");
}

// Credentials are written only when they are non-empty, unlike the attach block, which tests only
// that the key is present.
Bytes BuildServiceAttachBlock(const ServiceSettings& settings, const ClientInfo& client) {
    BlockWriter w(client.ServiceText());
    w.Tag(codes::spb_version).Tag(codes::spb_current_version);
    if (!settings.UserName.isEmpty())
        w.Tag(codes::spb_user_name).ShortString(settings.UserName);
    if (!settings.Password.isEmpty())
        w.Tag(codes::spb_password).ShortString(settings.Password);
    // Without it the client library converts every name of the attachment and of its requests from the
    // process's locale, and refuses what that locale cannot read.
    if (client.ServiceText() == TextEncoding::Utf8)
        w.Tag(codes::spb_utf8_filename).Tag(0);
    // An explicit length byte 4 and then four bytes: 04 1E 00 00 00.
    w.Tag(codes::spb_connect_timeout).Tag(4).Int32(kConnectTimeoutSeconds);
    return w.Data();
}

// The database name comes first, then the verbose flag and the files. Each file entry is "name" or
// "name=length": "a.fbk=100000" writes a length item, while "a.fbk" and "a.fbk=" write none. The
// name part is not trimmed.
Bytes BuildBackupRequest(const QString& database, const BackupRequest& request, const ClientInfo& client) {
    BlockWriter w(client.ServiceNames());
    w.Tag(codes::action_svc_backup).Tag(codes::spb_dbname).LongString(database);
    if (request.Verbose)
        w.Tag(codes::spb_verbose);
    for (const QString& entry : request.BackupFiles) {
        if (IsBlankEntry(entry))
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        w.Tag(codes::spb_bkp_file).LongString(eq < 0 ? entry : entry.left(eq));
        const QString length = eq < 0 ? QString() : entry.mid(eq + 1);
        if (!length.isEmpty()) {
            bool ok = false;
            const int value = length.toInt(&ok);
            if (!ok)
                throw ConversionError(QStringLiteral("'%1' não é um valor inteiro válido").arg(length));
            w.Tag(codes::spb_bkp_length).Int32(static_cast<std::uint32_t>(value));
        }
    }
    // No options item is written when Options is 0. Bits 0 to 7 map through kFlags, so Options
    // 0b101 gives ignore_checksums and metadata_only.
    if (request.Options != 0) {
        static constexpr std::uint32_t kFlags[8] = {
            codes::spb_bkp_ignore_checksums, codes::spb_bkp_ignore_limbo,
            codes::spb_bkp_metadata_only,    codes::spb_bkp_no_garbage_collect,
            codes::spb_bkp_old_descriptions, codes::spb_bkp_non_transportable,
            codes::spb_bkp_convert,          codes::spb_bkp_expand};
        std::uint32_t flags = 0;
        for (int n = 0; n < 8; ++n)
            if (request.Options & (1u << n))
                flags |= kFlags[n];
        // No-triggers and zip are added only for a Firebird client of major version 3 or above.
        // For any other client these bits are dropped without a word.
        if (client.Brand == ClientBrand::Firebird && client.Major() >= 3) {
            if (request.Options & boNoTriggers)
                flags |= codes::spb_bkp_no_triggers;
            if (request.Options & boZip)
                flags |= codes::spb_bkp_zip;
        }
        w.Tag(codes::spb_options).Int32(flags);
    }
    // Written only for a positive count, so 0 or a negative count sends nothing.
    if (request.ParallelWorkers > 0)
        w.Tag(codes::spb_bkp_parallel_workers).Int32(static_cast<std::uint32_t>(request.ParallelWorkers));
    return w.Data();
}

// The files come before the database name here, the reverse of the backup order. Entries are
// written whole, with no "=length" split.
Bytes BuildRestoreRequest(const QString& database, const RestoreRequest& request, const ClientInfo& client) {
    BlockWriter w(client.ServiceNames());
    w.Tag(codes::action_svc_restore);
    for (const QString& entry : request.BackupFiles)
        if (!IsBlankEntry(entry))
            w.Tag(codes::spb_bkp_file).LongString(entry);
    w.Tag(codes::spb_dbname).LongString(database);
    if (request.Verbose)
        w.Tag(codes::spb_verbose);
    // One of replace and create is always set, so the options item is always written.
    std::uint32_t flags = (request.Options & roReplace) ? codes::spb_res_replace : codes::spb_res_create;
    if (request.Options & roDeactivateIdx)
        flags |= codes::spb_res_deactivate_idx;
    if (request.Options & roNoShadow)
        flags |= codes::spb_res_no_shadow;
    if (request.Options & roNoValidity)
        flags |= codes::spb_res_no_validity;
    if (request.Options & roOneAtATime)
        flags |= codes::spb_res_one_at_a_time;
    if (request.Options & roUseAllSpace)
        flags |= codes::spb_res_use_all_space;
    if (request.Options & roValidate)
        flags |= codes::spb_res_validate;
    if (request.Options & roMetaDataOnly)
        flags |= codes::spb_res_metadata_only;
    w.Tag(codes::spb_options).Int32(flags);
    // Both fix options send the same FixCharSet text.
    if (request.Options & roFixFSSData)
        w.Tag(codes::spb_res_fix_fss_data).LongString(request.FixCharSet);
    if (request.Options & roFixFSSMetaData)
        w.Tag(codes::spb_res_fix_fss_metadata).LongString(request.FixCharSet);
    if (request.PageSize != 0)
        w.Tag(codes::spb_res_page_size).Int32(static_cast<std::uint32_t>(request.PageSize));
    if (request.PageBuffers != 0)
        w.Tag(codes::spb_res_buffers).Int32(static_cast<std::uint32_t>(request.PageBuffers));
    if (request.ParallelWorkers > 0)
        w.Tag(codes::spb_bkp_parallel_workers).Int32(static_cast<std::uint32_t>(request.ParallelWorkers));
    return w.Data();
}

Bytes BuildModeRequest(const QString& database, DatabaseMode mode, const ClientInfo& client) {
    BlockWriter w(client.ServiceNames());
    w.Tag(codes::action_svc_properties).Tag(codes::spb_dbname).LongString(database);
    // Any mode other than Online takes the shutdown branch.
    if (mode == DatabaseMode::Online) {
        w.Tag(codes::spb_prp_online_mode).Tag(codes::spb_prp_sm_normal);
    } else {
        // A wait of zero for the attachments to end: never a forced one, which would throw users out.
        w.Tag(codes::spb_prp_shutdown_mode).Tag(codes::spb_prp_sm_multi);
        w.Tag(codes::spb_prp_attachments_shutdown).Int32(0);
    }
    return w.Data();
}

} // namespace abd
