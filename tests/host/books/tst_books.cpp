// `karvo-host books` and `render --describe` as processes, with the built
// library and a demo database (a file, or a database on the test cluster in
// the _pg run): the named options against --set, the numbering from run to
// run, a failed report, two runs at once, and what verify says for each kind
// of change.

#include "common/hostprocess.h"
#include "common/servertest.h"
#include "common/signingfixture.h"
#include "common/testpaths.h"
#include "hostdb/hostdb.h"
#include "platform/db/engine/oracleengine.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

using hostprocess::Result;

// 2025-01-01 12:00:00 UTC. Pairs of runs whose PDFs are compared byte for byte must both get it,
// or their times could differ.
const QString kEpoch = QStringLiteral("1735732800");

} // namespace

// The tests drive the host as child processes and look at the results through the manifest and a
// database connection of their own. They share one database, and a books run moves its numbering
// on, so a test that checks recorded numbers first empties the books table or drops it.
class TestBooks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Where servertest::hostDatabasePath() puts the database, on file or server; it goes unchanged
    // to --db and openSession().
    QString m_db;
    // Name of this process's own connection, open from initTestCase() to cleanupTestCase(). It
    // reads and changes rows between child runs.
    QString m_connection;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Null until a signing test asks for it through credentialsMade(), so the other tests run
    // without making credentials.
    std::unique_ptr<signingfixture::Credentials> m_credentials;
    // Throw-away signing credentials, made on first use.
    bool credentialsMade(QString &error)
    {
        if (m_credentials)
            return true;
        auto made = std::make_unique<signingfixture::Credentials>();
        if (!made->make(error))
            return false;
        // Stored only after make() succeeded. A failure leaves the pointer null, so the next
        // caller tries again and gets its own error text instead of half-made credentials.
        m_credentials = std::move(made);
        return true;
    }

    // The password of a PKCS#12 file also goes in `pin`, through the environment, as signedBooks()
    // does.
    Result host(const QStringList &args, const QString &epoch = QString(), const QString &pin = QString())
    {
        return hostprocess::run(testpaths::besideProgram(KARVO_HOST_PATH), args, m_dir.path(), hostprocess::environment(epoch, pin));
    }

    // A books run of company 1 into `out`.
    Result books(const QString &out, const QString &from, const QString &to, const QStringList &more)
    {
        // The company and the reports are not set here; both callers name them in `more`, with
        // --companies and --reports.
        return host(QStringList{"books", "--db", m_db, "--out", out, "--from", from, "--to", to, "--jobs", "2"} + more);
    }

    // A missing or malformed manifest gives an empty object, so fileOf() on it is empty too and
    // the caller's checks fail there.
    static QJsonObject manifest(const QString &dir)
    {
        QFile f(QDir(dir).filePath("MANIFEST.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // `file` is the path inside the output folder, company first, such as "1/entradas-uf.pdf". No
    // match gives an empty object.
    static QJsonObject fileOf(const QJsonObject &manifest, const QString &file)
    {
        for (const QJsonValue &v : manifest.value("files").toArray())
            if (v.toObject().value("file").toString() == file)
                return v.toObject();
        return {};
    }

    // Statements here name the table as schema and table, karvo_fis.livro_fiscal, and go through
    // the engine. The database holds it under one quoted name, as the plain DROP in
    // booksTableMadeWhenMissing() shows.
    QSqlQuery execute(const QString &statement)
    {
        return karvo::sql::OracleEngine::execute(QSqlDatabase::database(m_connection), statement);
    }

    // With no row left, the next run without terms starts at book 1, sheet 2.
    void clearBooks() { execute("DELETE FROM karvo_fis.livro_fiscal"); }

    // The books table's row of company 1's book, as "number/last sheet/closed", or empty.
    QString recorded(qint64 company, const QString &book)
    {
        // The values are bound under upper-case names: C for :c and L for :l.
        QSqlQuery q = karvo::sql::OracleEngine::execute(
            QSqlDatabase::database(m_connection),
            "SELECT numero_livro, ultima_folha, encerrado FROM karvo_fis.livro_fiscal WHERE codigo_empresa = :c AND livro = :l",
            {{"C", company}, {"L", book}});
        // No row gives a null string, which the tests compare with to show that nothing was
        // recorded. A row such as "3/57/0" is book 3, last sheet 57, still open.
        if (!q.next())
            return QString();
        return QStringLiteral("%1/%2/%3").arg(q.value(0).toLongLong()).arg(q.value(1).toLongLong()).arg(q.value(2).toInt());
    }

    // Copies the folder `from` with everything in it to `to` (a new folder).
    static bool copyTree(const QString &from, const QString &to)
    {
        // The listing is read while copying, so `to` must lie outside `from`. Hidden entries are
        // included, so the copy holds all that the run left.
        QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        if (!QDir().mkpath(to))
            return false;
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
            // QFile::copy() neither makes parent folders nor overwrites, so each folder has to be
            // met before its files, and `to` has to be new.
            if (!(it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target)))
                return false;
        }
        return true;
    }

    // An unreadable file reads as empty, so a comparison of two results needs a check that one of
    // them has content.
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = servertest::hostDatabasePath(m_dir, QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        // On the server one call takes the demo's arguments along with the options; a file
        // database is created first and filled by a second call. Both use the same 1 and 3000.
        if (servertest::onServer()) {
            karvo::hostdb::createServerDatabase(m_db, opts, 1, 3000);
        } else {
            karvo::hostdb::createDatabase(m_db, opts);
            karvo::hostdb::generateDemo(m_db, 1, 3000);
        }
        // Qt keeps connections in one registry by name; the UUID keeps this one from replacing
        // another connection there.
        m_connection = QStringLiteral("tst-books-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        karvo::hostdb::openSession(m_db, m_connection);
    }

    void cleanupTestCase()
    {
        {
            // The handle lives in its own block so that it is gone before removeDatabase(), which
            // otherwise warns that the connection is still in use. The `false` keeps Qt from
            // reopening a closed connection only to close it.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

    // A database made before the books table gets it on first use, in a
    // transaction; its books are then listed.
    void booksTableMadeWhenMissing()
    {
        // The drop goes past the engine on a plain query, so the engine's catalogue is reloaded
        // afterwards to follow it.
        QSqlQuery drop(QSqlDatabase::database(m_connection));
        QVERIFY(drop.exec("DROP TABLE \"KARVO_FIS.LIVRO_FISCAL\""));
        karvo::sql::OracleEngine::reloadCatalogue(QSqlDatabase::database(m_connection));
        const Result r = host({"books", "status", "--db", m_db});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith("company"));
        // By now the child process has made the table again. This process has to reload its
        // catalogue before recorded() can query it.
        karvo::sql::OracleEngine::reloadCatalogue(QSqlDatabase::database(m_connection));
        // Asking for the status makes the table but records no book.
        QCOMPARE(recorded(1, "entradas-uf"), QString());
    }

    // The named options set the same controls as --set: the same PDF bytes
    // under a fixed epoch.
    void namedOptionsAsSet_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("set");
        // The two dates are written in different forms on purpose: both the ISO form and
        // day/month/year must end up as the day/month/year values in setPeriod.
        const QStringList period{"--companies", "1", "--from", "2025-01-01", "--to", "31/01/2025"};
        const QStringList setPeriod{"--set", "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025", "--set",
                                    "AdrockDateTimeEdit2=31/01/2025"};
        // --tax ipi becomes index 1 of the group (Icms|Ipi), counted from 0. The layout turns into
        // the one radio button set to 1, and --divergences into a check box set to 1.
        QTest::newRow("entries register, IPI by state")
            << "Ex_F_Rel_Apuracao_ICMS"
            << period + QStringList{"--tax", "ipi", "--layout", "estado", "--first-sheet", "5", "--book", "2", "--divergences"}
            << setPeriod + QStringList{"--set", "cxRadioGroup1=1", "--set", "RadioButton4=1", "--set", "Edit_Folha_Inicial=5",
                                       "--set", "Edit_Livro_Inicial=2", "--set", "CheckBox3=1"};
        QTest::newRow("exits register by rate")
            << "Ex_F_Rel_Apuracao_ICMS_Saida" << period + QStringList{"--layout", "aliquota", "--first-sheet", "3", "--book", "4"}
            << setPeriod + QStringList{"--set", "RadioButton5=1", "--set", "Edit_Folha_Inicial=3", "--set", "Edit_Livro_Inicial=4"};
        // Control names belong to one report: RadioButton4 is --layout cfop here, but --layout
        // estado in the entries register above.
        QTest::newRow("entries by state and CFOP")
            << "Ex_F_Rel_Detalhamento_Entrada_UF" << period + QStringList{"--layout", "cfop", "--first-sheet", "7", "--book", "2"}
            << setPeriod + QStringList{"--set", "RadioButton4=1", "--set", "Edit_Folha_Inicial=7", "--set", "Edit_Livro_Inicial=2"};
        // No layout is named on either side, so both runs keep the report's own default.
        QTest::newRow("exits by state")
            << "Ex_F_Rel_Detalhamento_Saida_UF" << period + QStringList{"--first-sheet", "9", "--book", "1"}
            << setPeriod + QStringList{"--set", "Edit_Folha_Inicial=9", "--set", "Edit_Livro_Inicial=1"};
        QTest::newRow("rate by CFOP")
            << "Ex_F_AliquotaCFOPEntradaSaida" << period + QStringList{"--cfops", "5102,1102", "--state", "PR"}
            << setPeriod + QStringList{"--set", "Edit2=5102,1102", "--set", "Edit1=PR"};
    }

    void namedOptionsAsSet()
    {
        QFETCH(QString, exportName);
        QFETCH(QStringList, named);
        QFETCH(QStringList, set);
        // The row's name becomes part of the file names, so each row compares its own pair and no
        // leftover of another.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        const QString a = path(tag + "-named.pdf"), b = path(tag + "-set.pdf");
        const QStringList common{"render", exportName, "--db", m_db, "--pdfa"};
        const Result r1 = host(common + named + QStringList{"--pdf", a}, kEpoch);
        QVERIFY2(r1.exitCode == 0, qPrintable(r1.err));
        const Result r2 = host(common + set + QStringList{"--pdf", b}, kEpoch);
        QVERIFY2(r2.exitCode == 0, qPrintable(r2.err));
        // If both files were unreadable they would compare equal, so one of them must have content
        // first.
        QVERIFY(!readAll(a).isEmpty());
        QVERIFY(readAll(a) == readAll(b));
    }

    // A line of --describe holds the control, its kind, its label, its present value and the named
    // option, if it has one. The patterns leave out lines, so a new control does not break a row.
    void describe_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QStringList>("lines");   // patterns of whole lines
        const QString company = QStringLiteral("MemoEmpresa\\s+memo\\s+Empresa\\s+1\\s+--companies");
        // The sheet's value may be any non-blank text, while the date in `to` below may also be
        // blank. Only fixed defaults, such as company 1, are spelled out.
        const QString sheet = QStringLiteral("Edit_Folha_Inicial\\s+number\\s+Folha Inicial\\s+\\S+\\s+--first-sheet");
        const QString to = QStringLiteral("AdrockDateTimeEdit2\\s+date\\s+Per[ií]odo a\\s+\\S*\\s+--to");
        // The | and the brackets are escaped because they are part of the printed text.
        // ChkSubNivelNatureza has no named option, so its line must end right after the value 0.
        QTest::newRow("entries register")
            << "Ex_F_Rel_Apuracao_ICMS"
            << QStringList{company, sheet, to, "cxRadioGroup1\\s+group\\s+Tipo \\(Icms\\|Ipi\\)\\s+Icms\\s+--tax icms\\|ipi",
                           "RadioButton5\\s+radio\\s+Alíquota\\s+0\\s+--layout aliquota",
                           "CheckBox3\\s+check\\s+Exibir Divergências\\s+0\\s+--divergences",
                           "ChkSubNivelNatureza\\s+check\\s+Filtrar sub-nível Natureza Operação\\s+0"};
        // MemoCategorias has an empty value: the \s+ before --categories spans the blank column.
        QTest::newRow("exits register") << "Ex_F_Rel_Apuracao_ICMS_Saida"
                                        << QStringList{company, sheet, "MemoCategorias\\s+memo\\s+Categoria\\s+--categories"};
        QTest::newRow("entries by state")
            << "Ex_F_Rel_Detalhamento_Entrada_UF"
            << QStringList{company, sheet, to, "RadioButton4\\s+radio\\s+Natureza Operação\\s+0\\s+--layout cfop",
                           "Edit_Livro_Inicial\\s+number\\s+Livro Inicial\\s+\\S+\\s+--book"};
        QTest::newRow("exits by state") << "Ex_F_Rel_Detalhamento_Saida_UF"
                                        << QStringList{company, "RadioButton3\\s+radio\\s+Geral\\s+1\\s+--layout geral"};
        QTest::newRow("rate by CFOP") << "Ex_F_AliquotaCFOPEntradaSaida"
                                      << QStringList{company, "Edit2\\s+text\\s+CFOPs\\s+--cfops", "Edit1\\s+text\\s+UF\\s+--state"};
    }

    void describe()
    {
        QFETCH(QString, exportName);
        QFETCH(QStringList, lines);
        const Result r = host({"render", exportName, "--db", m_db, "--describe"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList out = r.out.split(u'\n');
        for (const QString &pattern : lines) {
            // The anchors make the pattern cover a whole line, so an extra option or trailing text
            // fails it. The order of the lines is not checked.
            const QRegularExpression line(QStringLiteral("^") + pattern + QStringLiteral("$"));
            QVERIFY2(std::any_of(out.cbegin(), out.cend(), [&](const QString &l) { return line.match(l).hasMatch(); }),
                     qPrintable(pattern + "\n" + r.out));
        }
    }

    // January, then February: February's book goes on at the sheet after
    // January's last; a run with the terms closes the book, and the run after
    // it starts the next one.
    void numberingGoesOn()
    {
        // Other tests number the same book of company 1, and the expected numbers below hold only
        // from an empty table.
        clearBooks();
        const QString file = QStringLiteral("1/entradas-uf.pdf");
        const QStringList one{"--companies", "1", "--reports", "entradas-uf"};
        struct Step {
            QString from, to;
            QStringList more;
        };
        // If January had 10 pages, it would take sheets 2 to 11 of book 1 and February would start
        // at 12. March, with its terms, is book 2 on its own from sheet 1, and April opens book 3
        // at sheet 2.
        const QList<Step> steps{{"2025-01-01", "2025-01-31", {}},
                                {"01/02/2025", "28/02/2025", {}},
                                {"2025-03-01", "2025-03-31", {"--terms"}},
                                {"2025-04-01", "2025-04-30", {}}};
        QList<QJsonObject> runs;
        for (int i = 0; i < steps.size(); ++i) {
            // Each step gets its own folder and so its own manifest; what carries the numbering
            // from step to step is the database.
            const QString out = path(QStringLiteral("numbering-%1").arg(i));
            const Result r = books(out, steps[i].from, steps[i].to, one + steps[i].more);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
            runs << fileOf(manifest(out), file);
            QVERIFY2(!runs.last().isEmpty(), qPrintable(r.out));
            QVERIFY(QFileInfo(QDir(out).filePath(file)).isFile());
        }
        // JSON numbers are read as doubles and cast back to whole numbers; a missing key reads as
        // 0.
        auto n = [](const QJsonObject &o, const char *key) { return qint64(o.value(key).toDouble()); };
        QCOMPARE(n(runs[0], "book"), 1);
        QCOMPARE(n(runs[0], "firstSheet"), 2);
        // Sheet 1 is left for the opening term, so the first page is sheet 2 and the last is pages
        // + 1: 10 pages end at sheet 11.
        QCOMPARE(n(runs[0], "lastSheet"), 1 + n(runs[0], "pages"));
        QCOMPARE(n(runs[1], "book"), 1);
        QCOMPARE(n(runs[1], "firstSheet"), n(runs[0], "lastSheet") + 1);
        // With its terms the book is whole in its file: the opening term is sheet 1.
        QCOMPARE(n(runs[2], "book"), 2);
        QCOMPARE(n(runs[2], "firstSheet"), 1);
        QCOMPARE(n(runs[2], "lastSheet"), n(runs[2], "pages"));
        QCOMPARE(n(runs[3], "book"), 3);
        QCOMPARE(n(runs[3], "firstSheet"), 2);
        // The final 0 says that book 3 is still open, since April ran without --terms.
        QCOMPARE(recorded(1, "entradas-uf"), QStringLiteral("3/%1/0").arg(n(runs[3], "lastSheet")));
        const Result status = host({"books", "status", "--db", m_db});
        // The \n1\s+ ties the match to a line whose first column is company 1. "no" is the closed
        // column, and the period is that of the latest run, April.
        QVERIFY(QRegularExpression(QStringLiteral("\\n1\\s+entradas-uf\\s+3\\s+%1\\s+no\\s+01/04/2025 a 30/04/2025")
                                       .arg(n(runs[3], "lastSheet")))
                    .match(status.out)
                    .hasMatch());
    }

    // A report that fails leaves no file and no numbering; the others are
    // written and recorded, and the run exits 1 naming it.
    void failedReportRecordsNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("written");   // books recorded and files in place
        QTest::addColumn<QStringList>("failed");    // neither
        QTest::addColumn<QString>("message");
        // The demo's note in two states (company 3, July 2025).
        QTest::newRow("one of two fails")
            << QStringList{"--companies", "3", "--reports", "entradas-uf,saidas-uf", "--from", "2025-07-01", "--to", "2025-07-31"}
            << QStringList{"entradas-uf"} << QStringList{"saidas-uf"} << "nota 5198, série 1, empresa 3";
        // With a library path that does not exist, every report fails, and the message must name
        // that path. The run still exits 1 and writes its manifest.
        QTest::newRow("every one fails")
            << QStringList{"--companies", "3", "--reports", "entradas-uf,saidas-uf", "--from", "2025-07-01", "--to", "2025-07-31",
                           "--lib", "/nonexistent/libkarvo_reports.so"}
            << QStringList() << QStringList{"entradas-uf", "saidas-uf"} << "/nonexistent/libkarvo_reports.so";
    }

    void failedReportRecordsNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, written);
        QFETCH(QStringList, failed);
        QFETCH(QString, message);
        clearBooks();
        const QString out = path(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // This calls host() and not books(), because each row brings its own company and period.
        const Result r = host(QStringList{"books", "--db", m_db, "--out", out} + args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(message), qPrintable(r.out));
        const QJsonObject m = manifest(out);
        // The manifest must be there even when every report failed, with one entry in "failures"
        // for each.
        QCOMPARE(m.value("failures").toArray().size(), failed.size());
        for (const QString &book : written) {
            QVERIFY(QFileInfo(QDir(out).filePath("3/" + book + ".pdf")).isFile());
            QVERIFY(!recorded(3, book).isEmpty());
        }
        // A failed book must be absent from the folder and from the table, and yet named on
        // standard output as "3 saidas-uf: " and the like.
        for (const QString &book : failed) {
            QVERIFY(!QFileInfo::exists(QDir(out).filePath("3/" + book + ".pdf")));
            QCOMPARE(recorded(3, book), QString());
            QVERIFY(r.out.contains("3 " + book + ": "));
        }
        // Nothing of the run's staging is left behind.
        QCOMPARE(QDir(out).entryList({".books-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
    }

    // Two runs at once never hand out the same sheets: the second waits for
    // the first (or gives up after the busy timeout, recording nothing).
    void twoRunsAtOnce()
    {
        clearBooks();
        QList<QProcess *> processes;
        for (int i = 0; i < 2; ++i) {
            // Owned by the test object, so an early return from a failed check does not leak the
            // process object. Both are started before either is waited for, so that they overlap.
            auto *p = new QProcess(this);
            p->setProcessEnvironment(hostprocess::environment());
            p->start(testpaths::besideProgram(KARVO_HOST_PATH),
                     {"books", "--db", m_db, "--out", path(QStringLiteral("together-%1").arg(i)), "--companies", "1",
                      "--reports", "entradas-uf", "--from", "2025-01-01", "--to", "2025-01-31", "--jobs", "1"});
            processes << p;
        }
        QList<std::pair<qint64, qint64>> sheets;
        for (int i = 0; i < 2; ++i) {
            // The limit is ten minutes for each process, since one run may spend part of its time
            // waiting for the other.
            QVERIFY(processes[i]->waitForFinished(600000));
            const QString err = QString::fromUtf8(processes[i]->readAllStandardError());
            // Giving up is an accepted outcome, provided that the message mentions books. Such a
            // run adds no sheets to the list.
            if (processes[i]->exitCode() != 0) {
                QVERIFY2(err.contains("books"), qPrintable(err));
                continue;
            }
            const QJsonObject f = fileOf(manifest(path(QStringLiteral("together-%1").arg(i))), "1/entradas-uf.pdf");
            sheets.append({qint64(f.value("firstSheet").toDouble()), qint64(f.value("lastSheet").toDouble())});
        }
        // At least one run must have got through; if both gave up, the checks below would have
        // nothing to compare.
        QVERIFY(!sheets.isEmpty());
        // Either process may have been numbered first, so the ranges are put in sheet order before
        // they are compared.
        std::sort(sheets.begin(), sheets.end());
        // With 10 pages each, the ranges must be 2-11 and 12-21: a second start of 2 would be an
        // overlap and 13 a gap.
        if (sheets.size() == 2)
            QVERIFY2(sheets[1].first == sheets[0].second + 1,
                     qPrintable(QStringLiteral("%1-%2 and %3-%4").arg(sheets[0].first).arg(sheets[0].second).arg(sheets[1].first).arg(sheets[1].second)));
        // This holds for one finished run or two: the last range ends at the highest sheet handed
        // out, in book 1, still open.
        QCOMPARE(recorded(1, "entradas-uf"), QStringLiteral("1/%1/0").arg(sheets.last().second));
    }

    // What verify says per file after each kind of change.
    void verify_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // The lines are compared whole, with two spaces between the file and its verdict.
        QTest::newRow("untouched") << "" << 0
                                   << QStringList{"1/entradas-uf.pdf  same", "1/saidas-uf.pdf  same",
                                                  "1/apuracao-entradas-icms.pdf  same", "3 of 3 files the same"};
        // An entry note's amount: the entry books differ, each naming its query; the exits stay the same.
        QTest::newRow("a note's amount") << "note" << 1
                                         << QStringList{"1/entradas-uf.pdf  differs: Q_Geral", "1/saidas-uf.pdf  same",
                                                        "1/apuracao-entradas-icms.pdf  differs: Q_Geral"};
        // "altered" is the verdict when the file on disk has changed, as against "differs", when
        // the database now gives another result. The other file must still be reported the same.
        QTest::newRow("a byte of a file") << "byte" << 1
                                          << QStringList{"1/entradas-uf.pdf  altered", "1/saidas-uf.pdf  same"};
        QTest::newRow("a file removed") << "remove" << 1 << QStringList{"1/saidas-uf.pdf  missing", "1/entradas-uf.pdf  same"};
    }

    void verify()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        // One run; each row changes its own copy of it.
        const QString base = path(QStringLiteral("verify"));
        // Whichever row runs first makes the base run, so a single row also works on its own. The
        // folder stays unchanged afterwards, because the changes go into copies.
        if (!QFileInfo::exists(base)) {
            const Result run = books(base, "2025-01-01", "2025-01-31",
                                     {"--companies", "1", "--reports", "entradas-uf,saidas-uf,apuracao-entradas", "--terms", "--pdfa"});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        }
        const QString out = path(QStringLiteral("verify-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(copyTree(base, out));
        // This picks the lowest note number of company 1 dated 10 to 19 January 2025, inside the
        // run's period. The choice does not depend on the amount, so the update with -1 finds the
        // same rows as the one with 1 and restores them.
        const QString note = QStringLiteral(
            "UPDATE karvo_fis.nota_entrada_item_icms SET valor_contabil = valor_contabil + %1 WHERE sequencial_nota = "
            "(SELECT MIN(sequencial_nota) FROM karvo_fis.nota_entrada_item_icms WHERE codigo_empresa = 1 "
            "AND data_saida_entrada >= DATE '2025-01-10' AND data_saida_entrada < DATE '2025-01-20')");
        if (change == u"note") {
            execute(note.arg(1));
        } else if (change == u"byte") {
            QFile f(QDir(out).filePath("1/entradas-uf.pdf"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() / 2));
            char c = 0;
            QVERIFY(f.getChar(&c));
            // Reading the byte moved the position on by one, so it is set back to overwrite the
            // same byte.
            QVERIFY(f.seek(f.size() / 2));
            // Flipping one bit always gives another value, whatever the byte was, and leaves the
            // file's length as it is.
            QVERIFY(f.putChar(char(c ^ 0x20)));
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(QDir(out).filePath("1/saidas-uf.pdf")));
        }
        const Result r = host({"books", "verify", out, "--db", m_db, "--jobs", "2"});
        // The amount is put back before any check, because a failed check returns at once and
        // would leave the changed note to the rows and tests that follow.
        if (change == u"note")
            execute(note.arg(-1));
        QCOMPARE(r.exitCode, exitCode);
        const QStringList got = r.out.split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(got.contains(line), qPrintable(line + "\n" + r.out + r.err));
    }

    // Signed books: every PDF of the run signed, the manifest naming the
    // signer; verify makes them again signed and finds them the same, with an
    // RSA key (the same bytes) and with an EC key (the same document, another
    // signature); without --sign it refuses.
    void signedBooks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("RSA") << "rsa";
        QTest::newRow("EC") << "ec";
    }

    void signedBooks()
    {
        QFETCH(QString, kind);
        QString error;
        QVERIFY2(credentialsMade(error), qPrintable(error));
        const signingfixture::Credentials &c = *m_credentials;
        // Here the file's password goes through the environment, with no --sign-pin-file.
        const QString pin = QString::fromLatin1(signingfixture::Credentials::kP12Password);
        const QString out = path(QStringLiteral("signed-") + kind);
        const QStringList common{"books", "--db", m_db, "--out", out, "--from", "2025-01-01", "--to", "2025-01-31",
                                 "--companies", "1", "--reports", "entradas-uf,apuracao-entradas", "--terms", "--pdfa",
                                 "--jobs", "2", "--sign", c.p12(kind)};
        const Result run = host(common, kEpoch, pin);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        const QJsonObject m = manifest(out);
        // The manifest's signer must agree with the key used, and pdfsig must accept the file
        // itself, so a right entry beside an unsigned PDF does not pass.
        for (const QString &file : {QStringLiteral("1/entradas-uf.pdf"), QStringLiteral("1/apuracao-entradas-icms.pdf")}) {
            const QJsonObject signature = fileOf(m, file).value("signature").toObject();
            QCOMPARE(signature.value("signer").toString(), QString::fromLatin1(signingfixture::Credentials::kSignerName));
            QCOMPARE(signature.value("documentKind").toString(), QStringLiteral("CPF"));
            QCOMPARE(signature.value("document").toString(), QStringLiteral("123.456.789-09"));
            const signingfixture::ToolRun sig = c.pdfsig(QDir(out).filePath(file));
            QVERIFY2(signingfixture::missingFromValidSignature(sig.out).isEmpty(), qPrintable(file + "\n" + sig.out));
        }

        // This run is given no epoch, unlike the one that wrote the books, and must still find
        // both files the same.
        const Result same = host({"books", "verify", out, "--db", m_db, "--jobs", "2", "--sign", c.p12(kind)}, QString(), pin);
        QVERIFY2(same.exitCode == 0, qPrintable(same.out + same.err));
        QVERIFY2(same.out.contains("2 of 2 files the same"), qPrintable(same.out));

        const Result unsignedVerify = host({"books", "verify", out, "--db", m_db});
        // Exit 2 is a refusal to start; 1 would say that the files were checked and differ.
        QCOMPARE(unsignedVerify.exitCode, 2);
        QVERIFY2(unsignedVerify.err.contains("--sign"), qPrintable(unsignedVerify.err));
    }

    // A wrong password stops the run before anything is staged: no file, no
    // sheet recorded, the password in no message.
    void signedBooksWrongPassword()
    {
        QString error;
        QVERIFY2(credentialsMade(error), qPrintable(error));
        const signingfixture::Credentials &c = *m_credentials;
        // Earlier tests record entradas-uf for company 1 too. Without this, their row would look
        // like a sheet recorded by the refused run.
        clearBooks();
        const QString out = path(QStringLiteral("signed-wrong"));
        const QString wrong = QStringLiteral("not-the-password-9931");
        const Result r = host({"books", "--db", m_db, "--out", out, "--from", "2025-01-01", "--to", "2025-01-31",
                               "--companies", "1", "--reports", "entradas-uf", "--sign", c.p12("rsa")},
                              kEpoch, wrong);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(!r.err.isEmpty(), "no message");
        QVERIFY(!(r.out + r.err).contains(wrong));
        // The list is also empty when the folder does not exist, so it makes no difference whether
        // the run stopped before or after making it.
        QVERIFY(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(recorded(1, "entradas-uf"), QString());
    }
};

// A core application is enough, since the reports are rendered in the child processes.
QTEST_GUILESS_MAIN(TestBooks)
#include "tst_books.moc"
