#include "platform/db/pgconnection.h"

#include "platform/app/exception.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <libpq-fe.h>

namespace karvo::sql {

pg_conn *serverHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

namespace {

// The length of the address's scheme with its colon ("postgresql:"), or 0.
qsizetype schemeLength(const QString &name)
{
    for (const QLatin1String scheme : {QLatin1String("postgresql:"), QLatin1String("postgres:")})
        if (name.startsWith(scheme, Qt::CaseInsensitive))
            return scheme.size();
    return 0;
}

// Options of an address's query that libpq takes as secrets.
bool isSecretOption(const QString &key)
{
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("password") || k == QLatin1String("sslpassword");
}

} // namespace

// Any name under the scheme is an address, also one missing its "//"
// (postgresql:/user:pw@host/db): it is refused as an address and shown
// without its password, never looked for as a file and echoed whole.
bool isServerAddress(const QString &name)
{
    return schemeLength(name.trimmed()) > 0;
}

// Leaves out the password of the user part (user:pw@, with or without the
// "//") and every secret option of the query (?password=..., sslpassword);
// the rest is shown as written.
QString displayAddress(const QString &address)
{
    QString text = address.trimmed();
    qsizetype start = schemeLength(text);
    while (start < text.size() && text.at(start) == u'/')
        ++start;
    qsizetype queryAt = text.indexOf(u'?', start);
    const qsizetype end = queryAt < 0 ? text.size() : queryAt;
    // A password may hold '/', so the user part ends at the last '@' before the query.
    const qsizetype at = end > start ? text.lastIndexOf(u'@', end - 1) : -1;
    if (at >= start) {
        const qsizetype colon = text.indexOf(u':', start);
        if (colon >= 0 && colon < at) {
            text.remove(colon, at - colon);
            queryAt = text.indexOf(u'?', start);
        }
    }
    if (queryAt < 0)
        return text;
    QStringList kept;
    for (const QString &item : text.mid(queryAt + 1).split(u'&')) {
        const QString key = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
        if (!isSecretOption(key))
            kept << item;
    }
    return text.left(queryAt) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&'));
}

QString addressWithDatabase(const QString &address, const QString &databaseName)
{
    QUrl url(address.trimmed());
    url.setPath(u'/' + databaseName);
    return url.toString();
}

QSqlDatabase openServerConnection(const QString &address, const QString &connectionName, const QString &userName,
                                  const QString &password)
{
    const QUrl url(address.trimmed());
    const QString text = address.trimmed();
    const qsizetype scheme = schemeLength(text);
    if (scheme == 0 || text.mid(scheme, 2) != QLatin1String("//") || !url.isValid())
        throw EDatabaseError(QStringLiteral("'%1' is not a database server address").arg(displayAddress(address)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    const QUrlQuery query(url);
    QString host = url.host();
    if (query.hasQueryItem(QStringLiteral("host")))
        host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    db.setHostName(host);
    if (url.port() > 0)
        db.setPort(url.port());
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(userName.isEmpty() ? url.userName() : userName);
    db.setPassword(password.isEmpty() ? url.password() : password);
    QStringList options;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (item.first != QLatin1String("host"))
            options << item.first + u'=' + item.second;
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("Unable to connect to '%1': %2").arg(displayAddress(address), reason));
    }
    return db;
}

} // namespace karvo::sql
