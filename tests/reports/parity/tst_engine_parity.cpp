// Every report's design queries and the pickers' queries on the same demo
// data, once on the embedded engine and once on the PostgreSQL server: the
// rows must be the same (in any order where a query sets none), and a query
// that one engine refuses fails the case.

#include "common/servertest.h"
#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"
#include "reports/detalhamento_uf/bystatefixture.h"

#include <QDir>

#include <QtTest>

class TestEngineParity : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_lite, m_server;

    static QStringList rows(const QSqlDatabase &db, const QString &sql, const karvo::sql::Params &params)
    {
        QSqlQuery q = karvo::sql::OracleEngine::execute(db, sql, params);
        QStringList out = bystatetest::Fixture::rowsText(q);
        return out;
    }

    // The company list the reports stage under key 1: every company, or
    // every company but those with an exit note that names properties of two
    // states (on the note and on its point-of-sale sale), which the exits'
    // by-state queries refuse.
    static void stage(const QSqlDatabase &db, bool withTwoStateNotes = true)
    {
        karvo::sql::OracleEngine::execute(db, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        karvo::sql::OracleEngine::execute(db, QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN"));
        QString sql = QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) SELECT 1, CODIGO_EMPRESA FROM KARVO_FIS.EMPRESA");
        if (!withTwoStateNotes)
            sql += QStringLiteral(
                " WHERE CODIGO_EMPRESA NOT IN (SELECT N.CODIGO_EMPRESA FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N,"
                " KARVO_COOP.PROPRIEDADE_RURAL P1, KARVO_FIN.VENDA_PDV_NOTA VPN, KARVO_FIN.VENDA_PDV VP,"
                " KARVO_COOP.PROPRIEDADE_RURAL P2 WHERE P1.ID_PROPRIEDADE_RURAL = N.ID_PROPRIEDADE_RURAL"
                " AND VPN.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA AND VP.ID_VENDA_PDV = VPN.ID_VENDA_PDV"
                " AND P2.ID_PROPRIEDADE_RURAL = VP.ID_PROPRIEDADE_RURAL AND P1.UF <> P2.UF)");
        karvo::sql::OracleEngine::execute(db, sql);
    }

    // Both engines' rows, or the text of a refusal.
    static void runBoth(const QSqlDatabase &lite, const QSqlDatabase &server, const QString &sql,
                        const karvo::sql::Params &p, QStringList &liteRows, QStringList &serverRows,
                        QString &liteError, QString &serverError)
    {
        try {
            liteRows = rows(lite, sql, p);
        } catch (const karvo::Exception &e) {
            liteError = e.message();
        }
        try {
            serverRows = rows(server, sql, p);
        } catch (const karvo::Exception &e) {
            serverError = e.message();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(servertest::onServer()); // both engines, or nothing is compared
        const QString path = m_dir.filePath(QStringLiteral("demo.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("PARITYROLEPASSWORD0123456789");
        karvo::hostdb::createDatabase(path, opts);
        karvo::hostdb::generateDemo(path, 11, 4000);
        const QString address = servertest::newServerDatabase();
        karvo::hostdb::copyToServer(path, address, false);
        m_lite = karvo::hostdb::openSession(path, QStringLiteral("parity-lite"));
        m_server = karvo::hostdb::openSession(address, QStringLiteral("parity-server"));
        stage(m_lite);
        stage(m_server);
    }

    void cleanupTestCase()
    {
        m_lite.close();
        m_server.close();
        m_lite = m_server = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("parity-lite"));
        QSqlDatabase::removeDatabase(QStringLiteral("parity-server"));
    }

    void sameRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("params");
        const QVariantMap period{{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 12, 31)},
                                 {"DATA", QDate(2025, 1, 1)},        {"DATAF", QDate(2025, 12, 31)},
                                 {"SUB_NIVEL", 0},                   {"CODIGO_NATUREZA_OPERACAO", 0},
                                 {"CATEGORIA", QStringLiteral("1,2")}, {"CODIGO_EMPRESA", 1}};
        const QStringList folders{":/reports/detalhamento_uf", ":/reports/apuracao_entrada", ":/reports/apuracao_saida",
                                  ":/reports/aliquota_cfop",   ":/reports/common",           ":/lookup/consultacfops",
                                  ":/lookup/pesquisacategoria"};
        for (const QString &folder : folders) {
            const QDir dir(folder);
            const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
            QVERIFY2(!files.isEmpty(), qPrintable(folder));
            for (const QString &f : files) {
                const QString file = dir.filePath(f);
                for (int tipo : {1, 2}) {
                    QVariantMap p = period;
                    p.insert(QStringLiteral("TIPO"), tipo);
                    p.insert(QStringLiteral("UF"), tipo == 1 ? QStringLiteral("PR") : QString());
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file.mid(2)).arg(tipo))) << file << p;
                }
            }
        }
    }

    void sameRows()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, params);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString sql = QString::fromUtf8(f.readAll());
        karvo::sql::Params p;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            p.insert(it.key(), it.value());
        if (file.contains(QLatin1String("pesquisacategoria")))
            p.insert(QStringLiteral("CATEGORIA"), 1);
        QStringList lite, server;
        QString liteError, serverError;
        runBoth(m_lite, m_server, sql, p, lite, server, liteError, serverError);
        // A statement refused by one engine only fails; refused by both alike
        // is the same behaviour. The demo holds one exit note whose two
        // properties lie in two states: with its company staged the exits'
        // by-state queries refuse the run (ORA-01427), so their rows are
        // compared with the other companies.
        QCOMPARE(serverError, liteError);
        if (liteError.startsWith(QLatin1String("ORA-01427"))) {
            stage(m_lite, false);
            stage(m_server, false);
            liteError.clear();
            serverError.clear();
            runBoth(m_lite, m_server, sql, p, lite, server, liteError, serverError);
            stage(m_lite);
            stage(m_server);
            QCOMPARE(serverError, liteError);
            QVERIFY2(!lite.isEmpty(), "no rows left to compare without the two-state note's company");
        }
        if (!liteError.isEmpty()) {
            qInfo("refused by both: %s", qPrintable(liteError));
            return;
        }
        // A query that sets an order must set a whole one: rows its ORDER BY
        // leaves tied come in whatever order each engine's plan gives.
        if (!QRegularExpression(QStringLiteral("ORDER\\s+BY"), QRegularExpression::CaseInsensitiveOption)
                 .match(sql.section(u')', -1)).hasMatch()) {
            lite.sort();
            server.sort();
        }
        QCOMPARE(server, lite);
        qInfo("%s: %lld rows", qPrintable(file), qint64(lite.size()));
    }
};

QTEST_MAIN(TestEngineParity)
#include "tst_engine_parity.moc"
