// Database commands of karvo-host: init-db, sql, import.

#include "commands.h"
#include "hosttexts.h"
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
        out() << commandHelp(p, command.section(u' ', 0, 0));
        return 0;
    }
    if (p.positionalArguments().size() != positionals) {
        err() << "karvo-host: " << hostText("uso: %1").arg(command) << Qt::endl;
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
    // A row that fails while fetched (ORA-01427 ...) ends the rows early.
    karvo::sql::OracleEngine::checkFetch(q);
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
    const HostLanguage language(hostLanguage(argc, argv));
    QCommandLineParser p;
    const QCommandLineOption demo(QStringLiteral("demo"), hostText("Preenche o banco de dados com dados de demonstração."));
    const QCommandLineOption notes(QStringLiteral("notes"), hostText("Linhas de nota dos dados de demonstração (padrão 20000)."),
                                   QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption seed(QStringLiteral("seed"), hostText("Semente dos dados de demonstração (padrão 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), hostText("Usuário do banco de dados (padrão KARVO)."),
                                  QStringLiteral("NAME"), QStringLiteral("KARVO"));
    const QCommandLineOption password(QStringLiteral("role-password"),
                                      hostText("Senha do papel KARVO_USER (padrão: a configuração de implantação, "
                                               "KARVO_ROLE_PASSWORD ou o arquivo de configurações)."),
                                      QStringLiteral("PW"));
    const QCommandLineOption force(QStringLiteral("force"), hostText("Substitui um arquivo existente."));
    p.addOptions({demo, notes, seed, user, password, force});
    p.addPositionalArgument(QStringLiteral("PATH"), hostText("O arquivo do banco de dados a criar, ou o endereço de um "
                                                             "banco de dados PostgreSQL (postgresql://...)."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("init-db PATH [options]"), 1); rc >= 0)
        return rc;

    bool ok = false;
    const int noteLines = p.value(notes).toInt(&ok);
    if (!ok || noteLines < 0)
        return fail(hostText("--notes recebe um número inteiro de linhas de nota"));
    const quint64 seedValue = p.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(hostText("--seed recebe um número inteiro não negativo"));

    hostdb::CreateOptions opts;
    opts.rolePassword = p.isSet(password) ? p.value(password) : rolePasswordSetting();
    if (opts.rolePassword.isEmpty())
        return fail(hostText("sem senha do papel: defina KARVO_ROLE_PASSWORD, ponha role_password em [database] em %1 "
                             "ou passe --role-password")
                        .arg(settingsFilePath()));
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

// The usage line of the sql command (also in main.cpp's summary).
constexpr const char *kSqlUsage = "sql --db PATH [--csv] [--company N] [--param NAME=VALUE ...] [--plan] \"STATEMENT\"|-";

int cmdSql(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const HostLanguage language(hostLanguage(argc, argv));
    QCommandLineParser p;
    const QCommandLineOption db(QStringLiteral("db"), hostText("O arquivo ou o endereço do servidor do banco de dados do host."), QStringLiteral("PATH"));
    const QCommandLineOption csv(QStringLiteral("csv"), hostText("Imprime o resultado como CSV."));
    const QCommandLineOption company(QStringLiteral("company"),
                                     hostText("Torna atual a empresa N na sessão antes da instrução."), QStringLiteral("N"));
    const QCommandLineOption plan(QStringLiteral("plan"),
                                  hostText("Mostra a instrução traduzida e o plano do banco de dados para ela, sem executá-la."));
    const QCommandLineOption param(QStringLiteral("param"),
                                   hostText("Dá o valor do parâmetro :NAME, como texto (repetível)."),
                                   QStringLiteral("NAME=VALUE"));
    p.addOptions({db, csv, company, plan, param});
    p.addPositionalArgument(QStringLiteral("STATEMENT"),
                            hostText("Uma instrução no dialeto do host (- a lê da entrada padrão)."));
    if (int rc = parse(p, commandArguments(argc, argv), QString::fromLatin1(kSqlUsage), 1); rc >= 0)
        return rc;
    if (!p.isSet(db))
        return fail(hostText("--db PATH é obrigatório"));
    karvo::sql::Params params;
    for (const QString &assignment : p.values(param)) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq <= 0)
            return fail(hostText("--param recebe NAME=VALUE"));
        // Text, as the host binds what a user types: the session reads it
        // where it meets a number or date column ('31/01/2025', '5102,1').
        params.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    QString statement = p.positionalArguments().first();
    if (statement == QLatin1String("-")) {
        QTextStream in(stdin);
        statement = in.readAll();
    }

    const QString conn = QStringLiteral("karvo-host-sql");
    int rc = 0;
    try {
        QSqlDatabase session = hostdb::openSession(p.value(db), conn);
        try {
            if (p.isSet(company)) {
                bool ok = false;
                const double code = p.value(company).toDouble(&ok);
                if (!ok)
                    throw Exception(hostText("--company recebe o código de uma empresa"));
                karvo::sql::OracleEngine::execute(session, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;"),
                                                  {{QStringLiteral("EMPRESA"), code}});
            }
            if (p.isSet(plan)) {
                const QStringList lines = karvo::sql::OracleEngine::plan(session, statement, params);
                for (const QString &line : lines)
                    out() << line << '\n';
                out().flush();
            } else if (QSqlQuery q = karvo::sql::OracleEngine::execute(session, statement, params); q.isSelect()) {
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
    const HostLanguage language(hostLanguage(argc, argv));
    QCommandLineParser p;
    const QCommandLineOption db(QStringLiteral("db"), hostText("O arquivo ou o endereço do servidor do banco de dados do host."), QStringLiteral("PATH"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     hostText("Esvazia antes cada tabela que um arquivo carrega (na mesma transação), "
                                              "para recarregar a exportação de um cliente."));
    p.addOptions({db, replace});
    p.addPositionalArgument(QStringLiteral("DIR"), hostText("Pasta de arquivos CSV, um por objeto do host."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("import --db PATH [--replace] DIR"), 1); rc >= 0)
        return rc;
    if (!p.isSet(db))
        return fail(hostText("--db PATH é obrigatório"));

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
            rc = fail(hostText("%1 (nada foi carregado)").arg(e.message()));
        }
        session.close();
    } catch (const karvo::Exception &e) {
        rc = fail(e.message());
    }
    QSqlDatabase::removeDatabase(conn);
    return rc;
}

} // namespace karvo::hostapp
