// A stand-in for libkarvo_reports.so that only records what the host hands
// over: the hand-over rows of the session and the current company, as DBSync
// finds them, and whether LibExit ran.

#include "platform/db/engine/oracleengine.h"
#include "platform/db/hostsession.h"

#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <string>

namespace {
std::string g_handOver;
int g_exits = 0;
} // namespace

extern "C" {

__attribute__((visibility("default"))) void DBSync(int32_t, intptr_t handle, int32_t)
{
    const QString name = karvo::HostSession::connectionNameOf(quintptr(handle));
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery q = karvo::sql::OracleEngine::execute(
        db, QStringLiteral("SELECT name, c_value, n_value FROM karvo.karvo_session ORDER BY n_value"));
    QString text;
    while (q.next())
        text += q.value(0).toString() + u'=' + q.value(1).toString() + u'|' + q.value(2).toString() + u'\n';
    QSqlQuery c = karvo::sql::OracleEngine::execute(db, QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL"));
    if (c.next())
        text += QStringLiteral("company ") + c.value(0).toString() + u'\n';
    g_handOver = text.toStdString();
}

__attribute__((visibility("default"))) void LibExit(void) { ++g_exits; }

__attribute__((visibility("default"))) const char *FakeHandOver(void) { return g_handOver.c_str(); }

__attribute__((visibility("default"))) int FakeExits(void) { return g_exits; }

} // extern "C"
