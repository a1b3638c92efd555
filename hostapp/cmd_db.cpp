// Database commands of karvo-host: init-db, sql, import.

#include "commands.h"
#include "settings.h"

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/engine/pgconnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

namespace karvo::hostapp {

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int fail(const QString &message)
{
    out().flush();
    err() << "karvo-host: " << message << Qt::endl;
    return 1;
}

// The subcommand's own arguments, behind the program name.
QStringList commandArguments(int argc, char **argv)
{
    QStringList args{QString::fromLocal8Bit(argv[0])};
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Parses; returns -1 to go on, or the exit code when the command must stop.
int parse(QCommandLineParser &p, const QStringList &args, const QString &command, int positionals)
{
    p.setApplicationDescription(command);
    const QCommandLineOption help = p.addHelpOption();
    if (!p.parse(args)) {
        err() << "karvo-host: " << p.errorText() << Qt::endl;
        return 2;
    }
    if (p.isSet(help)) {
        out() << p.helpText().replace(QStringLiteral("[options]"), command.section(u' ', 0, 0) + QStringLiteral(" [options]"));
        return 0;
    }
    if (p.positionalArguments().size() != positionals) {
        err() << "karvo-host: usage: " << command << Qt::endl;
        return 2;
    }
    return -1;
}

QString cellText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    case QMetaType::QDateTime: // a server's date: in the form the embedded database stores
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}

QString csvField(const QString &s)
{
    if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        QString q = s;
        q.replace(u'"', QStringLiteral("\"\""));
        return u'"' + q + u'"';
    }
    return s;
}

void printResult(QSqlQuery &q, bool csv)
{
    const QSqlRecord rec = q.record();
    QStringList header;
    for (int i = 0; i < rec.count(); ++i)
        header << rec.fieldName(i);
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < rec.count(); ++i)
            row << cellText(q.value(i));
        if (csv) {
            QStringList f;
            for (const QString &c : row)
                f << csvField(c);
            rows << f;
        } else {
            rows << row;
        }
    }
    if (csv) {
        QStringList f;
        for (const QString &h : header)
            f << csvField(h);
        out() << f.join(u',') << '\n';
        for (const QStringList &r : rows)
            out() << r.join(u',') << '\n';
        return;
    }
    QList<int> width;
    for (const QString &h : header)
        width << h.size();
    for (const QStringList &r : rows)
        for (int i = 0; i < r.size(); ++i)
            width[i] = qMax(width[i], r[i].size());
    auto line = [&](const QStringList &cells) {
        QStringList padded;
        for (int i = 0; i < cells.size(); ++i)
            padded << cells[i].leftJustified(width[i]);
        out() << padded.join(QStringLiteral(" | ")).trimmed() << '\n';
    };
    line(header);
    QStringList rule;
    for (int w : width)
        rule << QString(w, u'-');
    out() << rule.join(QStringLiteral("-+-")) << '\n';
    for (const QStringList &r : rows)
        line(r);
    out() << "(" << rows.size() << (rows.size() == 1 ? " row)" : " rows)") << '\n';
}

} // namespace

int cmdInitDb(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Fill the database with demo data."));
    const QCommandLineOption notes(QStringLiteral("notes"), QStringLiteral("Note lines of the demo data (default 20000)."),
                                   QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the demo data (default 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user (default KARVO)."),
                                  QStringLiteral("NAME"), QStringLiteral("KARVO"));
    const QCommandLineOption password(QStringLiteral("role-password"),
                                      QStringLiteral("Password of the role KARVO_USER (default: the deployment setting, "
                                                     "KARVO_ROLE_PASSWORD or the settings file)."),
                                      QStringLiteral("PW"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing file."));
    p.addOptions({demo, notes, seed, user, password, force});
    p.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The database file to create, or the address of a "
                                                                   "PostgreSQL database (postgresql://...)."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("init-db PATH [options]"), 1); rc >= 0)
        return rc;

    bool ok = false;
    const int noteLines = p.value(notes).toInt(&ok);
    if (!ok || noteLines < 0)
        return fail(QStringLiteral("--notes takes a whole number of note lines"));
    const quint64 seedValue = p.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed takes a whole non-negative number"));

    hostdb::CreateOptions opts;
    opts.rolePassword = p.isSet(password) ? p.value(password) : rolePasswordSetting();
    if (opts.rolePassword.isEmpty())
        return fail(QStringLiteral("no role password: set KARVO_ROLE_PASSWORD, put role_password under [database] in %1, "
                                   "or pass --role-password").arg(settingsFilePath()));
    opts.userName = p.value(user);
    opts.overwrite = p.isSet(force);
    const QString path = p.positionalArguments().first();
    try {
        if (karvo::sql::isServerAddress(path)) {
            // Made whole, demo data included, then copied to the server.
            const int lines = p.isSet(demo) ? noteLines : 0;
            hostdb::createServerDatabase(path, opts, seedValue, lines);
            out() << "created " << karvo::sql::displayAddress(path) << Qt::endl;
            if (p.isSet(demo))
                out() << "demo data: " << qMax(noteLines, hostdb::demoScenarioLines()) << " note lines, seed "
                      << seedValue << Qt::endl;
            return 0;
        }
        hostdb::createDatabase(path, opts);
        out() << "created " << path << Qt::endl;
        if (p.isSet(demo)) {
            hostdb::generateDemo(path, seedValue, noteLines);
            out() << "demo data: " << qMax(noteLines, hostdb::demoScenarioLines()) << " note lines, seed "
                  << seedValue << Qt::endl;
        }
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    }
    return 0;
}

int cmdSql(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The host database file or server address."), QStringLiteral("PATH"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Print the result as CSV."));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("Make company N current in the session first."), QStringLiteral("N"));
    p.addOptions({db, csv, company});
    p.addPositionalArgument(QStringLiteral("STATEMENT"), QStringLiteral("One statement in the host dialect."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("sql --db PATH [--csv] \"STATEMENT\""), 1); rc >= 0)
        return rc;
    if (!p.isSet(db))
        return fail(QStringLiteral("--db PATH is required"));

    const QString conn = QStringLiteral("karvo-host-sql");
    int rc = 0;
    try {
        QSqlDatabase session = hostdb::openSession(p.value(db), conn);
        try {
            if (p.isSet(company)) {
                bool ok = false;
                const double code = p.value(company).toDouble(&ok);
                if (!ok)
                    throw Exception(QStringLiteral("--company takes a company code"));
                karvo::sql::OracleEngine::execute(session, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;"),
                                                  {{QStringLiteral("EMPRESA"), code}});
            }
            QSqlQuery q = karvo::sql::OracleEngine::execute(session, p.positionalArguments().first());
            if (q.isSelect()) {
                printResult(q, p.isSet(csv));
            } else {
                const int n = q.numRowsAffected();
                if (n >= 0)
                    out() << n << (n == 1 ? " row affected" : " rows affected") << Qt::endl;
                else
                    out() << "done" << Qt::endl;
            }
        } catch (const karvo::Exception &e) {
            rc = fail(e.message());
        }
        session.close();
    } catch (const karvo::Exception &e) {
        rc = fail(e.message());
    }
    QSqlDatabase::removeDatabase(conn);
    return rc;
}

int cmdImport(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The host database file or server address."), QStringLiteral("PATH"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Empty each table a file loads into first (in the same "
                                                    "transaction), to reload a site's export."));
    p.addOptions({db, replace});
    p.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder of CSV files, one per host object."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("import --db PATH [--replace] DIR"), 1); rc >= 0)
        return rc;
    if (!p.isSet(db))
        return fail(QStringLiteral("--db PATH is required"));

    const QString conn = QStringLiteral("karvo-host-import");
    int rc = 0;
    try {
        QSqlDatabase session = hostdb::openSession(p.value(db), conn);
        try {
            const hostdb::ImportSummary s = hostdb::importCsvDirectory(session, p.positionalArguments().first(),
                                                                           p.isSet(replace));
            out() << "loaded " << s.rows << (s.rows == 1 ? " row" : " rows") << " from " << s.files
                  << (s.files == 1 ? " file" : " files") << Qt::endl;
        } catch (const karvo::Exception &e) {
            rc = fail(e.message() + QStringLiteral(" (nothing was loaded)"));
        }
        session.close();
    } catch (const karvo::Exception &e) {
        rc = fail(e.message());
    }
    QSqlDatabase::removeDatabase(conn);
    return rc;
}

} // namespace karvo::hostapp
