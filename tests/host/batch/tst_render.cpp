// `karvo-host render` as a process, with the built library and a fresh demo
// database, without a display: the clear errors and their status, and the
// report of a real window once its window is part of the build.

#include "hostdb/hostdb.h"

#include <QProcess>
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

    Result render(const QStringList &args)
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
        p.start(QStringLiteral(KARVO_HOST_PATH), QStringList{QStringLiteral("render")} + args);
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

        // A failed check of the window: status 1, its message on stderr, no
        // file left from the run before.
        const Result check = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--pdf", pdf});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains(QStringLiteral("Error: ")), qPrintable(check.err));
        QVERIFY(!QFile::exists(pdf));
    }

    void exitsRegister_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("Icms, Geral") << QStringList{} << "Registro de Apuração do ICMS Saídas"
                                     << QStringList{"Q_Divergencias.csv", "Q_Empresa.csv", "Q_Geral.csv",
                                                    "Q_Total_Geral.csv"};
        QTest::newRow("Ipi, Estado") << QStringList{"--set", "cxRadioGroup1=Ipi", "--set", "RadioButton4=1"}
                                     << "Registro de Apuração do IPI Saídas"
                                     << QStringList{"Q_Divergencias.csv", "Q_Empresa.csv", "Q_Estado_IPI.csv",
                                                    "Q_Total_Estado_IPI.csv"};
    }

    // The exits register as the demo renders it: title, book and sheet, and the
    // register, total and divergence queries of the tax and option in --rows-dir.
    void exitsRegister()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, title);
        QFETCH(QStringList, files);
        const QString pdf = path(QStringLiteral("apuracao_saidas.pdf"));
        const QString rowsDir = path(QStringLiteral("rows_saidas"));
        QDir(rowsDir).removeRecursively();
        const Result r = render(QStringList{"Ex_F_Rel_Apuracao_ICMS_Saida", "--db", m_db, "--company", "1",
                                            "--set", "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025",
                                            "--set", "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2",
                                            "--set", "Edit_Livro_Inicial=7", "--set", "CheckBox3=1", "--pdf", pdf,
                                            "--rows-dir", rowsDir}
                                + settings);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QDir(rowsDir).entryList(QDir::Files, QDir::Name), files);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(title), qPrintable(content));
        QVERIFY2(QRegularExpression(QStringLiteral("Livro:\\s+007")).match(content).hasMatch(), qPrintable(content));
        QVERIFY2(QRegularExpression(QStringLiteral("Folha:\\s+002")).match(content).hasMatch(), qPrintable(content));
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
