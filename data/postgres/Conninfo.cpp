#include "data/postgres/Conninfo.h"

#include <QByteArray>
#include <algorithm>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <libpq-fe.h>

namespace data::postgres {

namespace {

const QString kMask = QStringLiteral("*****");

// A value as conninfo's keyword form writes it: in single quotes, with quotes and
// backslashes escaped.
QString quotedValue(const QString& value)
{
    QString text = value;
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

// Every keyword libpq knows, and whether it shows its value only masked.
const QHash<QString, bool>& knownKeywords()
{
    static const QHash<QString, bool> known = [] {
        QHash<QString, bool> keywords;
        if (PQconninfoOption* defaults = PQconndefaults()) {
            for (const PQconninfoOption* option = defaults; option->keyword; ++option)
                keywords.insert(QString::fromUtf8(option->keyword), option->dispchar && option->dispchar[0] == '*');
            PQconninfoFree(defaults);
        }
        return keywords;
    }();
    return known;
}

// Whether a value of the keyword may be shown: a keyword libpq does not know may be a
// misspelt secret.
bool shownOpenly(const QString& keyword)
{
    const auto known = knownKeywords().constFind(keyword.trimmed().toLower());
    return known != knownKeywords().constEnd() && !*known;
}

struct Masked {
    QString text;
    QStringList secrets;   // the values masked, as written
};

// The keyword form, read as libpq reads it (keyword, '=', a value bare or in single
// quotes with backslash escapes), to its end even where libpq would stop.
Masked maskKeywords(const QString& conninfo)
{
    Masked masked;
    qsizetype i = 0;
    const qsizetype n = conninfo.size();
    while (i < n) {
        while (i < n && conninfo[i].isSpace())
            masked.text += conninfo[i++];
        qsizetype start = i;
        while (i < n && !conninfo[i].isSpace() && conninfo[i] != u'=')
            ++i;
        const QString keyword = conninfo.mid(start, i - start);
        qsizetype after = i;
        while (after < n && conninfo[after].isSpace())
            ++after;
        if (after >= n || conninfo[after] != u'=') {
            // A word with no value: most often the rest of a value holding a space,
            // written without quotes (password=my secret).
            if (!keyword.isEmpty()) {
                masked.text += kMask;
                masked.secrets << keyword;
            }
            continue;
        }
        masked.text += keyword;
        while (i < n && conninfo[i].isSpace())
            masked.text += conninfo[i++];
        masked.text += conninfo[i++];
        while (i < n && conninfo[i].isSpace())
            masked.text += conninfo[i++];
        start = i;
        if (i < n && conninfo[i] == u'\'') {
            for (++i; i < n && conninfo[i] != u'\''; ++i) {
                if (conninfo[i] == u'\\')
                    ++i;
            }
            i = std::min(i + 1, n);
        } else {
            while (i < n && !conninfo[i].isSpace())
                ++i;
        }
        const QString value = conninfo.mid(start, i - start);
        if (shownOpenly(keyword) || value.isEmpty()) {
            masked.text += value;
        } else {
            masked.text += kMask;
            masked.secrets << value;
            if (value.startsWith(u'\''))
                masked.secrets << value.mid(1, value.endsWith(u'\'') && value.size() > 1 ? value.size() - 2 : -1);
        }
    }
    return masked;
}

// An address (postgresql://user:password@host/db?keyword=value): the password and
// every value not shown openly masked, wherever the address would otherwise show.
Masked maskAddress(const QString& conninfo)
{
    Masked masked;
    const qsizetype schemeEnd = conninfo.indexOf(QStringLiteral("://")) + 3;
    const qsizetype pathAt = conninfo.indexOf(u'/', schemeEnd);
    const qsizetype queryAt = conninfo.indexOf(u'?', schemeEnd);
    qsizetype authorityEnd = std::min(pathAt < 0 ? conninfo.size() : pathAt, queryAt < 0 ? conninfo.size() : queryAt);
    QString authority = conninfo.mid(schemeEnd, authorityEnd - schemeEnd);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        if (const qsizetype colon = authority.left(at).indexOf(u':'); colon >= 0) {
            masked.secrets << authority.mid(colon + 1, at - colon - 1);
            authority = authority.left(colon + 1) + kMask + authority.mid(at);
        }
    }
    masked.text = conninfo.left(schemeEnd) + authority;
    if (queryAt < 0) {
        masked.text += conninfo.mid(authorityEnd);
        return masked;
    }
    masked.text += conninfo.mid(authorityEnd, queryAt + 1 - authorityEnd);
    QStringList parameters;
    for (const QString& parameter : conninfo.mid(queryAt + 1).split(u'&')) {
        const qsizetype equals = parameter.indexOf(u'=');
        const QString keyword = parameter.left(equals);
        if (equals < 0 || shownOpenly(QUrl::fromPercentEncoding(keyword.toUtf8()))) {
            parameters << parameter;
        } else {
            masked.secrets << parameter.mid(equals + 1);
            parameters << keyword + u'=' + kMask;
        }
    }
    masked.text += parameters.join(u'&');
    return masked;
}

Masked masked(const QString& conninfo)
{
    const QString trimmed = conninfo.trimmed();
    const bool address = trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
                      || trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
    Masked result = address ? maskAddress(trimmed) : maskKeywords(trimmed);
    // As libpq may quote them in its reason: decoded too.
    for (qsizetype i = 0, n = result.secrets.size(); i < n; ++i)
        result.secrets << QUrl::fromPercentEncoding(result.secrets[i].toUtf8());
    result.secrets.removeAll(QString());
    // The longest first, so that a secret holding another is masked whole.
    std::sort(result.secrets.begin(), result.secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return result;
}

// The conninfo in keyword form without the options `dropped` names; "" when libpq
// cannot read it.
template <class Dropped>
QString rewritten(const QString& conninfo, Dropped dropped)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return {};
    }
    QStringList kept;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val && !dropped(*option))
            kept << QString::fromUtf8(option->keyword) + u'=' + quotedValue(QString::fromUtf8(option->val));
    }
    PQconninfoFree(options);
    return kept.join(u' ');
}

} // namespace

bool isSecretKeyword(const QString& keyword)
{
    return knownKeywords().value(keyword.trimmed().toLower(), false);
}

QString withoutSecrets(const QString& conninfo)
{
    return rewritten(conninfo, [](const PQconninfoOption& option) {
        return (option.dispchar && option.dispchar[0] == '*') || isSecretKeyword(QString::fromUtf8(option.keyword));
    });
}

QString withPassword(const QString& conninfo, const QString& password)
{
    // The other secrets stay: this text lives in memory only, for this run.
    return rewritten(conninfo, [](const PQconninfoOption& option) { return qstrcmp(option.keyword, "password") == 0; })
         + QStringLiteral(" password=") + quotedValue(password);
}

QString pinnedTo(const QString& conninfo, const QString& host, const QString& port)
{
    const QString rest = rewritten(conninfo, [](const PQconninfoOption& option) {
        return qstrcmp(option.keyword, "host") == 0 || qstrcmp(option.keyword, "hostaddr") == 0
            || qstrcmp(option.keyword, "port") == 0;
    });
    return rest + QStringLiteral(" host=") + quotedValue(host) + QStringLiteral(" port=") + quotedValue(port);
}

QString maskedConninfo(const QString& conninfo)
{
    return masked(conninfo).text;
}

QString conninfoProblem(const QString& conninfo, const QString& libpqReason)
{
    const Masked text = masked(conninfo);
    QString reason = libpqReason.trimmed();
    reason.replace(conninfo.trimmed(), text.text);
    for (const QString& secret : text.secrets)
        reason.replace(secret, kMask);
    return QStringLiteral("%1 (in %2)").arg(reason, text.text);
}

} // namespace data::postgres
