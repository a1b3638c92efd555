// The built library as the host sees it: loaded with dlopen, every export found
// by name, the session handed over and one export driven through the launcher.

#include "hostdb/hostdb.h"
#include "common/testpaths.h"
#include "karvo_reports.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/hostsession.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

namespace {

using DBSyncFn = void (*)(int32_t, intptr_t, int32_t);
using WindowFn = void (*)(int32_t, uint8_t);
using LibExitFn = void (*)();

const char *const kWindowExports[] = {
    "Ex_F_Rel_Apuracao_ICMS",           "Ex_F_Rel_Apuracao_ICMS_Saida",  "Ex_F_Rel_Detalhamento_Entrada_UF",
    "Ex_F_Rel_Detalhamento_Saida_UF", "Ex_F_AliquotaCFOPEntradaSaida",
};

} // namespace

class TestExports : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<karvo::HostSession> session;
    void *library = nullptr;

    static QList<QWidget *> visibleWindows()
    {
        QList<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << w;
        return shown;
    }

    QVariant value(const QString &sql)
    {
        QSqlQuery q = karvo::sql::OracleEngine::execute(session->database(), sql);
        return q.next() ? q.value(0) : QVariant();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        const QString path = dir.filePath(QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        karvo::hostdb::createDatabase(path, opts);
        session = karvo::HostSession::open(path);
        karvo::sql::OracleEngine::execute(session->database(),
                                          QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(4); END;"));
        const char *rows[][3] = {{"*BDE*LANGUAGE", "3", "1"}, {"*BDE*DEFAULT COMPANY", "2", "2"},
                                 {"X*BDE*Y", "stays", "3"}};
        for (const auto &r : rows)
            karvo::sql::OracleEngine::execute(
                session->database(),
                QStringLiteral("INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES (:n, :v, :o)"),
                {{QStringLiteral("N"), QString::fromLatin1(r[0])},
                 {QStringLiteral("V"), QString::fromLatin1(r[1])},
                 {QStringLiteral("O"), QString::fromLatin1(r[2]).toInt()}});

        library = dlopen(QFile::encodeName(testpaths::besideProgram(KARVO_LIBRARY_PATH)).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
    }

    void cleanupTestCase()
    {
        if (library)
            dlclose(library);
        session.reset();
    }

    void everyExportByName()
    {
        for (const char *name : {"DBSync", "LibExit"})
            QVERIFY2(dlsym(library, name), name);
        for (const char *name : kWindowExports)
            QVERIFY2(dlsym(library, name), name);
        // Nothing of the library's insides is exported.
        QVERIFY(!dlsym(library, "_ZN5karvo7startUpEv"));
    }

    void invalidHandleIsRefused()
    {
        auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
        try {
            dbSync(0, intptr_t(0x1234), 0);
            QFAIL("a made-up handle was accepted");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Invalid database handle")), e.what());
        }
        // The hand-over rows are still there for the real call.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM karvo.karvo_session")).toInt(), 3);
    }

    void handOverRunsInTheHostsSession()
    {
        auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
        dbSync(0, intptr_t(session->handle()), 0);
        // The library read and deleted the rows in the host's own session.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM karvo.karvo_session")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT name FROM karvo.karvo_session")).toString(), QStringLiteral("X*BDE*Y"));
        // The host's current company is untouched: no login of the library's own.
        QCOMPARE(value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL")).toInt(), 4);
    }

    void windowExportThroughTheLauncher_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("window");   // the class of the window it opens; empty: none in this build
        QTest::newRow("Ex_F_Rel_Apuracao_ICMS") << "Ex_F_Rel_Apuracao_ICMS" << "TF_Rel_Apuracao_Icms";
        QTest::newRow("Ex_F_Rel_Apuracao_ICMS_Saida") << "Ex_F_Rel_Apuracao_ICMS_Saida" << "TF_Rel_Apuracao_Icms_Saida";
        QTest::newRow("Ex_F_Rel_Detalhamento_Entrada_UF")
            << "Ex_F_Rel_Detalhamento_Entrada_UF" << "TF_Rel_Detalhamento_Entrada_UF";
        QTest::newRow("Ex_F_Rel_Detalhamento_Saida_UF")
            << "Ex_F_Rel_Detalhamento_Saida_UF" << "TF_Rel_Detalhamento_Saida_UF";
        QTest::newRow("Ex_F_AliquotaCFOPEntradaSaida") << "Ex_F_AliquotaCFOPEntradaSaida" << "TF_AliquotaCFOPEntradaSaida";
    }

    void windowExportThroughTheLauncher()
    {
        // Each export opens its own window, modeless; an export whose window
        // is not in this build fails with a message naming it and shows nothing.
        QFETCH(QString, exportName);
        QFETCH(QString, window);
        auto fn = reinterpret_cast<WindowFn>(dlsym(library, exportName.toLatin1().constData()));
        QVERIFY(fn);
        const QList<QWidget *> before = visibleWindows();
        QString error;
        try {
            fn(0, 0);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QList<QWidget *> opened = visibleWindows();
        for (QWidget *w : before)
            opened.removeAll(w);

        if (window.isEmpty()) {
            QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(exportName)), qPrintable(error));
            QCOMPARE(opened.size(), 0);
            return;
        }
        QCOMPARE(error, QString());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QString::fromLatin1(opened.first()->metaObject()->className()), window);
        opened.first()->close();   // a modeless report window only hides
        QVERIFY(!opened.first()->isVisible());
    }

    void libExit()
    {
        auto libExit = reinterpret_cast<LibExitFn>(dlsym(library, "LibExit"));
        libExit();
        // The host's session survives the library.
        QCOMPARE(value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL")).toInt(), 4);
    }

    void unloadingLeavesTheHostsSessionUsable()
    {
        // The library's engine is the last to touch the session before the
        // host unloads it; the host then goes on with its session and closes
        // it. Nothing of the unloaded code may be called back.
        auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(library, "DBSync"));
        dbSync(0, intptr_t(session->handle()), 0);
        QCOMPARE(dlclose(library), 0);
        library = nullptr;
        QCOMPARE(value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA FROM DUAL")).toInt(), 4);
        session.reset();
    }
};

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
