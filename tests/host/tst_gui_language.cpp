// karvo-host as the ERP: the language it hands over decides the captions of
// the report windows' buttons.

#include "hostdb/hostdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestGuiLanguage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString db;

private Q_SLOTS:
    void initTestCase()
    {
        db = dir.filePath(QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        karvo::hostdb::createDatabase(db, opts);
        karvo::hostdb::generateDemo(db, 7, karvo::hostdb::demoScenarioLines());
    }

    void buttons_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("portuguese") << 1
                                    << QStringList{"B_Visualiza=&Visualiza", "B_Imprime=&Imprime", "B_Sair=&Sair"};
        QTest::newRow("spanish") << 2 << QStringList{"B_Visualiza=&Ver", "B_Imprime=&Imprime", "B_Sair=&Salir"};
        QTest::newRow("english") << 3 << QStringList{"B_Visualiza=&View", "B_Imprime=&Print", "B_Sair=E&xit"};
    }
    void buttons()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(KARVO_HOST_PATH),
                   {QStringLiteral("gui"), QStringLiteral("--db"), db, QStringLiteral("--language"),
                    QString::number(language), QStringLiteral("--open"),
                    QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF"), QStringLiteral("--print-controls")});
        QVERIFY(host.waitForFinished(60000));
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        QVERIFY2(host.exitCode() == 0, qPrintable(QString::fromUtf8(host.readAllStandardError())));
        for (const QString &line : expected)
            QVERIFY2(out.contains(QStringLiteral("TF_Rel_Detalhamento_Saida_UF.") + line), qPrintable(out));
    }
};

QTEST_MAIN(TestGuiLanguage)
#include "tst_gui_language.moc"
