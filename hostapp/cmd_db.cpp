// Database commands of karvo-host: init-db, sql, import.

#include "commands.h"
#include "companycode.h"
#include "hosttexts.h"
#include "settings.h"

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/pgconnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace karvo::hostapp {

// The subcommand's own arguments, behind the program name.
QStringList commandArguments(int argc, char **argv)
{
    // QCommandLineParser::parse takes the first element as the program name and skips it, so
    // argv[0] has to lead the list or the first real argument would be lost.
    QStringList args{QString::fromLocal8Bit(argv[0])};
    // Starts at 2 because argv[1] is the subcommand. From `karvo-host sql --db x "select 1"` the
    // list becomes karvo-host, --db, x, select 1, and the statement is the one positional argument
    // that parse() counts.
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

namespace {

// One stream shared by the whole file, built on first use. Text waits in its buffer until fail()
// or finishOutput() flushes it, so writing to stdout by another way in between could put lines out
// of order.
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

// Returns 1 so that a caller can write `return fail(...)` or keep the value as its exit code.
// Wrong usage found by parse() gives 2 instead.
int fail(const QString &message)
{
    // Results already written must leave the buffer first. Where stdout and stderr share a
    // terminal, the message would otherwise appear ahead of the output it follows.
    out().flush();
    err() << "karvo-host: " << message << Qt::endl;
    return 1;
}

// Ends a command's output: what it wrote on stdout must all have reached it
// (a full disk, /dev/full). A write that failed fails the command, whatever
// it did besides.
int finishOutput(int rc)
{
    // The stream's own buffer has to be emptied before stdio's is, otherwise fflush could report
    // success while the last lines were still waiting here.
    out().flush();
    bool failed = out().status() != QTextStream::Ok;
    // Cleared so that a value read below comes from the calls that follow and not from some
    // earlier, unrelated failure.
    errno = 0;
    // The old value of failed stands last on purpose: with it in front, a failure already seen
    // would short-circuit and skip fflush. ferror adds a write error that stdio recorded earlier
    // and that this fflush need not report again.
    failed = std::fflush(stdout) != 0 || std::ferror(stdout) || failed;
    if (!failed)
        return rc;
    const int error = errno;
    QString reason;
    // The reason is taken from the most exact source that has one: the device behind the stream,
    // then errno, then a general text. The cast gives null when the device is not a file, and the
    // next source is tried.
    if (const auto *file = qobject_cast<const QFileDevice *>(out().device()); file && file->error() != QFileDevice::NoError)
        reason = file->errorString();
    else if (error != 0)
        reason = QString::fromLocal8Bit(std::strerror(error));
    else
        reason = hostText("erro de gravação");
    err() << "karvo-host: " << hostText("não foi possível gravar a saída padrão: %1").arg(reason) << Qt::endl;
    // An exit code that already tells of a failure is kept; a 0 becomes 1, because output that was
    // lost is a failure of the command.
    return rc != 0 ? rc : 1;
}

// A text of the data as the terminal shows it: control characters written
// as escapes (\n, \r, \t, \xHH, \u{HHHH}) instead of reaching the
// terminal, where they would move the cursor or change what it shows.
QString forTerminal(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Lets through everything except the C0 controls (below 0x20), DEL (0x7f) and the C1
        // controls (0x80 to 0x9f). A backslash passes unchanged, so a text holding a backslash and
        // an n looks the same as an escaped newline: the result is for reading, not for converting
        // back.
        if (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)) {
            shown += c;
            continue;
        }
        switch (u) {
        case u'\n': shown += QLatin1String("\\n"); break;
        case u'\r': shown += QLatin1String("\\r"); break;
        case u'\t': shown += QLatin1String("\\t"); break;
        default: {
            const QString hex = QString::number(int(u), 16).toUpper();
            shown += u < 0x80 ? QStringLiteral("\\x") + hex.rightJustified(2, u'0')
                              : QStringLiteral("\\u{") + hex.rightJustified(4, u'0') + u'}';
        }
        }
    }
    return shown;
}

// Parses; returns -1 to go on, or the exit code when the command must stop.
int parse(QCommandLineParser &p, const QStringList &args, const QString &command, int positionals)
{
    // The checks run in a fixed order: syntax, then help, then the number of positional arguments.
    // Help comes before the count so that `sql --help` works without a statement. Callers return
    // the result when it is 0 or more, and go on at -1.
    p.setApplicationDescription(command);
    const QCommandLineOption help = p.addHelpOption();
    // parse() reports a bad option through its return value, where process() would end the program
    // by itself.
    if (!p.parse(args)) {
        err() << "karvo-host: " << p.errorText() << Qt::endl;
        return 2;
    }
    if (p.isSet(help)) {
        // The first word of the usage line is the subcommand's name: "init-db PATH [options]"
        // gives init-db.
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
    // A null becomes an empty text, so in the printed result it cannot be told from an empty
    // string.
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Fifteen significant digits hide the rounding noise of binary fractions: 0.1 + 0.2,
        // stored as 0.30000000000000004, prints as 0.3. From 1e15 upwards the 'g' format changes
        // to an exponent, as in 1e+15.
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        // Binary content is not printed, just its length: a value of 12 bytes shows as <12 bytes>.
        return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    case QMetaType::QDateTime: // a server's date: in the form the embedded database stores
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}

QString csvField(const QString &s)
{
    // Quotes are added where a comma, a quote or a line break would otherwise split the field or
    // the row. Quotes inside are doubled: the field say "hi", bye becomes "say ""hi"", bye".
    if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        QString q = s;
        q.replace(u'"', QStringLiteral("\"\""));
        return u'"' + q + u'"';
    }
    return s;
}

// The result on stdout. On a terminal the data's control characters are
// escaped (forTerminal); into a file or a pipe the texts go as they are.
void printResult(QSqlQuery &q, bool csv)
{
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const auto shown = [terminal](const QString &text) { return terminal ? forTerminal(text) : text; };
    const QSqlRecord rec = q.record();
    QStringList header;
    for (int i = 0; i < rec.count(); ++i)
        header << shown(rec.fieldName(i));
    // The whole result is collected before a line is written. The table needs the widest cell of a
    // column before it can print the first row, and a fetch that fails midway can still throw
    // without a partial result on stdout. The price is memory in proportion to the result.
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < rec.count(); ++i)
            row << shown(cellText(q.value(i)));
        // Quoting works on the text as it will be shown. On a terminal a line break has already
        // become the two characters \n by now, so it no longer causes quotes by itself.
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
    // The header line goes out even when there are no rows, so a reader of the CSV still gets the
    // column names. Header texts pass through csvField too, since a column alias may hold a comma.
    if (csv) {
        QStringList f;
        for (const QString &h : header)
            f << csvField(h);
        out() << f.join(u',') << '\n';
        for (const QStringList &r : rows)
            out() << r.join(u',') << '\n';
        return;
    }
    // Widths start from the headers and grow with the cells. A column UF holding SP and Bahia
    // starts at 2 and ends at 5.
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
        // Cells are padded to their column's width and joined by " | ". With widths 5 and 2 a row
        // reads "Bahia | BA".
        out() << padded.join(QStringLiteral(" | ")).trimmed() << '\n';
    };
    line(header);
    QStringList rule;
    for (int w : width)
        rule << QString(w, u'-');
    // The joint "-+-" is as long as " | ", which keeps the plus signs under the bars: widths 5 and
    // 2 give "------+---".
    out() << rule.join(QStringLiteral("-+-")) << '\n';
    for (const QStringList &r : rows)
        line(r);
    out() << "(" << rows.size() << (rows.size() == 1 ? " row)" : " rows)") << '\n';
}

} // namespace

namespace {

// One line typed on the terminal, not echoed.
QString askOnTerminal(const QString &prompt)
{
    // The prompt goes to stderr so that it does not mix with a redirected stdout. It has no line
    // end, hence the explicit flush before waiting for input.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    // tcgetattr fails when stdin is not a terminal. There is then no echo to turn off and nothing
    // to restore, and the line is simply read.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        // The change is made on a copy, because saved must keep the original flags for the restore
        // after reading.
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    char line[4096];
    // Reads up to 4095 bytes, the line end included. At end of input fgets gives null and the
    // answer is empty, which the caller treats as no password.
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // With echo off the user's Enter did not move the cursor, so the line break is written here.
    std::fputs("\n", stderr);
    QString text = read ? QString::fromLocal8Bit(line) : QString();
    std::memset(line, 0, sizeof line);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// The role password of a new database. Never an argument, which every user of
// the machine sees in the process list: the first line of the file of
// --role-password-file, else the deployment setting (KARVO_ROLE_PASSWORD or
// the settings file), else typed twice on the terminal. Throws when none
// gives one.
QString rolePasswordFor(const QCommandLineParser &p, const QCommandLineOption &fileOption)
{
    // Once the option is given, the file decides: if it cannot be read or its first line is empty,
    // this throws and does not fall back to the setting or the terminal.
    if (p.isSet(fileOption)) {
        const QString path = p.value(fileOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(hostText("não é possível ler a senha do papel de %1: %2").arg(path, file.errorString()));
        QString password = QString::fromUtf8(file.readLine(4096));
        // Removes the line end in either form, so "abc\r\n" gives abc. Spaces are kept, as they
        // may belong to the password.
        while (password.endsWith(u'\n') || password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty())
            throw Exception(hostText("o arquivo %1 não tem a senha do papel na primeira linha").arg(path));
        return password;
    }
    if (const QString setting = rolePasswordSetting(); !setting.isEmpty())
        return setting;
    // Asks only when a person can answer. With stdin from a pipe or a file the function goes
    // straight to the exception below instead of taking that input for a password.
    if (::isatty(STDIN_FILENO) == 1) {
        const QString password = askOnTerminal(hostText("Senha do papel KARVO_USER: "));
        // The second question comes only after a non-empty first answer. An empty first answer
        // falls through to the exception that lists the ways to give a password.
        if (!password.isEmpty() && askOnTerminal(hostText("A mesma senha outra vez: ")) != password)
            throw Exception(hostText("as duas senhas digitadas não são iguais"));
        if (!password.isEmpty())
            return password;
    }
    throw Exception(hostText("sem senha do papel: defina KARVO_ROLE_PASSWORD, ponha role_password em [database] em %1 "
                             "ou passe --role-password-file")
                        .arg(settingsFilePath()));
}

} // namespace

int cmdInitDb(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set up before the options are built, because their descriptions are fetched through hostText
    // at construction and have to come out in the chosen language.
    const HostLanguage language(hostLanguage(argc, argv));
    QCommandLineParser p;
    const QCommandLineOption demo(QStringLiteral("demo"), hostText("Preenche o banco de dados com dados de demonstração."));
    const QCommandLineOption notes(QStringLiteral("notes"), hostText("Linhas de nota dos dados de demonstração (padrão 20000)."),
                                   QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption seed(QStringLiteral("seed"), hostText("Semente dos dados de demonstração (padrão 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), hostText("Usuário do banco de dados (padrão KARVO)."),
                                  QStringLiteral("NAME"), QStringLiteral("KARVO"));
    const QCommandLineOption passwordFile(
        QStringLiteral("role-password-file"),
        hostText("Lê a senha do papel KARVO_USER da primeira linha deste arquivo (sem ela: KARVO_ROLE_PASSWORD, o "
                 "arquivo de configurações ou, num terminal, a senha digitada)."),
        QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   hostText("Substitui um banco de dados existente (o novo é feito ao lado e toma o "
                                            "lugar do antigo só quando completo)."));
    p.addOptions({demo, notes, seed, user, passwordFile, force});
    p.addPositionalArgument(QStringLiteral("PATH"), hostText("O arquivo do banco de dados a criar, ou o endereço de um "
                                                             "banco de dados PostgreSQL (postgresql://...)."));
    if (int rc = parse(p, commandArguments(argc, argv), QStringLiteral("init-db PATH [options]"), 1); rc >= 0)
        return rc;

    bool ok = false;
    // Checked even without --demo. "20k" fails the conversion, "-5" converts but is refused as
    // negative, and 0 is accepted.
    const int noteLines = p.value(notes).toInt(&ok);
    if (!ok || noteLines < 0)
        return fail(hostText("--notes recebe um número inteiro de linhas de nota"));
    const quint64 seedValue = p.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(hostText("--seed recebe um número inteiro não negativo"));

    // The password is sought after the numbers have been checked, so a mistyped --notes fails
    // before the user is asked to type it twice.
    hostdb::CreateOptions opts;
    try {
        opts.rolePassword = rolePasswordFor(p, passwordFile);
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    }
    opts.userName = p.value(user);
    opts.overwrite = p.isSet(force);
    const QString path = p.positionalArguments().first();
    try {
        // PATH may name a server or a local file, and the two take different routes. For a server
        // the seed and the line count are passed as arguments, the count being 0 without --demo;
        // for a file they travel in opts with the withDemo flag.
        if (karvo::sql::isServerAddress(path)) {
            // Made whole, demo data included, then copied to the server.
            const int lines = p.isSet(demo) ? noteLines : 0;
            hostdb::createServerDatabase(path, opts, seedValue, lines);
            out() << "created " << karvo::sql::displayAddress(path) << '\n';
            if (p.isSet(demo))
                out() << "demo data: " << qMax(noteLines, hostdb::demoScenarioLines()) << " note lines, seed "
                      << seedValue << '\n';
            return finishOutput(0);
        }
        // Demo data included, the database takes its name only when whole.
        opts.withDemo = p.isSet(demo);
        opts.demoSeed = seedValue;
        opts.demoLines = noteLines;
        hostdb::createDatabase(path, opts);
        out() << "created " << path << '\n';
        // The reported count has demoScenarioLines() as its lower bound: a smaller --notes shows
        // that number and not the one typed.
        if (p.isSet(demo))
            out() << "demo data: " << qMax(noteLines, hostdb::demoScenarioLines()) << " note lines, seed "
                  << seedValue << '\n';
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    }
    return finishOutput(0);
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
        // Splits at the first equals sign, so F=a=b gives the parameter F the value a=b, and F=
        // gives an empty text. A missing sign (-1) and an empty name (0) are both refused.
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq <= 0)
            return fail(hostText("--param recebe NAME=VALUE"));
        // Text, as the host binds what a user types: the session reads it
        // where it meets a number or date column ('31/01/2025', '5102,1').
        params.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    QString statement = p.positionalArguments().first();
    if (statement == QLatin1String("-")) {
        // With "-" the statement is read up to the end of stdin, so it may run over many lines;
        // typed by hand, it ends with the end-of-file key.
        QTextStream in(stdin);
        statement = in.readAll();
    }

    // Stays empty when --company is not given, and the session then keeps the company it was
    // opened with. A code that does not parse ends the command before a session is opened.
    std::optional<int> companyCode;
    if (p.isSet(company) && !(companyCode = parseCompanyCode(p.value(company))))
        return fail(companyCodeRefused());

    const QString conn = QStringLiteral("karvo-host-sql");
    int rc = 0;
    try {
        // The outer try covers the opening of the session; the inner one covers the work on it, so
        // that close() is still reached after a failed statement.
        QSqlDatabase session = hostdb::openSession(p.value(db), conn);
        try {
            if (companyCode)
                karvo::sql::OracleEngine::execute(session, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;"),
                                                  {{QStringLiteral("EMPRESA"), *companyCode}});
            // Tested ahead of the branch that executes, which is what keeps --plan from running
            // the statement.
            if (p.isSet(plan)) {
                const QStringList lines = karvo::sql::OracleEngine::plan(session, statement, params);
                for (const QString &line : lines)
                    out() << line << '\n';
                out().flush();
            } else if (QSqlQuery q = karvo::sql::OracleEngine::execute(session, statement, params); q.isSelect()) {
                printResult(q, p.isSet(csv));
            } else {
                // The driver gives -1 when it cannot tell how many rows were touched; such a
                // statement reports "done" instead of a count.
                const int n = q.numRowsAffected();
                if (n >= 0)
                    out() << n << (n == 1 ? " row affected" : " rows affected") << '\n';
                else
                    out() << "done" << '\n';
            }
        } catch (const karvo::Exception &e) {
            rc = fail(e.message());
        }
        session.close();
    } catch (const karvo::Exception &e) {
        rc = fail(e.message());
    }
    // Must come after the try block. Qt wants no QSqlDatabase or QSqlQuery of a connection alive
    // when it is removed, and both session and q have left their scope here.
    QSqlDatabase::removeDatabase(conn);
    return finishOutput(rc);
}

// Built like cmdSql: the inner try keeps close() reachable after a failed import, and the
// connection is removed once session is out of scope. Wrong usage gives 2, a missing --db or a
// failed import 1.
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
                  << (s.files == 1 ? " file" : " files") << '\n';
            // The rows are committed; only the planner's statistics are missing.
            if (!s.statisticsError.isEmpty()) {
                // Puts the count of loaded rows ahead of the warning on a shared terminal. The
                // warning leaves rc at 0, so a script sees the import as successful.
                out().flush();
                err() << "karvo-host: "
                      << hostText("as linhas foram carregadas, mas as estatísticas do planejador não foram "
                                  "atualizadas (as consultas podem ficar lentas até um ANALYZE): %1")
                             .arg(s.statisticsError)
                      << Qt::endl;
            }
        } catch (const karvo::Exception &e) {
            // The note that nothing was loaded is added to errors of the import itself; an error
            // from opening the session reaches the outer handler and is shown as it is.
            rc = fail(hostText("%1 (nada foi carregado)").arg(e.message()));
        }
        session.close();
    } catch (const karvo::Exception &e) {
        rc = fail(e.message());
    }
    QSqlDatabase::removeDatabase(conn);
    // Runs after a failure too: a lost stdout is then reported in addition, and the exit code
    // stays the one rc already holds.
    return finishOutput(rc);
}

} // namespace karvo::hostapp
