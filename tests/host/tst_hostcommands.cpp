// karvo-host's commands as processes, without a display: their help and their
// refusals, secrets kept out of every message, output that cannot be written,
// init-db --force, and what a terminal (a pseudo-terminal here) is shown.

#include "hostdb/hostdb.h"
#include "common/testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kRolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");

struct Result {
    int exitCode = -1; // -1: crashed or did not finish
    QByteArray out;
    QByteArray err;
};

// How a run of karvo-host is set up.
struct Setup {
    bool stdinTerminal = false;
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
    QByteArray typed;        // written to the terminal before the run
    QString stdoutFile;      // e.g. /dev/full
    qint64 fileSizeLimit = 0; // RLIMIT_FSIZE of the process, 0: none (a disk that fills up)
    QStringList environment; // NAME=VALUE added
};

// karvo-host with `args`: no display, Portuguese, no settings file.
Result host(const QStringList &args, const Setup &setup = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KARVO_ROLE_PASSWORD", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString &setting : setup.environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    p.setProcessEnvironment(env);

    // A pseudo-terminal for the streams that must be a terminal, raw so that
    // what the program writes arrives as it wrote it.
    int master = -1, slave = -1;
    const bool terminal = setup.stdinTerminal || setup.stdoutTerminal || setup.stderrTerminal;
    if (terminal) {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return {};
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        const QString name = QString::fromLocal8Bit(::ttyname(slave));
        if (setup.stdinTerminal)
            p.setStandardInputFile(name);
        if (setup.stdoutTerminal)
            p.setStandardOutputFile(name);
        if (setup.stderrTerminal)
            p.setStandardErrorFile(name);
        if (!setup.typed.isEmpty() && ::write(master, setup.typed.constData(), size_t(setup.typed.size())) < 0)
            return {};
    }
    if (!setup.stdoutFile.isEmpty())
        p.setStandardOutputFile(setup.stdoutFile, QIODevice::Append);
    if (const qint64 limit = setup.fileSizeLimit; limit > 0)
        p.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails as on a full disk
            const rlimit r{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
    p.start(testpaths::besideProgram(KARVO_HOST_PATH), args);

    QByteArray fromTerminal;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while (master >= 0 && (n = ::read(master, buffer, sizeof buffer)) > 0)
            fromTerminal.append(buffer, n);
    };
    bool finished = false;
    for (int waited = 0; !finished && waited < 300000; waited += 50) {
        finished = p.waitForFinished(50);
        drain();
    }
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    drain();
    if (terminal) {
        ::close(master);
        ::close(slave);
    }
    Result r;
    r.exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = setup.stdoutTerminal ? fromTerminal : p.readAllStandardOutput();
    r.err = setup.stderrTerminal ? fromTerminal : p.readAllStandardError();
    return r;
}

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

class TestHostCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;
    int m_n = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A new host database with the demo's hand-made documents.
    QString demoDatabase()
    {
        const QString db = path(QStringLiteral("demo%1.sqlite").arg(++m_n));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = kRolePassword;
        karvo::hostdb::createDatabase(db, opts);
        karvo::hostdb::generateDemo(db, 7, karvo::hostdb::demoScenarioLines());
        return db;
    }

    // The first value of a plain SQLite statement on a database file.
    static QVariant value(const QString &db, const QString &sql)
    {
        QVariant v;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            c.setDatabaseName(db);
            if (c.open()) {
                QSqlQuery q(c);
                if (q.exec(sql) && q.next())
                    v = q.value(0);
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return v;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = demoDatabase();
        writeFile(QStringLiteral("role.txt"), kRolePassword.toUtf8() + "\n");
    }

    // Every option a command's help lists is in the overview of karvo-host
    // --help, and every help works without a display.
    void helpListsEveryOption()
    {
        const Result overview = host({QStringLiteral("--help")});
        QCOMPARE(overview.exitCode, 0);
        QStringList commands;
        bool inList = false;
        for (const QString &line : text(overview.out).split(u'\n')) {
            if (line == QLatin1String("comandos:"))
                inList = true;
            else if (inList && line.startsWith(QLatin1String("  ")))
                commands << line.trimmed().section(u' ', 0, 0);
            else if (inList)
                break;
        }
        QVERIFY2(commands.contains(QStringLiteral("gui")) && commands.contains(QStringLiteral("render")),
                 overview.out.constData());
        static const QRegularExpression option(QStringLiteral("^\\s+(?:-\\S, )?(--[a-z][a-z0-9-]*)"));
        for (const QString &command : std::as_const(commands)) {
            const Result help = host({command, QStringLiteral("--help")});
            QVERIFY2(help.exitCode == 0, qPrintable(command + u' ' + text(help.err)));
            const QString summary = text(overview.out).section(QStringLiteral("\n  ") + command + u' ', 1).section(u'\n', 0, 0);
            int options = 0;
            for (const QString &line : text(help.out).split(u'\n')) {
                const QString name = option.match(line).captured(1);
                if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("--help-all"))
                    continue;
                ++options;
                QVERIFY2(summary.contains(name + u' ') || summary.contains(name + u']'),
                         qPrintable(QStringLiteral("%1 %2 is not in: %3").arg(command, name, summary)));
            }
            QVERIFY2(options > 0, qPrintable(command + u'\n' + text(help.out)));
        }
    }

    // Refused before anything is opened, by every command alike, with no
    // display: the message names what is wrong.
    void refusedArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString pdf = path(QStringLiteral("refused.pdf"));
        const QStringList render{"render", "Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--pdf", pdf, "--company"};
        const QStringList sql{"sql", "--db", m_db, "SELECT 1 FROM DUAL", "--company"};
        const QStringList gui{"gui", "--db", m_db, "--company"};
        QTest::newRow("render, a fraction") << render + QStringList{"1.5"} << "--company";
        QTest::newRow("render, nan") << render + QStringList{"nan"} << "--company";
        QTest::newRow("render, 1e308") << render + QStringList{"1e308"} << "--company";
        QTest::newRow("sql, inf") << sql + QStringList{"inf"} << "--company";
        QTest::newRow("sql, a fraction") << sql + QStringList{"2.5"} << "--company";
        QTest::newRow("sql, past the range") << sql + QStringList{"2147483648"} << "--company";
        QTest::newRow("gui, a fraction") << gui + QStringList{"1.5"} << "--company";
        QTest::newRow("gui, -inf") << gui + QStringList{"-inf"} << "--company";
        QTest::newRow("gui, zero") << gui + QStringList{"0"} << "--company";
        QTest::newRow("gui without --db") << QStringList{"gui"} << "--db PATH";
        QTest::newRow("gui, an unknown option") << QStringList{"gui", "--db", m_db, "--nada"} << "nada";
        QTest::newRow("gui, no display") << QStringList{"gui", "--db", m_db} << "DISPLAY";
        QTest::newRow("menu, no display") << QStringList{"--db", m_db, "--company", "2"} << "DISPLAY";
        QTest::newRow("init-db, a password on the command line")
            << QStringList{"init-db", path("argv.sqlite"), "--role-password", kRolePassword} << "role-password";
    }

    void refusedArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = host(args);
        QVERIFY2(r.exitCode > 0 && r.exitCode < 128, qPrintable(QString::number(r.exitCode) + u' ' + text(r.err)));
        QVERIFY2(text(r.err).contains(message), r.err.constData());
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        QVERIFY(!QFile::exists(path(QStringLiteral("refused.pdf"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("argv.sqlite"))));
    }

    // The role password of init-db: a file, the environment or the terminal
    // (typed twice, not echoed); it opens the role of the new database.
    void rolePasswordSources_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QByteArray>("typed"); // on a terminal; empty: stdin is no terminal
        QTest::addColumn<QString>("password"); // empty: refused
        QTest::newRow("a file") << QStringList{"--role-password-file", path("role.txt")} << QStringList{}
                                << QByteArray() << kRolePassword;
        QTest::newRow("the environment") << QStringList{} << QStringList{"KARVO_ROLE_PASSWORD=FROMTHEENVIRONMENT0123"}
                                         << QByteArray() << "FROMTHEENVIRONMENT0123";
        QTest::newRow("the file before the environment")
            << QStringList{"--role-password-file", path("role.txt")}
            << QStringList{"KARVO_ROLE_PASSWORD=FROMTHEENVIRONMENT0123"} << QByteArray() << kRolePassword;
        QTest::newRow("typed twice") << QStringList{} << QStringList{} << QByteArray("TYPEDONTHETERMINAL42\nTYPEDONTHETERMINAL42\n")
                                     << "TYPEDONTHETERMINAL42";
        QTest::newRow("typed twice, differently")
            << QStringList{} << QStringList{} << QByteArray("TYPEDONTHETERMINAL42\nTYPEDONTHETERMINAL43\n") << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << QByteArray() << "";
        QTest::newRow("an empty file") << QStringList{"--role-password-file", writeFile("empty.txt", "\n")}
                                       << QStringList{} << QByteArray() << "";
    }

    void rolePasswordSources()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, typed);
        QFETCH(QString, password);
        const QString db = path(QStringLiteral("role%1.sqlite").arg(++m_n));
        Setup setup;
        setup.environment = environment;
        setup.stdinTerminal = !typed.isEmpty();
        setup.typed = typed;
        const Result r = host(QStringList{"init-db", db} + args, setup);
        if (password.isEmpty()) {
            QVERIFY2(r.exitCode == 1, r.err.constData());
            QVERIFY(!QFile::exists(db));
            return;
        }
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(r.out, ("created " + db + u'\n').toUtf8());
        QVERIFY2(!r.err.contains(password.toUtf8()), r.err.constData());
        // The role opens with that password.
        const Result role = host({"sql", "--db", db, "SET ROLE KARVO_USER IDENTIFIED BY \"" + password + u'"'});
        QVERIFY2(role.exitCode == 0, role.err.constData());
        const Result wrong = host({"sql", "--db", db, "SET ROLE KARVO_USER IDENTIFIED BY \"NOTTHEPASSWORD\""});
        QVERIFY2(wrong.err.contains("ORA-01979"), wrong.err.constData());
    }

    // A password in a server address is never shown: neither user:pw@ (with
    // one slash too) nor a secret option of libpq in the query.
    void secretsAreNotShown_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("secret");
        // Nothing listens on port 1: the connection is refused at once.
        const QString user = QStringLiteral("postgresql://karvo:S3CRETA@127.0.0.1:1/host");
        const QString query = QStringLiteral("postgresql://karvo@127.0.0.1:1/host?connect_timeout=5&password=S3CRETB");
        const QString ssl = QStringLiteral("postgresql://karvo@127.0.0.1:1/host?sslpassword=S3CRETC&sslmode=disable");
        const QString oneSlash = QStringLiteral("postgresql:/karvo:S3CRETD@127.0.0.1:1/host");
        const QString select = QStringLiteral("SELECT 1 FROM DUAL");
        QTest::newRow("sql, user:pw@") << QStringList{"sql", "--db", user, select} << "S3CRETA";
        QTest::newRow("sql, ?password=") << QStringList{"sql", "--db", query, select} << "S3CRETB";
        QTest::newRow("sql, ?sslpassword=") << QStringList{"sql", "--db", ssl, select} << "S3CRETC";
        QTest::newRow("sql, one slash") << QStringList{"sql", "--db", oneSlash, select} << "S3CRETD";
        QTest::newRow("import, ?password=") << QStringList{"import", "--db", query, m_dir.path()} << "S3CRETB";
        QTest::newRow("import, one slash") << QStringList{"import", "--db", oneSlash, m_dir.path()} << "S3CRETD";
        QTest::newRow("render, ?password=")
            << QStringList{"render", "Ex_F_Rel_Apuracao_ICMS", "--db", query, "--pdf", path("secret.pdf")} << "S3CRETB";
        QTest::newRow("init-db, ?password=") << QStringList{"init-db", query} << "S3CRETB";
        QTest::newRow("init-db, one slash") << QStringList{"init-db", oneSlash} << "S3CRETD";
    }

    void secretsAreNotShown()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, secret);
        Setup setup;
        setup.environment = QStringList{QStringLiteral("KARVO_ROLE_PASSWORD=") + kRolePassword};
        const Result r = host(args, setup);
        QVERIFY2(r.exitCode > 0 && r.exitCode < 128, r.err.constData());
        QVERIFY2(r.err.contains("127.0.0.1"), r.err.constData());
        QVERIFY2(!r.err.contains(secret.toUtf8()) && !r.out.contains(secret.toUtf8()), r.err.constData());
    }

    // Output that cannot be written all fails the command with the reason:
    // a result on a full device, an import on a full disk (nothing loaded,
    // the database file named).
    void writeFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("stdoutFile");
        QTest::addColumn<bool>("fillTheDisk");
        QTest::addColumn<QString>("message");
        const QString select = QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM KARVO_FIS.EMPRESA");
        QTest::newRow("sql --csv > /dev/full")
            << QStringList{"sql", "--db", m_db, "--csv", select} << "/dev/full" << false << "não foi possível gravar a saída padrão";
        QTest::newRow("sql > /dev/full")
            << QStringList{"sql", "--db", m_db, select} << "/dev/full" << false << "não foi possível gravar a saída padrão";
        QTest::newRow("sql, rows affected > /dev/full")
            << QStringList{"sql", "--db", m_db, "UPDATE KARVO_FIS.EMPRESA SET UF = UF WHERE 1 = 0"} << "/dev/full"
            << false << "não foi possível gravar a saída padrão";
        QByteArray natures = "CODIGO_NATUREZA_OPERACAO,NOME\n";
        for (int i = 1; i <= 4000; ++i)
            natures += QByteArray::number(10000 + i) + ",NATUREZA DE OPERACAO DE NUMERO " + QByteArray::number(i) + "\n";
        QDir().mkpath(path(QStringLiteral("full")));
        writeFile(QStringLiteral("full/KARVO_MAT.NATUREZA_OPERACAO.csv"), natures);
        QTest::newRow("import on a full disk")
            << QStringList{"import", "--db", m_db, path("full")} << "" << true << "nada foi carregado";
    }

    void writeFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, stdoutFile);
        QFETCH(bool, fillTheDisk);
        QFETCH(QString, message);
        const QVariant natures = value(m_db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_MAT.NATUREZA_OPERACAO\""));
        Setup setup;
        setup.stdoutFile = stdoutFile;
        // Any file the process writes past the database's size fails.
        setup.fileSizeLimit = fillTheDisk ? QFileInfo(m_db).size() : 0;
        const Result r = host(args, setup);
        QVERIFY2(r.exitCode > 0 && r.exitCode < 128, r.err.constData());
        QVERIFY2(text(r.err).contains(message), r.err.constData());
        QVERIFY2(!r.err.contains("no transaction is active"), r.err.constData());
        if (fillTheDisk) {
            QVERIFY2(text(r.err).contains(m_db), r.err.constData());
            QVERIFY2(r.out.isEmpty(), r.out.constData());
        }
        QCOMPARE(value(m_db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_MAT.NATUREZA_OPERACAO\"")), natures);
        QCOMPARE(value(m_db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // init-db --force makes the new database beside the old one and moves it
    // into place only when whole, with the old one locked meanwhile.
    void initDbForce_data()
    {
        QTest::addColumn<QString>("inTheWay"); // database, fifo, locked
        QTest::addColumn<bool>("fillTheDisk");
        QTest::addColumn<QString>("message");   // empty: replaced
        QTest::newRow("a database") << "database" << false << "";
        QTest::newRow("a rebuild that fails (full disk)") << "database" << true << "was not replaced";
        QTest::newRow("a database another process is writing") << "locked" << false << "ORA-00054";
        QTest::newRow("a FIFO") << "fifo" << false << "not a regular file";
    }

    void initDbForce()
    {
        QFETCH(QString, inTheWay);
        QFETCH(bool, fillTheDisk);
        QFETCH(QString, message);
        const QString db = inTheWay == QLatin1String("fifo") ? path(QStringLiteral("fifo%1").arg(++m_n)) : demoDatabase();
        if (inTheWay == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(db).constData(), 0600), 0);
        // (A FIFO is never opened: reading it would wait for a writer.)
        const QVariant companies = inTheWay == QLatin1String("fifo")
                                       ? QVariant()
                                       : value(db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_FIS.EMPRESA\""));
        QSqlDatabase writer;
        if (inTheWay == QLatin1String("locked")) {
            writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(db);
            QVERIFY(writer.open());
            QSqlQuery q(writer);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO \"KARVO_MAT.NATUREZA_OPERACAO\" (CODIGO_NATUREZA_OPERACAO, NOME) "
                                           "VALUES (9901, 'OUTRA')")),
                     qPrintable(q.lastError().text()));
        }
        Setup setup;
        setup.environment = QStringList{QStringLiteral("KARVO_ROLE_PASSWORD=") + kRolePassword};
        if (writer.isOpen()) // the writer outlasts any wait: a short one is enough
            setup.environment << QStringLiteral("KARVO_LOCK_WAIT_MS=300");
        // Room for the schema, not for the demo data.
        setup.fileSizeLimit = fillTheDisk ? 2 * 1024 * 1024 : 0;
        const Result r = host({"init-db", db, "--force", "--demo", "--notes", "20000"}, setup);
        if (writer.isOpen()) {
            // The writer's transaction is whole, in the database it wrote to.
            QSqlQuery q(writer);
            QVERIFY2(q.exec(QStringLiteral("COMMIT")), qPrintable(q.lastError().text()));
            q = QSqlQuery();
            writer.close();
            writer = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("writer"));
            QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_MAT.NATUREZA_OPERACAO\" "
                                              "WHERE CODIGO_NATUREZA_OPERACAO = 9901"))
                         .toInt(),
                     1);
        }
        const QStringList leftBeside = QDir(m_dir.path()).entryList({QStringLiteral(".*.new*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftBeside.isEmpty(), qPrintable(leftBeside.join(u' ')));
        if (message.isEmpty()) {
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QVERIFY(r.out.startsWith(("created " + db + u'\n').toUtf8()));
            QVERIFY(value(db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS\"")).toInt() > 1000);
            return;
        }
        QVERIFY2(r.exitCode == 1, r.err.constData());
        QVERIFY2(!r.out.contains("created"), r.out.constData());
        QVERIFY2(text(r.err).contains(message), r.err.constData());
        QVERIFY2(!r.err.contains(".new"), r.err.constData()); // the user's file is named, not the hidden one
        if (inTheWay == QLatin1String("fifo")) {
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(db).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
            return;
        }
        // The old database as it was.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_FIS.EMPRESA\"")), companies);
        QCOMPARE(value(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // On a terminal the data's control characters are shown as escapes;
    // into a pipe the CSV is the data's bytes.
    void sqlResultOnATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("table on a terminal") << true << "" << QByteArray("a\\x1B[2J\\rb\\nc");
        QTest::newRow("CSV on a terminal") << true << "--csv" << QByteArray("X\na\\x1B[2J\\rb\\nc\n");
        QTest::newRow("CSV into a pipe") << false << "--csv" << QByteArray("X\n\"a\x1b[2J\rb\nc\"\n");
    }

    void sqlResultOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, format);
        QFETCH(QByteArray, expected);
        Setup setup;
        setup.stdoutTerminal = terminal;
        QStringList args{"sql", "--db", m_db};
        if (!format.isEmpty())
            args << format;
        args << "SELECT 'a' || CHR(27) || '[2J' || CHR(13) || 'b' || CHR(10) || 'c' AS X FROM DUAL";
        const Result r = host(args, setup);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        if (format.isEmpty())
            QVERIFY2(r.out.contains(expected) && !r.out.contains('\x1b') && !r.out.contains('\r'), r.out.constData());
        else
            QCOMPARE(r.out, expected);
    }

    // render on a terminal: the page count on one line, rewritten page by
    // page and ended once.
    void renderProgressOnATerminal()
    {
        Setup setup;
        setup.stderrTerminal = true;
        const Result r = host({"render", "Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                               "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=31/01/2025",
                               "--set", "Edit_Folha_Inicial=2", "--set", "Edit_Livro_Inicial=1", "--pdf",
                               path("progress.pdf")},
                              setup);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QByteArray progress = r.err.mid(r.err.indexOf("\rpágina 1"));
        QVERIFY2(progress.startsWith("\rpágina 1") && progress.endsWith('\n') && progress.count('\n') == 1
                     && !r.err.contains("páginas:"),
                 r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestHostCommands)
#include "tst_hostcommands.moc"
