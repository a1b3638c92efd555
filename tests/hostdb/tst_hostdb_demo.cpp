// The demo data generator: determinism, size, and the data that each report
// rule needs in order to be exercised.

#include "hostdbfixture.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlRecord>

using namespace hostdbtest;

// Generates demo databases and checks that the same seed gives the same data, that the number of
// note lines is as asked, and that the reports' cases occur in them. initTestCase builds one
// database that most tests only read; those that need another seed or size generate their own
// file. Stored content is checked over plain SQLite connections by digest and rawCount, while the
// report conditions run as Oracle SQL through a Session. The conditions are a table of queries,
// each with the lowest count it must reach.
class TestHostdbDemo : public QObject {
    Q_OBJECT

private:
    // Every generated file lives here, so each call to generate needs a file name of its own.
    QTemporaryDir m_dir;
    QString m_demo; // seed 1, 4000 lines

    // A digest of every row of every table but the role's, read with plain SQLite.
    static QByteArray digest(const QString &path)
    {
        // One running hash takes in all the tables, so the order in which tables, rows and columns
        // are fed to it is part of the result.
        QCryptographicHash h(QCryptographicHash::Sha256);
        {
            // The inner block makes the connection object and its queries go out of scope before
            // removeDatabase, which must not run while they still use the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("digest"));
            db.setDatabaseName(path);
            if (!db.open())
                return {};
            QSqlQuery tables(db);
            // Sorted by name, so that the order in which the tables were created does not matter.
            tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
            while (tables.next()) {
                const QString t = tables.value(0).toString();
                // The role's password digest is salted anew for every database.
                if (t.startsWith(QLatin1String("sqlite_")) || t == QLatin1String("SYS.ROLES"))
                    continue;
                // The table's name is hashed too, so the same rows in another table give another
                // digest.
                h.addData(t.toUtf8());
                QSqlQuery rows(db);
                // The quotes are needed because the name contains a dot. Ordering by rowid fixes
                // the row order, which SQLite does not promise otherwise.
                rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
                while (rows.next())
                    for (int i = 0; i < rows.record().count(); ++i) {
                        h.addData(rows.value(i).toString().toUtf8());
                        // Marks the end of each value: without it the values "1", "23" and "12",
                        // "3" would both feed "123" to the hash.
                        h.addData(QByteArrayView("|"));
                    }
            }
            db.close();
        }
        // Frees the name "digest" for the next call, as sameSeedSameData calls this three times.
        QSqlDatabase::removeDatabase(QStringLiteral("digest"));
        return h.result();
    }

    // Runs a counting query over plain SQLite, so the statement must use the stored table names in
    // quotes, not Oracle SQL.
    static int rawCount(const QString &path, const QString &sql)
    {
        // Stays -1 if the file does not open, the query fails or no row comes back. No test
        // expects -1, so such a failure cannot pass for a count of 0.
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    n = q.value(0).toInt();
            }
            db.close();
        }
        // As in digest, the connection is removed only after the block has destroyed the objects
        // using it.
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return n;
    }

    // Creates an empty database and fills it. createDb does not ask to overwrite, so a name
    // already used in the folder raises an exception.
    QString generate(const QString &name, quint64 seed, int lines)
    {
        const QString path = createDb(m_dir, name);
        karvo::hostdb::generateDemo(path, seed, lines);
        return path;
    }

    // Adds the entry and exit item lines in one statement, since rawCount reads a single value;
    // both tables together make up the line count given to generateDemo.
    static QString noteLinesSql()
    {
        return QStringLiteral("SELECT (SELECT COUNT(*) FROM \"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS\") + "
                              "(SELECT COUNT(*) FROM \"KARVO_FIS.NOTA_SAIDA_ITEM_ICMS\")");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Built once because the tests below share it; they must leave its data as it is.
        m_demo = generate(QStringLiteral("demo.sqlite"), 1, 4000);
    }

    void sameSeedSameData()
    {
        // Same seed and size but another file, so nothing that depends on the path may reach the
        // data.
        const QString again = generate(QStringLiteral("again.sqlite"), 1, 4000);
        // Only the seed differs from the shared database.
        const QString other = generate(QStringLiteral("other.sqlite"), 2, 4000);
        const QByteArray d1 = digest(m_demo);
        // digest returns an empty array when a file does not open; two of those would compare as
        // equal.
        QVERIFY(!d1.isEmpty());
        QCOMPARE(digest(again), d1);
        QVERIFY(digest(other) != d1);
    }

    void lineCountIsExact()
    {
        // Entry and exit lines together must come to the 4000 asked for, hand-made documents
        // included.
        QCOMPARE(rawCount(m_demo, noteLinesSql()), 4000);
        // fewer lines than the hand-made documents hold: those alone
        const QString small = generate(QStringLiteral("small.sqlite"), 5, 0);
        // With 0 lines asked for, the count does not drop to 0 but stops at demoScenarioLines().
        QCOMPARE(rawCount(small, noteLinesSql()), karvo::hostdb::demoScenarioLines());
    }

    void refusesADatabaseWithData()
    {
        // The shared database is already filled, so a second run must throw and not add ten lines
        // to it.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::hostdb::generateDemo(m_demo, 1, 10));
    }

    void amountsHaveTwoDecimals()
    {
        // The same six amount columns are checked in both item tables, in one query for each
        // table.
        for (const char *table : {"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS", "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS"}) {
            // amounts are written with two decimals: x * 100 is whole (up to binary noise)
            QString cond;
            // Each column adds one condition that is true for a wrong amount. For 10.25 the
            // product is 1025 and the difference practically 0; for 10.255 it is 1025.5 against
            // 1026, so the row is counted. A null amount gives no true condition and is passed
            // over.
            for (const char *c : {"VALOR_CONTABIL", "VALOR_TOTAL", "BASE_CALCULO_ICMS", "VALOR_ICMS", "VALOR_ICMS_OUTRAS", "VLR_IPI_ITEM"})
                cond += QStringLiteral(" OR ABS(%1 * 100 - ROUND(%1 * 100)) > 0.000001").arg(QLatin1String(c));
            // The condition 0 = 1 is never true; it is there so that every column's piece can
            // start with OR.
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE 0 = 1").arg(QLatin1String(table)) + cond;
            QCOMPARE(rawCount(m_demo, sql), 0);
        }
        // no empty strings: Oracle has none
        QCOMPARE(rawCount(m_demo, QStringLiteral("SELECT COUNT(*) FROM \"KARVO_FIS.NOTA_SAIDA_ITEM_ICMS\" "
                                                 "WHERE SERIE = '' OR UF = '' OR ORIGEM_NOTA_SAIDA = ''")), 0);
    }

    // Each rule of the reports finds data to work on in the demo database.
    void reportRulesHaveData_data()
    {
        // Each row is a query that returns one number, and the least that number may be. The
        // queries are put together from the text pieces below, whose spaces at both ends keep the
        // words apart.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("atLeast");
        // Entries are selected by book date; :DI and :DF are bound in reportRulesHaveData.
        const QString jan = QStringLiteral(" N.DATA_LIVRO >= :DI AND N.DATA_LIVRO <= :DF ");
        const QString entries = QStringLiteral("KARVO_FIS.V_NOTA_ENTRADA_ICMS N");
        const QString exits = QStringLiteral("KARVO_FIS.V_NOTA_SAIDA_ICMS N");
        // Goes right after the entry view in FROM, hence the comma in front, and ends in AND so
        // that a condition can follow. The (+) keeps notes of companies without a parameter row;
        // their parameters are null, which NVL(..., 1) then reads as 1.
        const QString l = QStringLiteral(", KARVO_PEC.PARAMETROS PR WHERE N.CODIGO_EMPRESA = PR.CODIGO_EMPRESA (+) AND ");

        // COUNT(DISTINCT ...) skips nulls, so NVL turns a missing origin into '-' to make it count
        // as the fifth value.
        QTest::newRow("entry origins D F M other null")
            << "SELECT COUNT(DISTINCT NVL(N.ORIGEM_NOTA_ENTRADA, '-')) FROM " + entries + " WHERE" + jan << 5;
        QTest::newRow("entry regimes 1 to 5")
            << "SELECT COUNT(DISTINCT N.TIPO_TRIBUTACAO_ICMS) FROM " + entries + " WHERE" + jan << 5;
        // All the conditions must hold for the same line, so data that meets them only on separate
        // notes is not enough.
        QTest::newRow("billing, L=0, D=0, taxed, two ICMS records")
            << "SELECT COUNT(*) FROM " + entries + l + "N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 "
               "AND N.IMPRIME_NOTA_DEVOLUCAO = 0 AND N.TIPO_TRIBUTACAO_ICMS = 1 "
               "AND KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA) = 2 AND" + jan << 1;
        QTest::newRow("billing, L=0, D=0, one ICMS record")
            << "SELECT COUNT(*) FROM " + entries + l + "N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 "
               "AND N.IMPRIME_NOTA_DEVOLUCAO = 0 AND KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(N.SEQUENCIAL_NOTA) = 1 AND" + jan << 1;
        QTest::newRow("billing, L=0, D=1")
            << "SELECT COUNT(*) FROM " + entries + l + "N.ORIGEM_NOTA_ENTRADA = 'F' AND NVL(PR.IMPRIME_IMPOSTO_LIVROS, 1) = 0 "
               "AND N.IMPRIME_NOTA_DEVOLUCAO = 1 AND" + jan << 1;
        // After the outer join a null company code in PR means that no parameter row was found.
        QTest::newRow("billing, company without parameters (L read as 1)")
            << "SELECT COUNT(*) FROM " + entries + l + "N.ORIGEM_NOTA_ENTRADA = 'F' AND PR.CODIGO_EMPRESA IS NULL AND" + jan << 1;
        QTest::newRow("billing, other regime 3")
            << "SELECT COUNT(*) FROM " + entries + " WHERE N.ORIGEM_NOTA_ENTRADA = 'F' AND N.TIPO_TRIBUTACAO_ICMS = 3 AND" + jan << 1;
        // The three flags are joined into one text such as 010; with two values each there are 2 x
        // 2 x 2 = 8 combinations, and all must occur.
        QTest::newRow("entry category flag combinations")
            << "SELECT COUNT(DISTINCT G.LIVRO_FISCAL || G.ISENTA_VALOR_CONTABIL || G.IMPRIME_NOTA_DEVOLUCAO) FROM " + entries +
               ", KARVO_MAT.CATEGORIA_NOTA_ENTRADA G WHERE G.SEQUENCIAL_CATEGORIA_ENTRADA = N.SEQUENCIAL_CATEGORIA_ENTRADA AND" + jan << 8;
        // Sub-levels are decimals of the code: TRUNC turns 1102.01 into 1102, while the count
        // keeps the full codes apart.
        QTest::newRow("entry CFOP sub-levels of 1102")
            << "SELECT COUNT(DISTINCT N.CFOP) FROM " + entries + " WHERE TRUNC(N.CFOP) = 1102 AND" + jan << 3;
        QTest::newRow("supplier without state, customer's state")
            << "SELECT COUNT(*) FROM " + entries + ", KARVO_MAT.FORNECEDOR F, KARVO_FIN.CLIENTE CLI "
               "WHERE F.CODIGO_FORNECEDOR = N.CODIGO_FORNECEDOR AND F.UF IS NULL AND CLI.CODIGO_CLIENTE = N.CODIGO_CLIENTE "
               "AND CLI.UF IS NOT NULL AND" + jan << 1;
        // The state is reached from property to postal code to city; a gap anywhere in that chain
        // drops the row from the count.
        QTest::newRow("property with a city's state")
            << "SELECT COUNT(*) FROM " + entries + ", KARVO_PEC.PROPRIEDADE_RURAL P, KARVO_FIN.CEP CEP, KARVO_FIN.CIDADE CI "
               "WHERE P.ID_PROPRIEDADE_RURAL = N.ID_PROPRIEDADE_RURAL AND CEP.CEP = P.CEP AND CI.ID_CIDADE = CEP.CODIGO_CIDADE AND" + jan << 1;
        QTest::newRow("property without postal code")
            << "SELECT COUNT(*) FROM " + entries + ", KARVO_PEC.PROPRIEDADE_RURAL P "
               "WHERE P.ID_PROPRIEDADE_RURAL = N.ID_PROPRIEDADE_RURAL AND P.CEP IS NULL AND" + jan << 1;
        // A null state would also find no match in ESTADO, so it is excluded first and only a
        // state that is filled in but unknown counts.
        QTest::newRow("entry state missing from ESTADO")
            << "SELECT COUNT(*) FROM " + entries + " WHERE N.UF IS NOT NULL AND NOT EXISTS "
               "(SELECT 1 FROM KARVO_MAT.ESTADO ES WHERE ES.UF = N.UF) AND" + jan << 1;
        QTest::newRow("document of zero value")
            << "SELECT COUNT(*) FROM " + entries + " WHERE N.VALOR_TOTAL = 0 AND" + jan << 1;
        // Records of other tax types may exist; only types 1 and 2 must be missing.
        QTest::newRow("entry without any ICMS or IPI record")
            << "SELECT COUNT(*) FROM " + entries + " WHERE NOT EXISTS (SELECT 1 FROM KARVO_MAT.TRIBUTACAO_ENTRADA TE "
               "WHERE TE.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA AND TE.CODIGO_TIPO_IMPOSTO IN (1, 2)) AND" + jan << 2;
        QTest::newRow("entry situations C R D V")
            << "SELECT COUNT(DISTINCT N.SITUACAO) FROM " + entries + " WHERE N.SITUACAO IN ('C', 'R', 'D', 'V') AND" + jan << 4;
        // Adds up the four parts over all lines of a note and keeps the notes whose total differs,
        // for example a total of 100 against lines of 60 and 30. NVL is needed because one null
        // part would make its whole line's sum null. The outer query counts the notes kept.
        QTest::newRow("divergent entry documents")
            << "SELECT COUNT(*) FROM (SELECT N.SEQUENCIAL_NOTA FROM " + entries + " WHERE" + jan +
               "GROUP BY N.SEQUENCIAL_NOTA, N.VALOR_TOTAL HAVING N.VALOR_TOTAL <> SUM(NVL(N.BASE_CALCULO_ICMS, 0) + "
               "NVL(N.BASE_CALCULO_ICMS_ST, 0) + NVL(N.VALOR_ICMS_ISENTAS, 0) + NVL(N.VALOR_ICMS_OUTRAS, 0)))" << 1;
        QTest::newRow("customer return of an unknown customer")
            << "SELECT COUNT(*) FROM " + entries + ", KARVO_VEN.DEVOLUCAO_CLIENTE DC WHERE DC.SEQUENCIAL_NOTA_ENTRADA = "
               "N.SEQUENCIAL_NOTA AND NOT EXISTS (SELECT 1 FROM KARVO_FIN.CLIENTE C WHERE C.CODIGO_CLIENTE = N.CODIGO_CLIENTE) AND" + jan << 1;
        // Uses both dates: issued inside the period but entered in the books after its end.
        QTest::newRow("book date after the issue month")
            << "SELECT COUNT(*) FROM " + entries + " WHERE N.DATA_EMISSAO >= :DI AND N.DATA_EMISSAO <= :DF AND N.DATA_LIVRO > :DF" << 1;

        // Exits are selected by issue date, unlike the entries above.
        const QString emitted = QStringLiteral(" N.DATA_EMISSAO >= :DI AND N.DATA_EMISSAO <= :DF ");
        // The list has three codes and the minimum is 3, so each of them must occur.
        QTest::newRow("exit CFOPs 5124 5125 5925")
            << "SELECT COUNT(DISTINCT TRUNC(N.CFOP)) FROM " + exits + " WHERE TRUNC(N.CFOP) IN (5124, 5125, 5925) AND" + emitted << 3;
        QTest::newRow("exit CFOPs 1602 5602 5927")
            << "SELECT COUNT(DISTINCT TRUNC(N.CFOP)) FROM " + exits + " WHERE TRUNC(N.CFOP) IN (1602, 5602, 5927) AND" + emitted << 3;
        // DECODE keeps SP and turns every other state into X, so a count of 2 needs both sides. A
        // null state would become X as well, and is therefore excluded.
        QTest::newRow("5927 in SP and elsewhere")
            << "SELECT COUNT(DISTINCT DECODE(E.UF, 'SP', 'SP', 'X')) FROM " + exits + ", KARVO_FIS.EMPRESA E "
               "WHERE E.CODIGO_EMPRESA = N.CODIGO_EMPRESA AND N.CFOP = 5927 AND E.UF IS NOT NULL AND" + emitted << 2;
        QTest::newRow("exit CFOP sub-levels of 5102")
            << "SELECT COUNT(DISTINCT N.CFOP) FROM " + exits + " WHERE TRUNC(N.CFOP) = 5102 AND" + emitted << 3;
        QTest::newRow("complement without a tax record")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_VEN.CATEGORIA_PEDIDO CP WHERE CP.SEQUENCIAL_CATEGORIA_PEDIDO = "
               "N.SEQUENCIAL_CATEGORIA_PEDIDO AND CP.NOTA_COMPLEMENTO = 1 AND NOT EXISTS (SELECT 1 FROM KARVO_FIS.TRIBUTACAO_SAIDA T "
               "WHERE T.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA) AND" + emitted << 1;
        // One note has to carry both: a line with one of the three codes and a tax record whose
        // nature is none of them.
        QTest::newRow("special CFOP with a tax record of another nature")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_FIS.TRIBUTACAO_SAIDA T WHERE T.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA "
               "AND TRUNC(N.CFOP) IN (5124, 5125, 5925) AND TRUNC(T.CODIGO_NATUREZA_OPERACAO) NOT IN (5124, 5125, 5925) AND" + emitted << 1;
        // Four combinations of the two flags, plus exits without a category. For those both flags
        // are null, the joined text is null too, and NVL makes it '-', the fifth value.
        QTest::newRow("order category flag combinations and none")
            << "SELECT COUNT(DISTINCT NVL(TO_CHAR(CP.LIVRO_FISCAL) || TO_CHAR(CP.NOTA_COMPLEMENTO), '-')) FROM " + exits +
               ", KARVO_VEN.CATEGORIA_PEDIDO CP WHERE N.SEQUENCIAL_CATEGORIA_PEDIDO = CP.SEQUENCIAL_CATEGORIA_PEDIDO (+) AND" + emitted << 5;
        // These months lie outside the bound period, so the query names its own: one on each side
        // of the change of year, and both must be present.
        QTest::newRow("exits up to and after December 2002")
            << QStringLiteral("SELECT COUNT(DISTINCT TO_CHAR(N.DATA_EMISSAO, 'YYYYMM')) FROM ") + exits +
               " WHERE TO_NUMBER(TO_CHAR(N.DATA_EMISSAO, 'YYYYMM')) IN (200212, 200301)" << 2;
        QTest::newRow("exit situations C R D V")
            << "SELECT COUNT(DISTINCT N.SITUACAO_NOTA_SAIDA) FROM " + exits + " WHERE N.SITUACAO IN ('C', 'R', 'D', 'V') AND" + emitted << 4;
        QTest::newRow("exit origins D M F null")
            << "SELECT COUNT(DISTINCT NVL(N.ORIGEM_NOTA_SAIDA, '-')) FROM " + exits + " WHERE" + emitted << 4;
        // VENDA_PDV_NOTA links the note to its sale; the property is taken from the sale, not from
        // the note.
        QTest::newRow("point-of-sale sale with a property")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_FIN.VENDA_PDV_NOTA VPN, KARVO_FIN.VENDA_PDV VP "
               "WHERE VPN.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA AND VP.ID_VENDA_PDV = VPN.ID_VENDA_PDV "
               "AND VP.ID_PROPRIEDADE_RURAL IS NOT NULL AND" + emitted << 1;
        QTest::newRow("loose note with a property")
            << "SELECT COUNT(*) FROM " + exits + " WHERE N.ID_PROPRIEDADE_RURAL IS NOT NULL AND" + emitted << 1;
        // The property table is joined twice, P1 through the note and P2 through the sale, and the
        // two states must differ. A null state on either side does not count as different.
        QTest::newRow("note and sale name properties of two states")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_COOP.PROPRIEDADE_RURAL P1, KARVO_FIN.VENDA_PDV_NOTA VPN, "
               "KARVO_FIN.VENDA_PDV VP, KARVO_COOP.PROPRIEDADE_RURAL P2 WHERE P1.ID_PROPRIEDADE_RURAL = N.ID_PROPRIEDADE_RURAL "
               "AND VPN.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA AND VP.ID_VENDA_PDV = VPN.ID_VENDA_PDV "
               "AND P2.ID_PROPRIEDADE_RURAL = VP.ID_PROPRIEDADE_RURAL AND P1.UF <> P2.UF" << 1;
        // The reference price comes from the price table named in CONFIG_KARVO, matched by
        // product; the note must also have a total that differs from its book value.
        QTest::newRow("divergent exit sold below the reference price")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_VEN.ITEM_SAIDA_PRODUTO IP, KARVO_VEN.ITEM_PRECO I, KARVO.CONFIG_KARVO C "
               "WHERE IP.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA AND I.SEQUENCIAL_TABELA_PRECO = C.TABELA_PAUTA "
               "AND I.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO AND I.PRECO > IP.VALOR_UNITARIO "
               "AND N.VALOR_TOTAL <> N.VALOR_CONTABIL AND" + emitted << 1;
        // TRUNC drops the time of day: leaving on 31 January at 14:00 still counts as the 31st and
        // is not after :DF, while 1 February is.
        QTest::newRow("issued in the period, leaving after it")
            << "SELECT COUNT(*) FROM " + exits + " WHERE" + emitted + "AND TRUNC(N.DATA_SAIDA_ENTRADA) > :DF" << 1;
        QTest::newRow("nature left out of the books")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_MAT.NATUREZA_OPERACAO Z WHERE Z.CODIGO_NATUREZA_OPERACAO = N.CFOP "
               "AND Z.ISENTA_VALOR_CONTABIL = 1 AND" + emitted << 1;
        QTest::newRow("company without a state")
            << "SELECT COUNT(*) FROM " + exits + ", KARVO_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = N.CODIGO_EMPRESA "
               "AND E.UF IS NULL AND" + emitted << 1;
        QTest::newRow("long document number with a complement")
            << "SELECT COUNT(*) FROM " + exits + " WHERE LENGTH(N.DOCUMENTO) > 6 AND N.NUMERO_COMPLEMENTO IS NOT NULL AND" + emitted << 1;
        // Goes through EMPRESAS_PERMITIDAS, so the three states must be found among the companies
        // the database's user may see, not among all companies.
        QTest::newRow("permitted companies in three states, one SP")
            << QStringLiteral("SELECT COUNT(DISTINCT E.UF) FROM KARVO_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA IN "
                              "(SELECT CODIGO_EMPRESA FROM KARVO.EMPRESAS_PERMITIDAS) AND E.UF IN ('SP', 'PR', 'GO')") << 3;
        QTest::newRow("a company logo")
            << QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA WHERE LOGOTIPO IS NOT NULL") << 1;
        // A code that differs from its own TRUNC has decimals, which is what marks a sub-level
        // here.
        QTest::newRow("active natures above 1000 with sub-levels")
            << QStringLiteral("SELECT COUNT(*) FROM KARVO_MAT.NATUREZA_OPERACAO WHERE ATIVO = 1 AND CODIGO_NATUREZA_OPERACAO > 1000 "
                              "AND CODIGO_NATUREZA_OPERACAO <> TRUNC(CODIGO_NATUREZA_OPERACAO)") << 4;
    }

    void reportRulesHaveData()
    {
        QFETCH(QString, sql);
        QFETCH(int, atLeast);
        // Opened anew for each row; the destructor frees the name "rules" for the next one.
        Session s(m_demo, QStringLiteral("rules"));
        // The dates are bound as text in the form the embedded database stores. They are passed
        // for every row, also where the query names neither of them.
        const QVariant n = s.value(sql, {{QStringLiteral("DI"), QStringLiteral("2025-01-01 00:00:00")},
                                         {QStringLiteral("DF"), QStringLiteral("2025-01-31 00:00:00")}});
        // Every minimum is at least 1, so a missing result, which reads as 0, fails. The message
        // gives the count found, as the row's name already tells which rule it was.
        QVERIFY2(n.toInt() >= atLeast, qPrintable(QStringLiteral("found %1").arg(n.toInt())));
    }

    void logoIsAPicture()
    {
        Session s(m_demo, QStringLiteral("logo"));
        // Read through the engine as bytes, which shows that the picture comes back as binary data
        // and not as text.
        const QByteArray png = s.value(QStringLiteral("SELECT LOGOTIPO FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")).toByteArray();
        // The first four bytes of the PNG signature. The escape \x89 ends before the P, which is
        // not a hex digit.
        QVERIFY(png.startsWith("\x89PNG"));
    }
};

// Needs no display: the logo is checked by its bytes and never drawn.
QTEST_GUILESS_MAIN(TestHostdbDemo)
#include "tst_hostdb_demo.moc"
