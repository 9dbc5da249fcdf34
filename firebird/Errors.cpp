/*
 * Builds the messages of access and database errors, classifies a server status vector into an
 * ErrorKind, picks an object name out of its interpreted lines, and flattens nested exceptions
 * into the text of an error box. A status vector is read by position: word 1 holds the primary
 * code, and argument-type words with their values follow. At returns 0 past the end, so positional
 * tests on a short vector read 0 instead of beyond it.
 */
#include "firebird/Errors.h"

#include "firebird/internal/Codes.h"

#include <algorithm>
#include <initializer_list>

namespace abd {

namespace {
bool OneOf(std::intptr_t value, std::initializer_list<std::intptr_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

std::intptr_t At(const StatusWords& w, std::size_t i) {
    return i < w.size() ? w[i] : 0;
}

bool IsStringArg(std::intptr_t t) {
    return t == codes::arg_string || t == codes::arg_cstring;
}
} // namespace

AccessError AccessError::Make(const QStringList& layers, int code, const QString& text,
                              const QStringList& args) {
    // The %s placeholders are filled only when their count equals the argument count; otherwise
    // the text stays as it is. The search resumes after each inserted argument, so an argument
    // that itself contains %s is not filled again.
    QString filled = text;
    const int placeholders = text.count(QStringLiteral("%s"));
    if (placeholders == args.size()) {
        qsizetype from = 0;
        for (const QString& a : args) {
            const qsizetype at = filled.indexOf(QStringLiteral("%s"), from);
            filled.replace(at, 2, a);
            from = at + a.size();
        }
    }
    // Layers A and B, code 5, text "table %s" and argument T give the fixed bracketed prefix
    // followed by [A][B]-5. table T.
    QString message = QStringLiteral("[Dravix]");
    for (const QString& l : layers)
        message += QLatin1Char('[') + l + QLatin1Char(']');
    message += QLatin1Char('-') + QString::number(code) + QStringLiteral(". ") + filled;
    return AccessError(code, message);
}

// The message is the fixed prefix plus the first item's message, or the prefix alone when there
// are no items; the kind is that of the first item whose kind is not ekOther.
DatabaseError::DatabaseError(std::vector<DatabaseErrorItem> items)
    : AccessError(kCode, kDatabaseErrorPrefix + (items.empty() ? QString() : items.front().Message)),
      items_(std::move(items)) {
    for (const auto& i : items_)
        if (i.Kind != ekOther) {
            kind_ = i.Kind;
            break;
        }
}

void DatabaseError::SetRowIndex(int row) {
    for (auto& i : items_)
        i.RowIndex = row;
}

// A warning has arg_gds, a zero primary code and then arg_warning in its first three words.
bool IsWarningVector(const StatusWords& w) {
    return At(w, 0) == codes::arg_gds && At(w, 1) == 0 && At(w, 2) == codes::arg_warning;
}

Classification ClassifyStatus(const StatusWords& w) {
    Classification c;
    const std::intptr_t primary = At(w, 1);
    const std::size_t words = w.size();
    if (OneOf(primary, {codes::sql_no_data, codes::from_no_match, codes::stream_eof})) {
        c.Kind = ekNoDataFound;
    } else if (primary == codes::sing_select_err) {
        c.Kind = ekTooManyRows;
    } else if (OneOf(primary, {codes::deadlock, codes::lock_conflict, codes::record_lock})) {
        c.Kind = ekRecordLocked;
    } else if (primary == codes::unique_key_violation) {
        c.Kind = ekUKViolated, c.TakesObjectName = true;
    } else if (primary == codes::foreign_key) {
        c.Kind = ekFKViolated, c.TakesObjectName = true;
    } else if (primary == codes::login) {
        c.Kind = ekUserPwdInvalid;
    } else if (primary == codes::cancelled) {
        c.Kind = ekCmdAborted;
    } else if (OneOf(primary, {codes::unavailable, codes::shutdown, codes::conn_lost,
                               codes::lost_db_connection, codes::att_shutdown}) ||
               (primary >= codes::network_error && primary <= codes::net_write_err)) {
        c.Kind = ekServerGone;
    } else if (primary == codes::no_meta_update) {
        // An unknown-object report is recognised only at fixed positions: a random text as the
        // second code in a vector of exactly 6 or 8 words, a listed not-found code at word 7 in
        // one of more than 9 words, or a table or view not-found code at word 13 in one of at
        // least 16.
        const bool random = At(w, 0) == codes::arg_gds && At(w, 2) == codes::arg_gds &&
                            At(w, 3) == codes::random && (words == 6 || words == 8);
        const bool second =
            words > 9 && At(w, 6) == codes::arg_gds &&
            OneOf(At(w, 7),
                  {codes::dyn_filter_not_found, codes::dyn_func_not_found, codes::dyn_index_not_found,
                   codes::dyn_domain_not_found, codes::dyn_proc_not_found, codes::dyn_exception_not_found,
                   codes::dyn_proc_param_not_found, codes::dyn_trig_not_found, codes::dyn_charset_not_found,
                   codes::dyn_collation_not_found, codes::dyn_role_not_found, codes::dyn_gen_not_found,
                   codes::dyn_package_not_found, codes::dyn_schema_not_found});
        const bool third = words >= 16 && At(w, 12) == codes::arg_gds &&
                           OneOf(At(w, 13), {codes::dyn_table_not_found, codes::dsql_table_not_found,
                                             codes::dyn_view_not_found, codes::dsql_view_not_found});
        if (random || second || third)
            c.Kind = ekObjNotExists, c.TakesObjectName = true;
    } else if (primary == codes::dsql_error) {
        // With sqlerr as the second code, a relation, procedure or old-name error at word 7 or a
        // table or view not-found code at word 9 marks an unknown object; with prcmismat in a
        // vector of exactly 6 words it is a parameter mismatch.
        if (At(w, 0) == codes::arg_gds && At(w, 2) == codes::arg_gds && At(w, 3) == codes::sqlerr) {
            const bool a = words >= 8 && At(w, 6) == codes::arg_gds &&
                           OneOf(At(w, 7), {codes::dsql_relation_err, codes::dsql_procedure_err,
                                            codes::dyn_old_not_found});
            const bool b = words >= 10 && At(w, 8) == codes::arg_gds &&
                           OneOf(At(w, 9), {codes::dsql_table_not_found, codes::dsql_view_not_found});
            if (a || b)
                c.Kind = ekObjNotExists, c.TakesObjectName = true;
        } else if (At(w, 0) == codes::arg_gds && At(w, 2) == codes::arg_gds && At(w, 3) == codes::prcmismat &&
                   words == 6) {
            c.Kind = ekInvalidParams;
        }
    } else if (primary == codes::except) {
        // A user exception's number is kept only when the word after the primary code says a
        // number follows.
        if (At(w, 2) == codes::arg_number)
            c.ExceptionCode = static_cast<int>(At(w, 3));
    }
    return c;
}

QString ExtractObjectName(const StatusWords& w, const std::vector<InterpretedLine>& lines, ErrorKind& kind,
                          bool firebird20OrLater) {
    if (lines.empty())
        return {};
    // A unique-key violation with a string argument takes the text between the first two double
    // quotes of the first line, so a line whose first quoted word is "PK_T" yields PK_T; with
    // fewer than two quotes the name is empty.
    if (At(w, 1) == codes::unique_key_violation && IsStringArg(At(w, 2))) {
        const QString& first = lines.front().Text;
        const qsizetype a = first.indexOf(QLatin1Char('"'));
        const qsizetype b = a < 0 ? -1 : first.indexOf(QLatin1Char('"'), a + 1);
        return b < 0 ? QString() : first.mid(a + 1, b - a - 1);
    }
    // Each other line is used only when its Position in the vector holds arg_gds, then a code,
    // then a string argument.
    for (const InterpretedLine& line : lines) {
        const std::size_t p = static_cast<std::size_t>(line.Position);
        if (At(w, p) != codes::arg_gds)
            continue;
        const std::intptr_t code = At(w, p + 1);
        if (!IsStringArg(At(w, p + 2)))
            continue;
        // For a random text, a line ending in "not found" is skipped, one ending in "already
        // exists" turns the kind into ekOther, and any other line is the name itself.
        if (code == codes::random) {
            if (line.Text.endsWith(QStringLiteral("not found")))
                continue;
            if (line.Text.endsWith(QStringLiteral("already exists"))) {
                kind = ekOther;
                continue;
            }
            return line.Text;
        }
        // With firebird20OrLater set, the name is the text between the first blank and " not
        // found" or " does not exist", so "Table T1 not found" gives T1.
        if (firebird20OrLater &&
            OneOf(code,
                  {codes::dyn_filter_not_found, codes::dyn_func_not_found, codes::dyn_index_not_found,
                   codes::dyn_view_not_found, codes::dsql_view_not_found, codes::dyn_domain_not_found,
                   codes::dyn_proc_not_found, codes::dyn_exception_not_found, codes::dyn_proc_param_not_found,
                   codes::dyn_trig_not_found, codes::dyn_charset_not_found, codes::dyn_collation_not_found,
                   codes::dyn_role_not_found, codes::dyn_gen_not_found, codes::dyn_table_not_found,
                   codes::dsql_table_not_found, codes::dyn_package_not_found, codes::dyn_schema_not_found})) {
            const qsizetype blank = line.Text.indexOf(QLatin1Char(' '));
            if (blank < 0)
                continue;
            qsizetype end = line.Text.indexOf(QStringLiteral(" not found"), blank + 1);
            if (end < 0)
                end = line.Text.indexOf(QStringLiteral(" does not exist"), blank + 1);
            if (end < 0)
                continue;
            return line.Text.mid(blank + 1, end - blank - 1);
        }
    }
    return {};
}

namespace {
/// The message of one exception and, when it wraps another, the innermost non-empty one.
QString InnermostMessage(std::exception_ptr error, bool& silent) {
    QString message;
    // Rethrowing sorts the exception by type: a SilentAbort at any depth sets silent and yields no
    // text, a Failure gives its Message, and any other standard exception gives its what() in the
    // local encoding.
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        silent = true;
        return {};
    } catch (const std::exception& e) {
        if (const auto* f = dynamic_cast<const Failure*>(&e))
            message = f->Message();
        else
            message = QString::fromLocal8Bit(e.what());
        // A nested exception is followed recursively, and its text wins when it is not empty, so
        // the deepest non-empty message is returned.
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            const QString inner = InnermostMessage(std::current_exception(), silent);
            if (!inner.isEmpty())
                return inner;
        }
    } catch (...) {
        // An exception of no standard type gets a fixed text.
        message = QStringLiteral("Erro desconhecido");
    }
    return message;
}
} // namespace

QString ErrorBoxText(std::exception_ptr error) {
    bool silent = false;
    const QString text = InnermostMessage(error, silent);
    // A silent abort anywhere in the chain gives an empty box text.
    return silent ? QString() : WithFullStop(text);
}

bool IsSilentAbort(std::exception_ptr error) {
    bool silent = false;
    InnermostMessage(error, silent);
    return silent;
}

QString WithFullStop(const QString& text) {
    // A full stop is added only when the last character's code is above that of ".": "Failed" gets
    // one, while text ending in ".", "!", "," or ")" is left as it is.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

} // namespace abd
