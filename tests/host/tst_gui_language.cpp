// karvo-host as the ERP: the language it hands over decides the captions of
// the report windows' buttons and of its own menu.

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
        const QString out = printControls(language, {QStringLiteral("--open"),
                                                     QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF")});
        for (const QString &line : expected)
            QVERIFY2(out.contains(QStringLiteral("TF_Rel_Detalhamento_Saida_UF.") + line), qPrintable(out));
    }

    void menu_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("portuguese") << 1
                                    << QStringList{"Ex_F_Rel_Apuracao_ICMS=Apuração ICMS/IPI - Entradas",
                                                   "Ex_F_Rel_Detalhamento_Saida_UF=Saídas por U.F.",
                                                   "Dialogos=Diálogos..."};
        QTest::newRow("spanish") << 2
                                 << QStringList{"Ex_F_Rel_Apuracao_ICMS=Apuración ICMS/IPI - Entradas",
                                                "Ex_F_Rel_Detalhamento_Saida_UF=Salidas por estado (U.F.)",
                                                "Dialogos=Diálogos..."};
        QTest::newRow("english") << 3
                                 << QStringList{"Ex_F_Rel_Apuracao_ICMS=ICMS/IPI assessment - Entries",
                                                "Ex_F_Rel_Detalhamento_Saida_UF=Exits by state (UF)",
                                                "Dialogos=Dialogs..."};
    }
    void menu()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        const QString out = printControls(language, {});
        for (const QString &line : expected)
            QVERIFY2(out.contains(QStringLiteral("karvo_host_menu.") + line), qPrintable(out));
    }

private:
    // The captions karvo-host gui prints for the window it opens.
    QString printControls(int language, const QStringList &arguments)
    {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(KARVO_HOST_PATH),
                   QStringList{QStringLiteral("gui"), QStringLiteral("--db"), db, QStringLiteral("--language"),
                               QString::number(language), QStringLiteral("--print-controls")}
                       + arguments);
        if (!host.waitForFinished(60000))
            return QStringLiteral("(karvo-host did not finish)");
        if (host.exitCode() != 0)
            return QStringLiteral("(karvo-host failed) ") + QString::fromUtf8(host.readAllStandardError());
        return QString::fromUtf8(host.readAllStandardOutput());
    }
};

QTEST_MAIN(TestGuiLanguage)
#include "tst_gui_language.moc"
