// `karvo-host render` as a process, with the built library and a fresh demo
// database, without a display: the clear errors and their status, and the
// report of a real window once its window is part of the build.

#include "common/hostprocess.h"
#include "common/testpaths.h"
#include "hostdb/hostdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using hostprocess::Result;

} // namespace

// Starts the karvo-host program as a child process and judges it from outside: exit status, stderr
// and the files it leaves behind. initTestCase() builds one demo database that the tests share,
// along with a truncated copy and a plain text file for the failure cases. Most tests go through
// render(), which passes its arguments on to host(), then read the PDF, CSV or workbook back with
// external tools and compare. The temporary folder is shared too, so a test that checks for a
// missing or unchanged file depends on the names other tests use. Exit status 2 stands for a run
// that could not be carried out, 1 for a check of the report window that failed.
class TestRender : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase() sets it. The _data functions put it into their rows, which works
    // because Qt Test calls initTestCase() before any of them. The file lives inside m_dir and is
    // deleted with it.
    QString m_db;

    // Builds the name without creating anything, so it also serves for files that must not exist,
    // and for names with a folder in them such as "none/rows.csv".
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file that cannot be opened gives the same empty result as an empty file. A test that
    // compares two results therefore needs something else to show that the file was there, such as
    // an exists() check or the "%PDF-" prefix.
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The first python3 that has openpyxl: Debian's (python3-openpyxl), or the
    // one on the PATH.
    static QString pythonWithOpenpyxl()
    {
        // The fixed path comes first, so a different python3 earlier on the PATH does not hide the
        // system one that has the package. findExecutable() returns an empty string when nothing
        // is found, which the next check skips.
        for (const QString &python : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
            if (python.isEmpty() || !QFileInfo(python).isExecutable())
                continue;
            QProcess p;
            p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            // waitForFinished() is false when the interpreter could not start or took longer than
            // a minute. An import that fails ends Python with a non-zero code. Either way the loop
            // moves on to the next candidate.
            if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return python;
        }
        // Empty means no candidate could import openpyxl; the callers turn that into a test
        // failure, not a skip.
        return QString();
    }

    // Every worksheet as openpyxl reads it: per cell its value, data type,
    // number format and boldness; per sheet its frozen pane.
    static QJsonObject readWithOpenpyxl(const QString &python, const QString &file)
    {
        // With -c, sys.argv[0] is "-c" itself, so the workbook's path is sys.argv[1]. The "sheets"
        // key keeps the names in workbook order, which the JSON object's own keys would not.
        // default=str writes values that JSON has no type for, such as dates, as text instead of
        // raising an error.
        static const char *const script = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames}
for ws in book.worksheets:
    rows = [[{"v": c.value, "t": c.data_type, "f": c.number_format, "bold": bool(c.font.b)} for c in row]
            for row in ws.iter_rows()]
    out[ws.title] = {"freeze": ws.freeze_panes, "rows": rows}
print(json.dumps(out, default=str))
)";
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file});
        // A failed read becomes a warning with Python's own message and an empty object. The
        // callers then fail on their first comparison of sheets or rows, with the cause in the log
        // above.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("openpyxl: %s", p.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // `karvo-host render` with `args`; `sourceDateEpoch` set (or left out
    // when empty) in its environment.
    Result render(const QStringList &args, const QString &sourceDateEpoch = QString(),
                  const QString &locale = QStringLiteral("C.UTF-8"))
    {
        // The command word must come first; the arguments after it keep the caller's order.
        return host(QStringList{QStringLiteral("render")} + args, sourceDateEpoch, locale);
    }

    // karvo-host with a command and its arguments, under `locale` (LC_ALL).
    Result host(const QStringList &args, const QString &sourceDateEpoch = QString(),
                const QString &locale = QStringLiteral("C.UTF-8"))
    {
        // The test folder is handed to the process as well, so relative names in the arguments,
        // such as "out.pdf" or "./host.sqlite", are expected to mean files in m_dir.
        return hostprocess::run(testpaths::besideProgram(KARVO_HOST_PATH), args, m_dir.path(),
                                hostprocess::environment(sourceDateEpoch, QString(), locale), 300000);
    }

    // A tool of the install step, run on a file: its exit code and output.
    static Result tool(const QString &program, const QStringList &args)
    {
        // On the early returns below, exitCode stays as Result initialises it. The caller sees a
        // real status just when the tool ran to its end.
        Result r;
        // A missing tool is reported through err, which the callers print when their check of the
        // exit code fails, so the log says what to install.
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            r.err = program + QStringLiteral(" is missing: run scripts/install-deps");
            return r;
        }
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The entries by state of company 1 in January 2025 as an archived book.
    QStringList archiveArgs(const QString &pdf) const
    {
        // The PDF path is the one argument that varies. reproducible() relies on this: two calls
        // with different paths describe the same book, so the bytes may be compared, and the
        // output's file name must not find its way into them.
        return {"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--company", "1", "--set", "MemoEmpresa=1",
                "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=31/01/2025",
                "--set", "Edit_Folha_Inicial=2", "--set", "Edit_Livro_Inicial=7", "--set", "RadioButton4=1",
                "--terms", "--pdfa", "--pdf", pdf};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Everything else is written into this folder, so a folder that could not be created stops
        // the run here instead of showing up later as odd file errors.
        QVERIFY(m_dir.isValid());
        m_db = path(QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        // The tables have to exist before the demo rows can be generated, and both steps must be
        // finished before the copy below is taken.
        karvo::hostdb::createDatabase(m_db, opts);
        karvo::hostdb::generateDemo(m_db, 1, 3000);
        // Used in three roles: a file that is no database, a file that is no library, and in
        // rowsDirNotAFolder() a path that exists but is no folder. The text reaches the disk at
        // the latest when the QFile goes out of scope at the end of this function, before a test
        // reads it.
        QFile text(path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a database, not a library\n");
        QVERIFY(QFile::copy(m_db, path(QStringLiteral("damaged.sqlite"))));
        // Cutting from the end leaves the SQLite header at the start intact. The file is still
        // recognised as a database but lacks its last page, a different failure from notes.txt,
        // which is refused as no database at all.
        QVERIFY(QFile(path(QStringLiteral("damaged.sqlite"))).resize(QFileInfo(m_db).size() - 8192)); // one page
    }

    // Each row holds the arguments after "render" and a piece of text that stderr must contain.
    // Messages that start with "karvo-host:" come before the report is reached (database or
    // library cannot be opened); those that start with "Error:" concern the report run itself.
    void clearErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // A relative name in the "--pdf=value" form, while other rows use two separate arguments,
        // so both spellings get exercised. clearErrors() looks for the file as path("out.pdf").
        const QString pdf = QStringLiteral("--pdf=out.pdf");
        QTest::newRow("no database file") << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", path("none.sqlite"), pdf}
                                          << "karvo-host: não é possível abrir o banco de dados do host " + path("none.sqlite");
        QTest::newRow("not a host database")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", path("notes.txt"), pdf} << "não é um banco de dados do host";
        QTest::newRow("a host database cut short by one page")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", path("damaged.sqlite"), pdf}
            << "karvo-host: não é possível abrir o banco de dados do host " + path("damaged.sqlite")
                   + ": ORA-01578: ORACLE data block corrupted (the database file is damaged)";
        QTest::newRow("no library file")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--lib", path("none.so")}
            << "karvo-host: não é possível carregar a biblioteca de relatórios " + path("none.so");
        // The file exists and can be read, so this is a load that fails on the content. The
        // message is expected to be the same as for a missing library.
        QTest::newRow("not a library")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--lib", path("notes.txt")}
            << "karvo-host: não é possível carregar a biblioteca de relatórios " + path("notes.txt");
        // The library's failures in the language handed over to it: the
        // locale's (C: Portuguese) or --language.
        QTest::newRow("unknown export, in English")
            << QStringList{"Ex_F_Nada", "--db", m_db, pdf, "--company", "2", "--language", "3"}
            << "Error: Unknown report export \"Ex_F_Nada\".";
        // No --language here, so the language comes from the C.UTF-8 locale that render() sets by
        // default. The message names both the control and the window class that was searched for
        // it.
        QTest::newRow("unknown control, in Portuguese")
            << QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, pdf, "--set", "Edit_Nada=1"}
            << "Error: Controle desconhecido \"Edit_Nada\" em TF_Rel_Detalhamento_Entrada_UF.";
        // 31/02/2025 has the right shape but February has no 31st day, so this shows that the
        // value is checked against the calendar and not just against the pattern.
        QTest::newRow("a value that is no date, in Spanish")
            << QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, pdf, "--language", "2",
                           "--set", "AdrockDateTimeEdit1=31/02/2025"}
            << "Error: Control \"AdrockDateTimeEdit1\": '31/02/2025' no es una fecha (dd/mm/aaaa o aaaa-mm-dd)";
        // A missing folder is an error for a single output file. --rows-dir behaves differently:
        // entriesByState() names a folder that does not exist yet and finds it filled afterwards.
        QTest::newRow("an output in a missing folder, in English")
            << QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, pdf, "--language", "3",
                           "--rows", path("none/rows.csv")}
            << "Error: The folder of the output \"" + path("none/rows.csv") + "\" does not exist.";
        QTest::newRow("no PDF file") << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db} << "--pdf FILE é obrigatório";
        // Unlike the row before, the option is present and its value is empty, so the check for a
        // missing --pdf lets it through and the output itself is refused.
        QTest::newRow("an empty PDF path")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, "--pdf", ""}
            << "Error: Nenhum caminho de arquivo foi informado para a saída \"pdf\".";
        QTest::newRow("company not a number")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--company", "um"} << "--company";
        // 2 and 3 are accepted in the rows above; 4 must be turned down. The expected text is just
        // the option's name, so the wording of the message may change freely.
        QTest::newRow("no such language")
            << QStringList{"Ex_F_Rel_Apuracao_ICMS", "--db", m_db, pdf, "--language", "4"} << "--language";
    }

    void clearErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = render(args);
        // 2, not 1: none of these rows gets as far as a check made by the report window.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The rows share this one name, so a PDF left behind by one row would make the following
        // rows fail as well. Look at the first failing row.
        QVERIFY(!QFile::exists(path(QStringLiteral("out.pdf"))));
    }

    void entriesByState()
    {
        const QString pdf = path(QStringLiteral("entradas_uf.pdf"));
        const QString rows = path(QStringLiteral("entradas_uf.csv"));
        // Deliberately not created here: the run has to make the folder itself.
        const QString rowsDir = path(QStringLiteral("rows"));
        const Result r = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--company", "1",
                                 "--set", "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025",
                                 "--set", "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2",
                                 "--set", "Edit_Livro_Inicial=1", "--pdf", pdf, "--rows", rows,
                                 "--rows-dir", rowsDir});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Not a terminal: no page-by-page progress, one line at the end.
        QVERIFY2(!r.err.contains(u'\r') && r.err.count(QStringLiteral("página")) == 1
                     && r.err.contains(QStringLiteral("páginas: ")),
                 qPrintable(r.err));
        QVERIFY(QFile::exists(rows));

        // --rows-dir: one file per query open once the report is produced; the
        // layout's own query holds what --rows wrote.
        QCOMPARE(QDir(rowsDir).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Q_Empresa.csv", "Q_Geral.csv"}));
        // Byte for byte, so the two options must agree on separators, number format, row order and
        // line ends.
        QCOMPARE(readAll(QDir(rowsDir).filePath(QStringLiteral("Q_Geral.csv"))), readAll(rows));
        // Two line ends are the header and one row: the report was run for a single company, and
        // the last line is ended too.
        QVERIFY(readAll(QDir(rowsDir).filePath(QStringLiteral("Q_Empresa.csv"))).count(u'\n') == 2);

        // The install step provides pdftotext: its absence is a failure.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is missing: run scripts/install-deps");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        // simplified() turns line breaks and runs of spaces into single spaces, so the title is
        // found even if the PDF's layout spreads it over lines.
        const QString content = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(content.contains(QStringLiteral("Entradas por Unidade da Federação")), qPrintable(content));

        // A failed check of the window: status 1, its message on stderr; the
        // files of the run before stay as they were, and nothing of its own.
        const QByteArray before = readAll(pdf);
        // Both files were written by the successful run above, so these are real contents and the
        // comparison below cannot pass on two empty results.
        const QByteArray rowsBefore = readAll(rows);
        // The same export without a single --set: the window's fields are left unfilled and its
        // own check stops the run. The output paths are the same as before, which puts the earlier
        // files at risk if anything were written too soon.
        const Result check = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--pdf", pdf, "--rows", rows});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains(QStringLiteral("Error: ")), qPrintable(check.err));
        QCOMPARE(readAll(pdf), before);
        QCOMPARE(readAll(rows), rowsBefore);
        // A ".part" entry would be an unfinished output that the failed run did not clean up.
        // Hidden is needed because names that start with a dot are otherwise left out of the
        // listing.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::AllEntries | QDir::Hidden),
                 QStringList{});
    }

    // No output path may name the database the run reads, however it is
    // spelled: refused before anything is written, the database unchanged.
    void outputsNeverReplaceTheDatabase_data()
    {
        QTest::addColumn<QStringList>("outputs");
        // A symbolic link to the database under another name. Comparing path strings would miss
        // it; the host has to compare what the paths lead to.
        QFile::link(m_db, path(QStringLiteral("link.sqlite")));
        QTest::newRow("--pdf") << QStringList{"--pdf", m_db};
        QTest::newRow("--pdf, relative") << QStringList{"--pdf", "./host.sqlite"};
        QTest::newRow("--pdf, a link") << QStringList{"--pdf", path("link.sqlite")};
        // The PDF path is harmless and the rows path is the bad one. Because ok.pdf must not exist
        // afterwards, the test shows that the outputs are checked together before the first is
        // written.
        QTest::newRow("--rows") << QStringList{"--pdf", path("ok.pdf"), "--rows", m_db};
    }

    void outputsNeverReplaceTheDatabase()
    {
        QFETCH(QStringList, outputs);
        const QByteArray before = readAll(m_db);
        // The settings are those with which workbook() succeeds, so the output path is what makes
        // the run fail. They are complete on purpose: an unfilled field could stop the run with
        // status 1 before the path is judged.
        const Result r = render(QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                                            "--set", "AdrockDateTimeEdit1=01/01/2025", "--set",
                                            "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2"}
                                + outputs);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("é o arquivo do banco de dados")), qPrintable(r.err));
        QVERIFY(readAll(m_db) == before);
        QVERIFY(!QFile::exists(path(QStringLiteral("ok.pdf"))));
    }

    // A rows folder where a folder already takes the name of a query's file:
    // the run fails in the words of an output failure, in the language handed
    // over, and replaces none of the earlier files (the PDF included).
    void outputInTheWayReplacesNothing()
    {
        const QString pdf = path(QStringLiteral("in_the_way.pdf"));
        const QString rowsDir = path(QStringLiteral("in_the_way"));
        // Creates a folder with the name of a CSV file. A file cannot be moved over a folder, so
        // this output fails at the moment it is put in place, after the report has been produced.
        QVERIFY(QDir().mkpath(rowsDir + QStringLiteral("/Q_Geral.csv")));
        {
            // The inner block closes the file, so its text is on disk before the child process
            // starts.
            QFile earlier(pdf);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier report");
        }
        const Result r = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--language", "2",
                                 "--set", "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025",
                                 "--set", "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2",
                                 "--set", "Edit_Livro_Inicial=1", "--pdf", pdf, "--rows-dir", rowsDir});
        QCOMPARE(r.exitCode, 2);
        // arg() binds to the last literal alone, since a member call comes before +. The %1 there
        // becomes the rows folder, and the first two sentences are taken as they stand.
        const QString expected = QStringLiteral("Error: No fue posible imprimir o grabar el informe. ")
                                 + QStringLiteral("Verifique la impresora o la carpeta de destino e inténtelo de nuevo. ")
                                 + QStringLiteral("Para el soporte técnico: No fue posible reemplazar el archivo \"%1/Q_Geral.csv\".")
                                       .arg(rowsDir);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        // The PDF's own path could be written without trouble, yet it must keep its old text: one
        // output that cannot be replaced holds back the others.
        QCOMPARE(readAll(pdf), QByteArray("an earlier report"));
        // Q_Empresa.csv would normally be written here too (see entriesByState()), so finding just
        // the blocking folder shows that neither it nor a hidden work file was left.
        QCOMPARE(QDir(rowsDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Q_Geral.csv"});
    }

    // A database that another process holds locked is reported as locked, in
    // the host's words, once the busy timeout has passed: by every command.
    void lockedDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("writing"); // the other process writes (others may read) or holds it all
        QTest::newRow("render") << QStringList{"render", "Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db,
                                               "--pdf", path("locked.pdf")} << false;
        QTest::newRow("sql") << QStringList{"sql", "--db", m_db, "SELECT COUNT(*) FROM KARVO_FIS.EMPRESA"} << false;
        QTest::newRow("import") << QStringList{"import", "--db", m_db, m_dir.path()} << false;
        // The import waits for the write lock at its start, not at a line.
        QDir().mkpath(path(QStringLiteral("natures")));
        // The file name gives schema and table, the first line the columns, and one data row
        // follows, enough for the import to have something to write.
        QFile natures(path(QStringLiteral("natures/KARVO_MAT.NATUREZA_OPERACAO.csv")));
        QVERIFY(natures.open(QIODevice::WriteOnly));
        natures.write("CODIGO_NATUREZA_OPERACAO,NOME\n9901,NATUREZA\n");
        // Closing flushes the buffer; the import is another process and would otherwise find an
        // empty or partial file.
        natures.close();
        // Here the database can still be opened and read, so the import gets further than in the
        // row above and meets the lock when it wants to write.
        QTest::newRow("import while another process writes")
            << QStringList{"import", "--db", m_db, path("natures")} << true;
    }

    void lockedDatabase()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, writing);
        {
            // The lock is held by this test process. SQLite locks the file itself, so the child
            // process runs into it. The connection has its own name so that it can be removed
            // again, and the surrounding block makes sure that no handle is alive when that
            // happens.
            QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            lock.setDatabaseName(m_db);
            QVERIFY(lock.open());
            QSqlQuery q(lock);
            // BEGIN IMMEDIATE takes the write lock and still lets others read; BEGIN EXCLUSIVE
            // takes the strongest lock SQLite has. Both take it at once, whereas a plain BEGIN
            // would wait for the first statement and lock nothing here.
            QVERIFY2(q.exec(writing ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN EXCLUSIVE")),
                     qPrintable(q.lastError().text()));
            // The lock outlasts any wait: a short one is enough.
            QProcessEnvironment env = hostprocess::environment();
            env.insert(QStringLiteral("KARVO_LOCK_WAIT_MS"), QStringLiteral("300"));
            const Result r = hostprocess::run(testpaths::besideProgram(KARVO_HOST_PATH), args, m_dir.path(), env);
            // Released before the result is judged: a failed check returns from the function at
            // once, and a lock still held would then make the later tests fail too.
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            // Assigning an empty query drops the old one's hold on the connection, so that it can
            // be closed and later removed without a Qt warning about a connection in use.
            q = QSqlQuery();
            lock.close();
            // The rows run different commands, so no single failure status is expected; 0 and -1
            // are ruled out.
            QVERIFY2(r.exitCode != 0 && r.exitCode != -1, qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("ORA-00054: resource busy")), qPrintable(r.err));
            QVERIFY2(!r.err.contains(QStringLiteral("not a host database")), qPrintable(r.err));
            // An import that had started on its rows would name a line of the CSV. The lock has
            // nothing to do with a line, so no line may be blamed.
            QVERIFY2(!r.err.contains(QStringLiteral("line ")), qPrintable(r.err));
        }
        // Has to come after the block, when lock and q are gone. It frees the name "lock" for the
        // next data row.
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        QVERIFY(!QFile::exists(path(QStringLiteral("locked.pdf"))));
    }

    // --xlsx: a workbook that openpyxl (Debian's python3-openpyxl, installed
    // by scripts/install-deps) reads back with the numbers --rows wrote for the
    // same run, in typed cells; written under the users' comma-decimal locale.
    void workbook()
    {
        const QString python = pythonWithOpenpyxl();
        QVERIFY2(!python.isEmpty(), "python3 with openpyxl (python3-openpyxl) is missing: run scripts/install-deps");

        const QString pdf = path(QStringLiteral("planilha.pdf"));
        const QString rows = path(QStringLiteral("planilha.csv"));
        const QString xlsx = path(QStringLiteral("planilha.xlsx"));
        // CSV and workbook come from one run, so a difference between them can only come from how
        // each is written, not from the data.
        const QStringList run{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                              "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=31/01/2025",
                              "--set", "Edit_Folha_Inicial=2", "--pdf", pdf, "--rows", rows, "--xlsx", xlsx};
        // Brazilian Portuguese writes 1234,50. The CSV must still use a point, or the split at
        // commas below would cut an amount in two and the column counts would no longer match.
        const Result r = render(run, QString(), QStringLiteral("pt_BR.UTF-8"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const QJsonObject book = readWithOpenpyxl(python, xlsx);
        // The order matters: the layout's own query is the first sheet. It is not the alphabetical
        // order in which the --rows-dir listings are compared.
        QCOMPARE(book.value("sheets").toVariant().toStringList(), (QStringList{"Q_Geral", "Q_Empresa"}));
        const QJsonObject geral = book.value("Q_Geral").toObject();
        // Freezing at A2 keeps the rows above it in view, which is row 1, the header.
        QCOMPARE(geral.value("freeze").toString(), QStringLiteral("A2"));
        const QJsonArray cells = geral.value("rows").toArray();

        // SkipEmptyParts drops the empty piece after the last line end; otherwise there would be
        // one line more than the sheet has rows.
        const QStringList lines = QString::fromUtf8(readAll(rows)).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 2);
        QCOMPARE(cells.size(), lines.size());
        // Counts the number cells that were checked. Without the test after the loop, a run with
        // text columns alone would pass and prove nothing about numbers.
        int amounts = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList csv = lines[i].split(u',');   // this report's rows hold no quoted texts
            const QJsonArray row = cells[i].toArray();
            QCOMPARE(row.size(), csv.size());
            for (int c = 0; c < csv.size(); ++c) {
                const QJsonObject cell = row[c].toObject();
                const QString where = QStringLiteral("row %1, column %2").arg(i + 1).arg(c + 1);
                if (i == 0) {
                    QVERIFY2(cell.value("v").toString() == csv[c] && cell.value("bold").toBool(), qPrintable(where));
                    continue;
                }
                bool number = false;
                const double value = csv[c].toDouble(&number);
                if (number) {
                    // A number cell (not a text), equal to the CSV's value, in the amount format.
                    QVERIFY2(cell.value("t").toString() == u"n" && cell.value("v").isDouble(), qPrintable(where));
                    QVERIFY2(cell.value("v").toDouble() == value, qPrintable(where + u' ' + csv[c]));
                    QVERIFY2(cell.value("f").toString() == u"#,##0.00", qPrintable(where));
                    ++amounts;
                } else {
                    QVERIFY2(cell.value("t").toString() == u"s" && cell.value("v").toString() == csv[c],
                             qPrintable(where));
                    QVERIFY2(!cell.value("bold").toBool(), qPrintable(where));
                }
            }
        }
        QVERIFY(amounts > 0);
        const QJsonArray empresa = book.value("Q_Empresa").toObject().value("rows").toArray();
        // Header and one company row.
        QCOMPARE(empresa.size(), 2);
        QCOMPARE(empresa[1].toArray()[0].toObject().value("v").toDouble(), 1.0);   // CODIGO_EMPRESA, an integer
        QCOMPARE(empresa[1].toArray()[0].toObject().value("f").toString(), QStringLiteral("General"));

        // A failed run leaves the earlier workbook as it was, and nothing beside it.
        const QByteArray before = readAll(xlsx);
        // A first sheet of 0, and neither company nor dates: the window refuses to run, while
        // --xlsx names the good workbook from above.
        const Result check = render(QStringList{"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set",
                                                "Edit_Folha_Inicial=0", "--pdf", pdf, "--xlsx", xlsx});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(readAll(xlsx), before);
        // Looks for hidden files whose names start with a dot and the output's name, so that a
        // temporary file next to the workbook would be noticed.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".planilha*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The rate by CFOP's workbook: one format per column whatever its values
    // (CFOP codes plain, without separators; rates "0.00" in every row, whole
    // or not; amounts "#,##0.00").
    void workbookFormats()
    {
        const QString python = pythonWithOpenpyxl();
        QVERIFY2(!python.isEmpty(), "python3 with openpyxl (python3-openpyxl) is missing: run scripts/install-deps");
        const QString xlsx = path(QStringLiteral("aliquota.xlsx"));
        const Result r = render({"Ex_F_AliquotaCFOPEntradaSaida", "--db", m_db, "--set", "MemoEmpresa=1",
                                 "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=30/06/2025",
                                 "--pdf", path(QStringLiteral("aliquota.pdf")), "--xlsx", xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject book = readWithOpenpyxl(python, xlsx);
        const QString first = book.value("sheets").toArray().first().toString();
        const QJsonArray rows = book.value(first).toObject().value("rows").toArray();
        QVERIFY(rows.size() > 2);
        // Columns are found by their header text, so the test does not depend on the order in
        // which the query returns them.
        QMap<QString, int> column;
        const QJsonArray header = rows[0].toArray();
        for (int c = 0; c < header.size(); ++c)
            column.insert(header[c].toObject().value("v").toString(), c);
        const QMap<QString, QString> formats{{"CFOP", "General"}, {"ALIQUOTA", "0.00"},
                                             {"VALOR_TOTAL", "#,##0.00"}, {"VALOR_ICMS", "#,##0.00"}};
        // Set once some rate has no decimals. Such a row is what makes the format check
        // meaningful: a writer that picks the format value by value would give 18 another format
        // than 17.5.
        bool wholeRate = false;
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            QVERIFY2(column.contains(it.key()), qPrintable(it.key()));
            for (int i = 1; i < rows.size(); ++i) {
                const QJsonObject cell = rows[i].toArray()[column.value(it.key())].toObject();
                // An empty cell has no type or format worth checking; openpyxl gives None for it,
                // which arrives as JSON null.
                if (cell.value("v").isNull())
                    continue;
                const QString where = QStringLiteral("%1, row %2").arg(it.key()).arg(i + 1);
                QVERIFY2(cell.value("t").toString() == u"n", qPrintable(where));
                QVERIFY2(cell.value("f").toString() == it.value(),
                         qPrintable(where + QStringLiteral(": ") + cell.value("f").toString()));
                // A value equal to its own floor has no fraction: 18.0 qualifies, 17.5 (floor 17)
                // does not.
                if (it.key() == u"ALIQUOTA" && cell.value("v").toDouble() == std::floor(cell.value("v").toDouble()))
                    wholeRate = true;   // typed as an integer when every rate of a run is whole
            }
        }
        QVERIFY2(wholeRate, "no whole rate in the fixture: the rows do not show a format that changes");
    }

    void reproducible()
    {
        // Two processes (each with its own hash seed) over the same data and
        // parameters, with SOURCE_DATE_EPOCH: the same bytes, dated by it.
        const QString first = path(QStringLiteral("first.pdf"));
        const QString second = path(QStringLiteral("second.pdf"));
        for (const QString &pdf : {first, second}) {
            // 1735732800 seconds is 2025-01-01 12:00 UTC: 1735689600 for midnight plus 43200 for
            // twelve hours. This is the time expected from pdfinfo below.
            const Result r = render(archiveArgs(pdf), QStringLiteral("1735732800"));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        const QByteArray bytes = readAll(first);
        // Shows that the first file exists and is a PDF; two missing files would also compare as
        // equal.
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY2(bytes == readAll(second), "two runs wrote different files");
        const Result info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), first});
        QVERIFY2(info.exitCode == 0, qPrintable(info.err));
        QVERIFY2(info.out.contains(QStringLiteral("CreationDate:    2025-01-01T12:00:00Z")), qPrintable(info.out));
        QVERIFY2(info.out.contains(QStringLiteral("ModDate:         2025-01-01T12:00:00Z")), qPrintable(info.out));

        // Without it the file is dated now.
        const QString now = path(QStringLiteral("now.pdf"));
        // The day is taken before and after the run because the run may cross midnight UTC. If it
        // starts at 23:59 and ends at 00:01, the file may carry either date, and both are
        // accepted.
        const QDate before = QDateTime::currentDateTimeUtc().date();
        const Result r = render(archiveArgs(now));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QDate after = QDateTime::currentDateTimeUtc().date();
        const Result nowInfo = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), now});
        // Captures the day alone, for example "2025-01-01" from "2025-01-01T12:00:00Z"; the time
        // of day cannot be predicted.
        const QRegularExpressionMatch created =
            QRegularExpression(QStringLiteral("CreationDate:\\s+(\\d{4}-\\d\\d-\\d\\d)T")).match(nowInfo.out);
        QVERIFY2(created.hasMatch(), qPrintable(nowInfo.out));
        const QDate day = QDate::fromString(created.captured(1), Qt::ISODate);
        QVERIFY2(day == before || day == after, qPrintable(nowInfo.out));

        // A value that is no number of seconds is refused, and nothing is written.
        const QString refused = path(QStringLiteral("refused.pdf"));
        const Result bad = render(archiveArgs(refused), QStringLiteral("yesterday"));
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains(QStringLiteral("SOURCE_DATE_EPOCH")), qPrintable(bad.err));
        QVERIFY(!QFile::exists(refused));
    }

    void pdfa()
    {
        // What a Debian machine can check of PDF/A-1b.
        const QString pdf = path(QStringLiteral("pdfa.pdf"));
        const Result r = render(archiveArgs(pdf), QStringLiteral("1735732800"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const Result check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err + check.out));
        QVERIFY2(check.out.contains(QStringLiteral("No syntax or stream encoding errors found")), qPrintable(check.out));

        // Every font embedded.
        const Result fonts = tool(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.exitCode == 0, qPrintable(fonts.err));
        // pdffonts prints two heading lines, the column names and a row of dashes, which mid(2)
        // removes. The check below makes sure that some font is left to look at.
        const QStringList rows = fonts.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(!rows.isEmpty(), qPrintable(fonts.out));
        for (const QString &row : rows) {
            // name, type words, encoding, then "emb sub uni object ID"
            const QStringList cells = row.simplified().split(u' ');
            QVERIFY2(cells.size() >= 7 && cells[cells.size() - 5] == u"yes", qPrintable(fonts.out));
        }

        // The XMP packet: PDF/A-1b, the title, the company and the period.
        const Result meta = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
        for (const QString &expected :
             {QStringLiteral("<pdfaid:part>1</pdfaid:part>"), QStringLiteral("<pdfaid:conformance>B</pdfaid:conformance>"),
              QStringLiteral("<rdf:li xml:lang=\"x-default\">Entradas por Unidade da Federação</rdf:li>"),
              QStringLiteral("<xmp:CreateDate>2025-01-01T12:00:00Z</xmp:CreateDate>"),
              QStringLiteral("Período: 01/01/2025 a 31/01/2025")})
            QVERIFY2(meta.out.contains(expected), qPrintable(expected + u'\n' + meta.out));

        // An output intent for PDF/A with its ICC profile; no transparency group.
        const QByteArray bytes = readAll(pdf);
        QVERIFY(bytes.contains("/OutputIntents ["));
        QVERIFY(bytes.contains("/S/GTS_PDFA1") || bytes.contains("/S /GTS_PDFA1"));
        QVERIFY(bytes.contains("/DestOutputProfile "));
        QVERIFY(!bytes.contains("/Transparency"));

        // The opening term first, the closing term last.
        const Result info = tool(QStringLiteral("pdfinfo"), {pdf});
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
        // At least three pages: the opening term, one sheet of the report and the closing term.
        QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 3, qPrintable(info.out));
        const QString last = pages.captured(1);
        // Giving the same number to -f and -l extracts that one page, so a term printed on a wrong
        // page is not found.
        const Result opening = tool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"});
        const Result closing = tool(QStringLiteral("pdftotext"), {"-f", last, "-l", last, pdf, "-"});
        QVERIFY2(opening.out.contains(QStringLiteral("TERMO DE ABERTURA")), qPrintable(opening.out));
        QVERIFY2(closing.out.contains(QStringLiteral("TERMO DE ENCERRAMENTO")), qPrintable(closing.out));
    }

    void exitsRegister_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("files");
        // The file lists are in alphabetical order because the folder listing they are compared
        // with is sorted by name.
        QTest::newRow("Icms, Geral") << QStringList{} << "Registro de Apuração do ICMS Saídas"
                                     << QStringList{"Q_Divergencias.csv", "Q_Empresa.csv", "Q_Geral.csv",
                                                    "Q_Total_Geral.csv"};
        // Tax and option change the register and total queries, Q_Geral to Q_Estado_IPI and
        // Q_Total_Geral to Q_Total_Estado_IPI; the company and divergence queries stay the same.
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
        // Both data rows write to this folder. Without clearing it, Q_Geral.csv from the first row
        // would still be there in the second and spoil the exact file list.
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
        // -layout keeps a label and its value on one line as on the page. The gap between them
        // varies, so the patterns below allow any amount of white space.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(title), qPrintable(content));
        // Book 7 and sheet 2 are printed with three digits, as 007 and 002.
        QVERIFY2(QRegularExpression(QStringLiteral("Livro:\\s+007")).match(content).hasMatch(), qPrintable(content));
        QVERIFY2(QRegularExpression(QStringLiteral("Folha:\\s+002")).match(content).hasMatch(), qPrintable(content));
    }

    void registerTerms_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("book");
        QTest::newRow("entries, ICMS") << "Ex_F_Rel_Apuracao_ICMS" << QStringList{} << "Registro de Apuração do ICMS";
        QTest::newRow("exits, IPI") << "Ex_F_Rel_Apuracao_ICMS_Saida" << QStringList{"--set", "cxRadioGroup1=Ipi"}
                                    << "Registro de Apuração do IPI";
    }

    // The assessment registers' books: named after the tax, with the book
    // number their pages print, the terms around their sheets from 1250.
    void registerTerms()
    {
        QFETCH(QString, exportName);
        QFETCH(QStringList, settings);
        QFETCH(QString, book);
        // Both data rows write this same file, the second over the first, so the exit status is
        // checked before the file is read.
        const QString pdf = path(QStringLiteral("register_book.pdf"));
        const Result r = render(QStringList{exportName, "--db", m_db, "--company", "1", "--set", "MemoEmpresa=1",
                                            "--set", "AdrockDateTimeEdit1=01/01/2025", "--set",
                                            "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=1250",
                                            "--set", "Edit_Livro_Inicial=7", "--terms", "--pdf", pdf}
                                + settings);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const Result info = tool(QStringLiteral("pdfinfo"), {pdf});
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
        QVERIFY2(pages.hasMatch(), qPrintable(info.out));
        const int count = pages.captured(1).toInt();
        QVERIFY(count >= 3);
        const QString last = QString::number(count);
        // The opening term takes the sheet before the first, 1249, and the closing term the one
        // after the last. With 5 pages the register fills 1250 to 1252 and the closing term is
        // 1250 + 5 - 2 = 1253; 1249 to 1253 are the 5 sheets the opening term announces. Starting
        // above 999 also shows that sheet numbers are neither cut to three digits nor given a
        // thousands separator.
        const QString closingSheet = QString::number(1250 + count - 2);
        const QString opening = tool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"}).out.simplified();
        const QString closing = tool(QStringLiteral("pdftotext"), {"-f", last, "-l", last, pdf, "-"}).out.simplified();
        for (const QString &expected : {QStringLiteral("TERMO DE ABERTURA ") + book, QStringLiteral("FOLHA: 1249"),
                                        QStringLiteral("LIVRO: 007"), QStringLiteral("Número do livro: 007"),
                                        QStringLiteral("Contém este livro %1 folhas").arg(count),
                                        QStringLiteral("do nº 1249 ao nº ") + closingSheet})
            QVERIFY2(opening.contains(expected), qPrintable(expected + u'\n' + opening));
        // The closing term carries its own sheet number, which must agree with the last number
        // announced in the opening term.
        for (const QString &expected : {QStringLiteral("TERMO DE ENCERRAMENTO ") + book,
                                        QStringLiteral("FOLHA: ") + closingSheet, QStringLiteral("LIVRO: 007")})
            QVERIFY2(closing.contains(expected), qPrintable(expected + u'\n' + closing));
    }

    void rowsDirNotAFolder()
    {
        // --rows-dir that cannot be a folder: the run fails and leaves no PDF.
        const QString pdf = path(QStringLiteral("blocked.pdf"));
        const Result r = render({"Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--set", "MemoEmpresa=1",
                                 "--set", "AdrockDateTimeEdit1=01/01/2025", "--set", "AdrockDateTimeEdit2=31/01/2025",
                                 "--set", "Edit_Folha_Inicial=2", "--pdf", pdf, "--rows-dir", path(QStringLiteral("notes.txt"))});
        // The settings are filled in as for a good run, so the failure comes from the folder:
        // status 2 for an output that cannot be written, not 1 for a refused field.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("notes.txt")), qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
    }
};

// Provides main(), which creates the Qt application object and runs the private slots in the order
// they are declared. The .moc include after it is needed because a class with Q_OBJECT is defined
// in this .cpp and not in a header.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
