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

    // The company list the reports stage under key 1: every company.
    static void stage(const QSqlDatabase &db)
    {
        karvo::sql::OracleEngine::execute(db, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        karvo::sql::OracleEngine::execute(db, QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN"));
        karvo::sql::OracleEngine::execute(
            db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) SELECT 1, CODIGO_EMPRESA FROM KARVO_FIS.EMPRESA"));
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
        try {
            lite = rows(m_lite, sql, p);
        } catch (const karvo::Exception &e) {
            liteError = e.message();
        }
        try {
            server = rows(m_server, sql, p);
        } catch (const karvo::Exception &e) {
            serverError = e.message();
        }
        // A statement refused by one engine only fails; refused by both
        // alike (the exits' single-row subqueries over every company of the
        // demo at once) is the same behaviour.
        QCOMPARE(serverError, liteError);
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
