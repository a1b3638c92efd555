// Loading host objects from a folder of CSV files.

#include "hostdbfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>

#include <sqlite3.h>

using namespace hostdbtest;
using Files = QList<QPair<QString, QByteArray>>;
// Lets a Files value travel in a QVariant, which the "files" column of the bad-input table and
// QFETCH rely on. The alias also keeps the comma of the pair type out of the macro's argument
// list.
Q_DECLARE_METATYPE(Files)

namespace {

// Two companies that exercise quoting: a comma inside quotes, doubled quotes that stand for one,
// and empty fields at UF and at the end of the second row. The bad-input rows use it too, as the
// good file that must be rolled back.
const QByteArray kCompanies =
    "CODIGO_EMPRESA,RAZAO_SOCIAL,UF,CGC,INSCRICAO_ESTADUAL,LOGOTIPO\n"
    "1,\"Cooperativa Karvo, Matriz\",PR,76.543.210/0001-07,901.23456-78,iVBORw0KGgo=\n"
    "7,\"Karvo \"\"Sul\"\" Ltda\",,12.345.678/0001-90,,\n";

// The header is in lower case with blanks around NOME, so loading it needs names matched without
// regard to case or outer blanks. Code 5102.1 keeps its decimal part.
const QByteArray kNatures =
    "codigo_natureza_operacao, NOME ,OPERACAO\n"
    "1102,COMPRA PARA COMERCIALIZACAO,E\n"
    "5102.1,VENDA - INSUMOS,S\n";

// Compared with a file's whole content in writeFolder, so a real CSV file can't have exactly this
// text.
const QByteArray kFolder = "<a folder>";
const QByteArray kDangling = "<a link to nothing>";

} // namespace

// Each test writes CSV files into a new folder, imports them through a named session, and reads
// the tables back with SQL. The load, reload and statistics tests each create their own database,
// while the bad-input rows share one and so depend on every failed import leaving it empty.
class TestHostdbImport : public QObject {
    Q_OBJECT

private:
    // Holds the CSV folders and is handed to createDb. QTemporaryDir deletes its contents when the
    // test object goes.
    QTemporaryDir m_dir;
    // Counts up over the whole run and is never reset: folders are csv1, csv2 and so on, so an
    // import never meets files of an earlier test or data row.
    int m_n = 0;
    QString m_badDb;   // the bad-input rows' database, made once (a server database takes a second)

    // Writes the files into a new numbered folder and returns its path, or an empty string if one
    // of them can't be opened for writing. Contents are written byte for byte, so line ends,
    // byte-order marks and broken UTF-8 reach the importer unchanged.
    QString writeFolder(const Files &files)
    {
        const QString folder = m_dir.filePath(QStringLiteral("csv%1").arg(++m_n));
        QDir().mkpath(folder);
        for (const auto &f : files) {
            // Stand-ins for entries that only look like CSV files.
            if (f.second == kFolder) {
                // A directory whose own name ends in .csv, to be met where a file is expected.
                QDir().mkpath(folder + u'/' + f.first);
                continue;
            }
            if (f.second == kDangling) {
                // The target gone.txt is not created, so the link shows up in the folder but can't
                // be opened.
                QFile::link(folder + QStringLiteral("/gone.txt"), folder + u'/' + f.first);
                continue;
            }
            QFile out(folder + u'/' + f.first);
            if (!out.open(QIODevice::WriteOnly))
                return {};
            // The QFile goes out of scope at the end of each turn, which flushes and closes it
            // before the importer reads the folder.
            out.write(f.second);
        }
        return folder;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // One import of six files covers plain tables, a view that takes rows, both line-end styles,
    // both date forms, and names in mixed case.
    void loadsTablesAndViews()
    {
        const QString db = createDb(m_dir, QStringLiteral("ok.sqlite"));
        const QString folder = writeFolder({
            {QStringLiteral("KARVO_FIS.EMPRESA.csv"), kCompanies},
            {QStringLiteral("karvo_mat.natureza_operacao.csv"), kNatures},
            {QStringLiteral("KARVO.EMPRESAS_PERMITIDAS.csv"), "CODIGO_EMPRESA\n1\n"},
            {QStringLiteral("KARVO_MAT.CATEGORIA_NOTA_ENTRADA.csv"),
             "SEQUENCIAL_CATEGORIA_ENTRADA,DESCRICAO,ISENTA_VALOR_CONTABIL,IMPRIME_NOTA_DEVOLUCAO\n1,COMPRA,0,1\n"},
            // the book date under either of its names, dates in both forms
            {QStringLiteral("KARVO_FIS.V_NOTA_ENTRADA_ICMS.csv"),
             "SEQUENCIAL_NOTA,CODIGO_EMPRESA,CFOP,DATA_LIVRO,DATA_EMISSAO,VALOR_CONTABIL,SITUACAO,SEQUENCIAL_CATEGORIA_ENTRADA\r\n"
             "10,1,1102.1,05/01/2025,2025-01-03,1234.56,N,1\r\n"
             "\r\n"
             "11,1,1102,2025-01-31 13:45,31/01/2025 08:00:10,-0.5,,1\r\n"},
            {QStringLiteral("KARVO_FIS.TRIBUTACAO_SAIDA.csv"),
             "SEQUENCIAL_TRIBUTACAO,SEQUENCIAL_NOTA_SAIDA,CODIGO_TIPO_IMPOSTO\n1,20,1\n2,20,2\n"},
        });
        // The temporary Session lives until the end of this statement, so the importing session is
        // gone before the checking one opens. What is read below was therefore committed.
        const auto summary = karvo::hostdb::importCsvDirectory(Session(db, QStringLiteral("imp")).db(), folder);
        QCOMPARE(summary.files, 6);
        // Rows per file in the order written above. The entry notes count 2, not 3, because the
        // blank line between them is no row.
        QCOMPARE(summary.rows, qint64(2 + 2 + 1 + 1 + 2 + 2));

        Session s(db, QStringLiteral("check"));
        QSqlQuery q = s.exec(QStringLiteral(
            "SELECT N.SEQUENCIAL_ITEM, N.CFOP, N.DATA_SAIDA_ENTRADA, N.DATA_LIVRO, N.DATA_EMISSAO, N.VALOR_CONTABIL, "
            "N.SITUACAO_NOTA_ENTRADA, N.IMPRIME_NOTA_DEVOLUCAO FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N ORDER BY N.SEQUENCIAL_NOTA"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1); // default of the base table
        QCOMPARE(q.value(1).toDouble(), 1102.1);
        // The file gave this date only as DATA_LIVRO, yet both names must return it. 05/01/2025 is
        // read day first, as 5 January.
        QCOMPARE(dateText(q.value(2)), QStringLiteral("2025-01-05 00:00:00"));
        QCOMPARE(dateText(q.value(3)), QStringLiteral("2025-01-05 00:00:00"));
        QCOMPARE(dateText(q.value(4)), QStringLiteral("2025-01-03 00:00:00"));
        QCOMPARE(q.value(5).toDouble(), 1234.56);
        QCOMPARE(q.value(7).toInt(), 1); // from the category
        QVERIFY(q.next());
        // A time without seconds is accepted: 13:45 becomes 13:45:00.
        QCOMPARE(dateText(q.value(2)), QStringLiteral("2025-01-31 13:45:00"));
        QCOMPARE(dateText(q.value(4)), QStringLiteral("2025-01-31 08:00:10"));
        QCOMPARE(q.value(5).toDouble(), -0.5);
        QVERIFY(q.value(6).isNull()); // an empty field is null
        QVERIFY(!q.next());

        QCOMPARE(s.value(QStringLiteral("SELECT RAZAO_SOCIAL FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")).toString(),
                 QStringLiteral("Cooperativa Karvo, Matriz"));
        QCOMPARE(s.value(QStringLiteral("SELECT RAZAO_SOCIAL FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 7")).toString(),
                 QStringLiteral("Karvo \"Sul\" Ltda"));
        // The empty UF field of the second company is stored as null, not as an empty text.
        QVERIFY(s.value(QStringLiteral("SELECT UF FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 7")).isNull());
        // The file holds the logo as Base64 text; the column must hold the decoded bytes, which
        // begin with the PNG signature.
        QVERIFY(s.value(QStringLiteral("SELECT LOGOTIPO FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")).toByteArray()
                    .startsWith("\x89PNG"));
        // The natures file has no ATIVO column, so the 1 can't come from the file: a nature loaded
        // without it must still count as active.
        QCOMPARE(s.value(QStringLiteral("SELECT ATIVO FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CODIGO_NATUREZA_OPERACAO = 5102.1")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM KARVO.EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = 1")).toInt(), 1);
        // The planner has the loaded tables' statistics (one row per index of
        // the lines' table): a company's period is read through the covering
        // index, not by guesses. (The server gathers its own.)
        if (!servertest::onServer())
            QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM SQLITE_STAT1 WHERE TBL = 'KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS'"
                                        " AND STAT LIKE '2 %'")).toInt(),
                 s.value(QStringLiteral("SELECT COUNT(*) FROM SQLITE_MASTER WHERE TYPE = 'index'"
                                        " AND TBL_NAME = 'KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS'")).toInt());
        // A row inserted without its key is numbered after the loaded keys.
        s.exec(QStringLiteral("INSERT INTO KARVO_FIS.TRIBUTACAO_SAIDA (SEQUENCIAL_NOTA_SAIDA, CODIGO_TIPO_IMPOSTO) VALUES (21, 1)"));
        // The file brought keys 1 and 2, so the next number is 3. A counter that ignored loaded
        // keys would start at 1 and clash.
        QCOMPARE(s.value(QStringLiteral("SELECT SEQUENCIAL_TRIBUTACAO FROM KARVO_FIS.TRIBUTACAO_SAIDA WHERE SEQUENCIAL_NOTA_SAIDA = 21"))
                     .toInt(), 3);
    }

    // A site reloads its export: without --replace a row whose key is there
    // already names the table and the key, and nothing changes; with it, each
    // table a file loads into holds that file's rows alone, also the one-row
    // configuration table that a new database starts with.
    void reloadingAnExport()
    {
        const QString db = createDb(m_dir, QStringLiteral("reload.sqlite"));
        const QString first = writeFolder({{QStringLiteral("KARVO_FIS.EMPRESA.csv"), kCompanies}});
        karvo::hostdb::importCsvDirectory(Session(db, QStringLiteral("first")).db(), first);

        // Both files clash with what is there: ID 1 is the configuration row of a new database,
        // and company 7 came with the first load.
        const QString again = writeFolder({
            {QStringLiteral("KARVO.CONFIG_KARVO.csv"), "ID,VALOR_CONTABIL_ENTRADA,VALOR_CONTABIL_SAIDA\n1,0,1\n"},
            {QStringLiteral("KARVO_FIS.EMPRESA.csv"), "CODIGO_EMPRESA,RAZAO_SOCIAL\n7,Karvo Sul\n"},
        });
        {
            Session s(db, QStringLiteral("again"));
            try {
                // Without the third argument existing rows are kept, so this call must throw.
                karvo::hostdb::importCsvDirectory(s.db(), again);
                QFAIL("a clashing key was loaded");
            } catch (const karvo::hostdb::CsvImportError &e) {
                // Company 7 clashes as well, so this also fixes which file is reported: the
                // configuration table's, ahead of the company's.
                QCOMPARE(e.file(), QStringLiteral("KARVO.CONFIG_KARVO.csv"));
                QCOMPARE(e.line(), 2);
                QVERIFY2(e.message().contains(QStringLiteral("KARVO.CONFIG_KARVO already holds a row with ID = 1")),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("--replace")), qPrintable(e.message()));
            }
            QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA")).toInt(), 2);
            // The file would have set this to 0; the 1 is the value the new database started with.
            QCOMPARE(s.value(QStringLiteral("SELECT VALOR_CONTABIL_ENTRADA FROM KARVO.CONFIG_KARVO")).toInt(), 1);
        }

        // The third argument turns replacing on, which is what the message above calls --replace.
        const auto summary = karvo::hostdb::importCsvDirectory(Session(db, QStringLiteral("replace")).db(), again, true);
        QCOMPARE(summary.rows, qint64(2));
        Session s(db, QStringLiteral("check"));
        // Company 1 is gone although no file mentions it: replacing empties the table first, it
        // doesn't merge by key.
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("SELECT RAZAO_SOCIAL FROM KARVO_FIS.EMPRESA")).toString(), QStringLiteral("Karvo Sul"));
        QCOMPARE(s.value(QStringLiteral("SELECT VALOR_CONTABIL_ENTRADA FROM KARVO.CONFIG_KARVO")).toInt(), 0);
    }

    // The rows are committed before the planner's statistics are gathered: a
    // failure of the statistics leaves them loaded and is told as such.
    // (The server gathers its own statistics: the import reports none.)
    void statisticsFailureKeepsTheRows()
    {
        const QString db = createDb(m_dir, QStringLiteral("stats.sqlite"));
        const QString folder = writeFolder({{QStringLiteral("KARVO_FIS.EMPRESA.csv"), kCompanies}});
        Session s(db, QStringLiteral("stats"));
        if (!servertest::onServer()) {
            // The driver's handle is a QVariant that holds a sqlite3 pointer. constData() gives
            // the address of that pointer, hence the cast to a pointer to a pointer and the
            // dereference.
            sqlite3 *handle = *static_cast<sqlite3 *const *>(s.db().driver()->handle().constData());
            // SQLite asks this callback while it compiles a statement. Denying SQLITE_ANALYZE
            // makes ANALYZE fail and lets the rest through. It is bound to this one connection, so
            // the import below has to run on s.db().
            sqlite3_set_authorizer(
                handle,
                [](void *, int action, const char *, const char *, const char *, const char *) {
                    return action == SQLITE_ANALYZE ? SQLITE_DENY : SQLITE_OK;
                },
                nullptr);
        }
        const auto summary = karvo::hostdb::importCsvDirectory(s.db(), folder);
        QCOMPARE(summary.rows, qint64(2));
        // Two booleans compared: on the embedded database the error must be filled in, on a server
        // it must be empty.
        QCOMPARE(summary.statisticsError.isEmpty(), servertest::onServer());
        // Counted in a second session, which sees the rows only if they were committed.
        QCOMPARE(Session(db, QStringLiteral("after")).value(QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA")).toInt(),
                 2);
    }

    void badInputLoadsNothing_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("column");

        const QString nat = QStringLiteral("KARVO_MAT.NATUREZA_OPERACAO.csv");
        const QString ent = QStringLiteral("KARVO_FIS.V_NOTA_ENTRADA_ICMS.csv");
        const QByteArray entHeader = "SEQUENCIAL_NOTA,CODIGO_EMPRESA,DATA_LIVRO,VALOR_CONTABIL\n";
        QTest::newRow("unknown object") << Files{{QStringLiteral("KARVO_FIS.NAO_EXISTE.csv"), "A\n1\n"}}
                                        << "KARVO_FIS.NAO_EXISTE.csv" << 0 << "";
        QTest::newRow("catalogue object") << Files{{QStringLiteral("SYS.ROLES.csv"), "NAME,PASSWORD_SHA256\nX,Y\n"}}
                                          << "SYS.ROLES.csv" << 0 << "";
        QTest::newRow("unknown column") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME,XPTO\n5102,VENDA,1\n"}}
                                        << nat << 1 << "XPTO";
        // The view can show this column, but it comes from the category, so there is nothing to
        // store it in.
        QTest::newRow("derived column of a view") << Files{{ent, "SEQUENCIAL_NOTA,CODIGO_EMPRESA,ISENTA_VALOR_CONTABIL\n1,1,0\n"}}
                                                  << ent << 1 << "ISENTA_VALOR_CONTABIL";
        // Both headers lead to the same stored date. The second one met is reported.
        QTest::newRow("two names of one column") << Files{{ent, "SEQUENCIAL_NOTA,CODIGO_EMPRESA,DATA_LIVRO,DATA_SAIDA_ENTRADA\n1,1,,\n"}}
                                                 << ent << 1 << "DATA_SAIDA_ENTRADA";
        QTest::newRow("not a number") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,VENDA\n51O2,VENDA\n"}}
                                      << nat << 3 << "CODIGO_NATUREZA_OPERACAO";
        // Quoted, so the comma survives the splitting into fields and reaches the number check.
        // Unquoted, it would fail on the field count.
        QTest::newRow("decimal comma") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n\"5102,1\",VENDA\n"}}
                                       << nat << 2 << "CODIGO_NATUREZA_OPERACAO";
        QTest::newRow("not a whole number") << Files{{ent, entHeader + "1.5,1,01/01/2025,10\n"}}
                                            << ent << 2 << "SEQUENCIAL_NOTA";
        QTest::newRow("impossible date") << Files{{ent, entHeader + "1,1,31/02/2025,10\n"}} << ent << 2 << "DATA_LIVRO";
        QTest::newRow("not a date") << Files{{ent, entHeader + "1,1,01/01/2025,10\n2,1,ontem,10\n"}} << ent << 3 << "DATA_LIVRO";
        QTest::newRow("amount not a number") << Files{{ent, entHeader + "1,1,01/01/2025,R$ 10\n"}} << ent << 2 << "VALOR_CONTABIL";
        QTest::newRow("field count") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,VENDA,S\n"}} << nat << 2 << "";
        QTest::newRow("line after a quoted line break")
            << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,\"VENDA\nEM DUAS LINHAS\"\nxx,OUTRA\n"}} << nat << 4
            << "CODIGO_NATUREZA_OPERACAO";
        QTest::newRow("duplicate key") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,VENDA\n5102,OUTRA\n"}} << nat << 3 << "";
        QTest::newRow("folder named like a CSV file") << Files{{nat, kFolder}} << nat << 0 << "";
        QTest::newRow("link to nothing") << Files{{nat, kDangling}} << nat << 0 << "";
        // The literal is split after \xBF because the C of CODIGO is a hex digit and would be
        // drawn into the escape. \xC3 opens a two-byte character, but \x28 can't continue one.
        QTest::newRow("invalid UTF-8 after a byte-order mark")
            << Files{{nat, "\xEF\xBB\xBF" "CODIGO_NATUREZA_OPERACAO,NOME\n5102,VENDA\n5103,VEND\xC3\x28\n"}} << nat << 3
            << "";
        // These three bytes would encode U+D800, a surrogate, which UTF-8 does not allow.
        QTest::newRow("UTF-8 surrogate") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,\xED\xA0\x80\n"}} << nat
                                         << 2 << "";
        // A double ends near 1.8e308, so 1e400 has no finite value.
        QTest::newRow("number out of range") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n1e400,VENDA\n"}} << nat << 2
                                             << "CODIGO_NATUREZA_OPERACAO";
        // A signed 64-bit integer ends near 9.22e18, so 1e19 is whole but doesn't fit.
        QTest::newRow("whole number out of range") << Files{{ent, entHeader + "1e19,1,01/01/2025,10\n"}} << ent << 2
                                                   << "SEQUENCIAL_NOTA";
        // The length is given because the constructor would otherwise stop at the NUL: 30 bytes of
        // header line and 12 of data line make 42. Changing the text means counting again.
        QTest::newRow("NUL in a text") << Files{{nat, QByteArray("CODIGO_NATUREZA_OPERACAO,NOME\n5102,VEN\0DA\n", 42)}}
                                       << nat << 2 << "NOME";
        QTest::newRow("bare carriage return in an unquoted field")
            << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\r\n5102,VEN\rDA\r\n"}} << nat << 2 << "NOME";
        QTest::newRow("bare carriage return after a closing quote")
            << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,\"VENDA\"\r5103,OUTRA\n"}} << nat << 2 << "NOME";
        // The empty field becomes null, which NOME doesn't accept. The row is reported without
        // naming the column.
        QTest::newRow("missing required value") << Files{{nat, "CODIGO_NATUREZA_OPERACAO,NOME\n5102,\n"}} << nat << 2 << "";
    }

    void badInputLoadsNothing()
    {
        QFETCH(Files, files);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(QString, column);
        // a good file, loaded first, must be rolled back with the bad one; the
        // rows share one database, which each row leaves empty or fails
        files.prepend({QStringLiteral("KARVO_FIS.EMPRESA.csv"), kCompanies});
        // Created by the first data row that runs, so a single row picked on the command line
        // works as well.
        if (m_badDb.isEmpty())
            m_badDb = createDb(m_dir, QStringLiteral("bad.sqlite"));
        const QString db = m_badDb;
        const QString folder = writeFolder(files);
        Session s(db, QStringLiteral("bad"));
        try {
            karvo::hostdb::importCsvDirectory(s.db(), folder);
            QFAIL("bad input was loaded");
        } catch (const karvo::hostdb::CsvImportError &e) {
            QCOMPARE(e.file(), file);
            QCOMPARE(e.line(), line);
            QCOMPARE(e.column(), column);
            QVERIFY(e.message().contains(file));
        }
        // Read in the session that failed, so the rollback must be complete when the exception
        // arrives.
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA")).toInt(), 0);
        // Several rows put a good nature before the bad line; it must be gone too.
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM KARVO_MAT.NATUREZA_OPERACAO")).toInt(), 0);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHostdbImport)
#include "tst_hostdb_import.moc"
