/*
 * Reads the service manager's info replies. ReplyReader walks a byte buffer by a position and
 * never reads past its end, giving 0 or a shorter text there instead. ParseUsageReply collects
 * attachment and database counts, database names and the server version, and it stops at the first
 * tag it does not know. ParseLineReply reads one output line and tells whether the output has
 * ended, is still running, or the query timed out.
 */
#include "firebird/ReplyReader.h"

#include "firebird/Encoding.h"
#include "firebird/internal/Codes.h"

#include <algorithm>

namespace abd {

// Past the end it gives 0 without moving, so a tag loop must also check AtEnd.
std::uint8_t ReplyReader::Tag() {
    if (pos_ >= size_)
        return 0;
    return data_[pos_++];
}

// Missing bytes read as 0: with only 05 01 left the result is 261.
std::int32_t ReplyReader::Int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t b = pos_ < size_ ? data_[pos_] : 0;
        value |= b << (8 * i);
        if (pos_ < size_)
            ++pos_;
    }
    return static_cast<std::int32_t>(value);
}

QString ReplyReader::LongString() {
    std::size_t length = 0;
    for (int i = 0; i < 2 && pos_ < size_; ++i)
        length |= std::size_t(data_[pos_++]) << (8 * i);
    // A length larger than what remains is clipped: 10 declared with 4 bytes left gives a 4-byte
    // text.
    length = std::min(length, size_ - pos_);
    const QString text =
        FromServer(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(length));
    pos_ += length;
    return text;
}

namespace {
/// One isc_info_svc_svr_db_info block, its tag already read.
void ReadUsageBlock(ReplyReader& r, std::size_t size, ServerUsage& usage) {
    if (r.Tag() == codes::spb_num_att) {
        usage.AttachmentsReported = r.Holds(4);
        usage.Attachments = r.Int32();
    }
    if (r.Tag() == codes::spb_num_db)
        usage.Databases = r.Int32();
    // A negative count gives no slots. The cap uses the whole reply size: with 30 bytes and 1000
    // databases, only 11 slots are made.
    const int slotCount = std::max(0, usage.Databases);
    // Each name takes at least three bytes: more slots than the buffer could name are never filled.
    const int fillable = static_cast<int>(std::min<std::size_t>(slotCount, size / 3 + 1));
    usage.DBNames = QStringList();
    usage.DBNames.reserve(fillable);
    for (int i = 0; i < fillable; ++i)
        usage.DBNames.append(QString());
    int next = 0;
    while (!r.AtEnd()) {
        const std::uint8_t tag = r.Tag();
        if (tag == codes::info_flag_end)
            break;
        if (tag == codes::spb_dbname) {
            QString name = r.LongString();
            // Names beyond the slots are read, so the position moves past them, but they are not
            // kept.
            if (next < usage.DBNames.size())
                usage.DBNames[next++] = std::move(name);
        }
    }
}
} // namespace

ServerUsage ParseUsageReply(const std::uint8_t* data, std::size_t size) {
    ServerUsage usage;
    ReplyReader r(data, size);
    while (!r.AtEnd()) {
        const std::uint8_t tag = r.Tag();
        if (tag == codes::info_svc_svr_db_info)
            ReadUsageBlock(r, size, usage);
        else if (tag == codes::info_svc_server_version)
            usage.ServerVersion = r.LongString();
        else
            break;
    }
    return usage;
}

LineReply ParseLineReply(const std::uint8_t* data, std::size_t size) {
    ReplyReader r(data, size);
    // A running reply gives no line and is not finished. Any other tag, including 0 at the end,
    // counts as finished.
    switch (r.Tag()) {
    case codes::info_svc_line: {
        LineReply reply;
        reply.Line = r.LongString();
        // An empty line ends the output, unless the query's time-out passed first (the server says so next).
        if (reply.Line.isEmpty() && !r.AtEnd() && r.Tag() == codes::info_svc_timeout) {
            reply.Finished = false;
            reply.TimedOut = true;
            return reply;
        }
        reply.Finished = reply.Line.isEmpty();
        return reply;
    }
    case codes::info_svc_running:
        return {QString(), false};
    default:
        return {QString(), true};
    }
}

} // namespace abd
