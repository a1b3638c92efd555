// karvo-host as the ERP: the language it hands over decides the captions of
// the report windows' buttons and of its own menu; the same language, from
// --language or else the locale, decides its help and messages on the terminal.

#include "hostdb/hostdb.h"
#include "common/testpaths.h"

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

    // The command line's language: --language, else LC_ALL, LC_MESSAGES, LANG
    // (the first one set), else Portuguese; Qt's texts of the help go with it.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("locale");     // NAME=VALUE set in the environment
        QTest::addColumn<QStringList>("expected");   // lines of stdout and stderr
        const QStringList renderHelp{"render", "--help"};
        QTest::newRow("no locale: Portuguese")
            << QStringList{"--help"} << QStringList{}
            << QStringList{"uso: karvo-host COMANDO [ARGUMENTOS]", "comandos:"};
        QTest::newRow("C locale: Portuguese, Qt's texts too")
            << renderHelp << QStringList{"LANG=C.UTF-8"}
            << QStringList{"Opções:", "  --pdf <FILE>        O arquivo PDF a gravar."};
        QTest::newRow("LANG Spanish")
            << renderHelp << QStringList{"LANG=es_ES.UTF-8"}
            << QStringList{"Opciones:", "  --pdf <FILE>        El archivo PDF a grabar."};
        QTest::newRow("LC_MESSAGES before LANG")
            << renderHelp << QStringList{"LANG=pt_BR.UTF-8", "LC_MESSAGES=en_US.UTF-8"}
            << QStringList{"Options:", "  --pdf <FILE>        The PDF file to write."};
        QTest::newRow("LC_ALL before LC_MESSAGES")
            << QStringList{"sql", "--help"} << QStringList{"LC_MESSAGES=en_US.UTF-8", "LC_ALL=es_AR.UTF-8"}
            << QStringList{"  --csv                 Imprime el resultado como CSV."};
        QTest::newRow("--language before the locale")
            << QStringList{"render", "--language", "3", "--help"} << QStringList{"LANG=es_ES.UTF-8"}
            << QStringList{"  --pdf <FILE>        The PDF file to write."};
        QTest::newRow("a message on stderr")
            << QStringList{"render", "Ex_F_Rel_Apuracao_ICMS", "--db", "x.sqlite"} << QStringList{"LANG=es_MX.UTF-8"}
            << QStringList{"karvo-host: --pdf FILE es obligatorio"};
        QTest::newRow("unknown command")
            << QStringList{"nada", "--language=3"} << QStringList{}
            << QStringList{"karvo-host: unknown command 'nada'", "usage: karvo-host COMMAND [ARGS]"};
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, locale);
        QFETCH(QStringList, expected);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KARVO_CONFIG"), QStringLiteral("/nonexistent/karvo-reports.conf"));
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        for (const QString &setting : std::as_const(locale))
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        host.setProcessEnvironment(env);
        host.start(testpaths::besideProgram(KARVO_HOST_PATH), args);
        QVERIFY(host.waitForFinished(60000));
        QStringList lines = (QString::fromUtf8(host.readAllStandardOutput())
                             + QString::fromUtf8(host.readAllStandardError()))
                                .split(u'\n');
        // Qt's help aligns its columns by the longest option: only the words are compared.
        for (QString &line : lines)
            line = line.simplified();
        for (const QString &line : expected)
            QVERIFY2(lines.contains(line.simplified()), qPrintable(lines.join(u'\n')));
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
        host.start(testpaths::besideProgram(KARVO_HOST_PATH),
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
