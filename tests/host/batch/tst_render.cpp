// `karvo-host render` as a process, with the built library and a fresh demo
// database, without a display: the clear errors and their status, and the
// report of a real window once its window is part of the build.

#include "hostdb/hostdb.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestRender : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Result render(const QStringList &args) { return host(QStringList{QStringLiteral("render")} + args); }

    // karvo-host with a command and its arguments.
    Result host(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display: the command must choose the offscreen platform itself.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(KARVO_HOST_PATH), args);
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        Result r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = path(QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        karvo::hostdb::createDatabase(m_db, opts);
        karvo::hostdb::generateDemo(m_db, 1, 3000);
        QFile text(path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a database, not a library\n");
    }

    void clearErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString pdf = QStringLiteral("--pdf=out.pdf");
        QTest::newRow("no database file") << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", path("none.sqlite"), pdf}
                                          << "karvo-host: cannot open the host database " + path("none.sqlite");
        QTest::newRow("not a host database")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", path("notes.txt"), pdf} << "not a host database";
        QTest::newRow("no library file")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--lib", path("none.so")}
            << "karvo-host: cannot load the report library " + path("none.so");
        QTest::newRow("not a library")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--lib", path("notes.txt")}
            << "karvo-host: cannot load the report library " + path("notes.txt");
        QTest::newRow("unknown export (after the hand-over)")
            << QStringList{"Ex_F_Nada", "--db", m_db, pdf, "--company", "2", "--language", "3"}
            << "Error: Unknown report export \"Ex_F_Nada\".";
        QTest::newRow("no PDF file") << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db} << "--pdf FILE is required";
        QTest::newRow("company not a number")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--company", "um"} << "--company";
        QTest::newRow("no such language")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--language", "4"} << "--language";
    }

    void clearErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = render(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(path(QStringLiteral("out.pdf"))));
    }

    void entriesByState()
    {
        const QString pdf = path(QStringLiteral("entradas_uf.pdf"));
        const QString rows = path(QStringLiteral("entradas_uf.csv"));
        const QString rowsDir = path(QStringLiteral("rows"));
        const Result r = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--company", "1",
                                 "--set", "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025",
                                 "--set", "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2",
                                 "--set", "Edit_Livro_Inicial=1", "--pdf", pdf, "--rows", rows,
                                 "--rows-dir", rowsDir});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("\rpage 1")), qPrintable(r.err));
        QVERIFY(QFile::exists(rows));

        // --rows-dir: one file per query open once the report is produced; the
        // layout's own query holds what --rows wrote.
        QCOMPARE(QDir(rowsDir).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Q_Empresa.csv", "Q_Geral.csv"}));
        QCOMPARE(readAll(QDir(rowsDir).filePath(QStringLiteral("Q_Geral.csv"))), readAll(rows));
        QVERIFY(readAll(QDir(rowsDir).filePath(QStringLiteral("Q_Empresa.csv"))).count(u'\n') == 2);

        // The install step provides pdftotext: its absence is a failure.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is missing: run scripts/install-deps");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(content.contains(QStringLiteral("Entradas por Unidade da Federação")), qPrintable(content));

        // A failed check of the window: status 1, its message on stderr; the
        // files of the run before stay as they were, and nothing of its own.
        const QByteArray before = readAll(pdf);
        const QByteArray rowsBefore = readAll(rows);
        const Result check = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--pdf", pdf, "--rows", rows});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains(QStringLiteral("Error: ")), qPrintable(check.err));
        QCOMPARE(readAll(pdf), before);
        QCOMPARE(readAll(rows), rowsBefore);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }

    // No output path may name the database the run reads, however it is
    // spelled: refused before anything is written, the database unchanged.
    void outputsNeverReplaceTheDatabase_data()
    {
        QTest::addColumn<QStringList>("outputs");
        QFile::link(m_db, path(QStringLiteral("link.sqlite")));
        QTest::newRow("--pdf") << QStringList{"--pdf", m_db};
        QTest::newRow("--pdf, relative") << QStringList{"--pdf", "./host.sqlite"};
        QTest::newRow("--pdf, a link") << QStringList{"--pdf", path("link.sqlite")};
        QTest::newRow("--rows") << QStringList{"--pdf", path("ok.pdf"), "--rows", m_db};
    }

    void outputsNeverReplaceTheDatabase()
    {
        QFETCH(QStringList, outputs);
        const QByteArray before = readAll(m_db);
        const Result r = render(QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                                            "--set", "AdrockDateTimeEdit1=01/01/2025", "--set",
                                            "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2"}
                                + outputs);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("is the database file")), qPrintable(r.err));
        QVERIFY(readAll(m_db) == before);
        QVERIFY(!QFile::exists(path(QStringLiteral("ok.pdf"))));
    }

    // A database that another process holds locked is reported as locked, in
    // the host's words, once the busy timeout has passed: by every command.
    void lockedDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("render") << QStringList{"render", "Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db,
                                               "--pdf", path("locked.pdf")};
        QTest::newRow("sql") << QStringList{"sql", "--db", m_db, "SELECT COUNT(*) FROM KARVO_FIS.EMPRESA"};
        QTest::newRow("import") << QStringList{"import", "--db", m_db, m_dir.path()};
    }

    void lockedDatabase()
    {
        QFETCH(QStringList, args);
        {
            QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            lock.setDatabaseName(m_db);
            QVERIFY(lock.open());
            QSqlQuery q(lock);
            QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
            const Result r = host(args);
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q = QSqlQuery();
            lock.close();
            QVERIFY2(r.exitCode != 0 && r.exitCode != -1, qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("ORA-00054: resource busy")), qPrintable(r.err));
            QVERIFY2(!r.err.contains(QStringLiteral("not a host database")), qPrintable(r.err));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        QVERIFY(!QFile::exists(path(QStringLiteral("locked.pdf"))));
    }

    void rowsDirNotAFolder()
    {
        // --rows-dir that cannot be a folder: the run fails and leaves no PDF.
        const QString pdf = path(QStringLiteral("blocked.pdf"));
        const Result r = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                                 "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=31/01/2025",
                                 "--set", "Edit_Folha_Inicial=2", "--pdf", pdf, "--rows-dir", path(QStringLiteral("notes.txt"))});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("notes.txt")), qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TestRender)
#include "tst_render.moc"
