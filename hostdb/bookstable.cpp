// The books table of `karvo-host books` in databases made before it existed:
// its one definition is the CREATE TABLE of schema.sql, run as it stands on a
// file and in the server's types on PostgreSQL.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace karvo::hostdb {

using namespace detail;

namespace {

const char *const kBooksTable = "KARVO_FIS.LIVRO_FISCAL";

QString booksTableDefinition()
{
    QFile file(QStringLiteral(":/hostdb/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("the host schema is missing from the program"));
    const QString schema = QString::fromUtf8(file.readAll());
    static const QRegularExpression statement(QStringLiteral("CREATE TABLE \"KARVO_FIS\\.LIVRO_FISCAL\" \\(.*?\\n\\);"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = statement.match(schema);
    if (!m.hasMatch())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("the host schema has no books table"));
    QString text = m.captured(0);
    text.chop(1);   // the ';'
    return text;
}

bool hasBooksTable(const QSqlDatabase &db)
{
    const bool server = db.driverName() == QLatin1String("QPSQL");
    QSqlQuery q(db);
    return q.exec(server ? QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = '%1' "
                                          "AND pg_catalog.pg_table_is_visible(oid)")
                               .arg(QLatin1String(kBooksTable))
                         : QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(kBooksTable)))
           && q.next();
}

} // namespace

void ensureBooksTable(const QSqlDatabase &db)
{
    if (hasBooksTable(db))
        return;
    QString definition = booksTableDefinition();
    inTransaction(db, [&] {
        if (db.driverName() == QLatin1String("QPSQL")) {
            createServerTable(db, QString::fromLatin1(kBooksTable), definition);
        } else {
            // Another process may have made it meanwhile.
            definition.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TABLE IF NOT EXISTS"));
            run(db, definition);
        }
    });
}

} // namespace karvo::hostdb
