/*
 * Keeps two process-wide tables: the shared objects that the report windows rely on, and the
 * creators that turn an export name into a window. startUp fills the first table's instances under
 * the application object and shutDown frees them, after which the pair can run again. A launch
 * looks the name up, makes sure the shared objects exist, builds the window and hands it to
 * ShowReportWindow, which either leaves it open or runs it modally and frees it.
 */
#include "host/library.h"
#include "host/reportwindows.h"

#include "data/datamodule_library.h"
#include "errors/erro.h"
#include "lookup/pesquisaglobal/pesquisaglobal.h"
#include "lookup/pesquisaglobal2/pesquisaglobal2.h"
#include "lookup/pesquisaglobal5/pesquisaglobal5.h"
#include "data/dbroutines.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"
#include "platform/forms/form.h"

#include <QHash>
#include <QPointer>

namespace karvo {

namespace {

// 0.125 day: the largest difference between the server's clock and the local
// one that still lets a modal report window open.
constexpr qint64 kClockToleranceMs = 3LL * 60 * 60 * 1000;

// One row of the shared object table. The QPointer becomes null by itself when the object is
// deleted elsewhere, for example by its owner, so a stale instance is never deleted twice.
struct SharedObject {
    const char *name;
    std::function<QObject *(QObject *owner)> create;
    // Resets the global variable that names the object, which the QPointer below does not do.
    std::function<void()> clearReference;
    QPointer<QObject> instance;
};

// Creation and freeing order of the shared objects: the search dialogs (the
// two older ones first), the message window, the data module.
std::vector<SharedObject> &sharedObjects()
{
    static std::vector<SharedObject> objects = [] {
        std::vector<SharedObject> list;
        list.push_back({"F_PesquisaGlobal",
                        [](QObject *owner) -> QObject * {
                            F_PesquisaGlobal = createPesquisaGlobal(owner);
                            return F_PesquisaGlobal;
                        },
                        [] { F_PesquisaGlobal = nullptr; },
                        {}});
        list.push_back({"F_PesquisaGlobal2",
                        [](QObject *owner) -> QObject * {
                            F_PesquisaGlobal2 = createPesquisaGlobal2(owner);
                            return F_PesquisaGlobal2;
                        },
                        [] { F_PesquisaGlobal2 = nullptr; },
                        {}});
        list.push_back({"F_PesquisaGlobal5",
                        [](QObject *owner) -> QObject * {
                            F_PesquisaGlobal5 = createPesquisaGlobal5(owner);
                            return F_PesquisaGlobal5;
                        },
                        [] { F_PesquisaGlobal5 = nullptr; },
                        {}});
        list.push_back({"F_Erro",
                        [](QObject *owner) -> QObject * { return createErro(owner); },
                        [] { F_Erro = nullptr; },
                        {}});
        list.push_back({"DataModule_Library",
                        [](QObject *owner) -> QObject * {
                            DataModule_Library = new TDataModule_Library(owner);
                            return DataModule_Library;
                        },
                        [] { DataModule_Library = nullptr; },
                        {}});
        return list;
    }();
    return objects;
}

bool g_started = false;
std::function<QDateTime()> g_localClock;

// An entry may hold an empty creator: the name is then known but its window is unavailable.
struct ReportEntry {
    QString exportName;
    ReportWindowCreator creator;
};

// The five exports in menu order, each with the creator of its window
// (reportwindows.cpp); a creator replaced by registerReportWindow stays
// replaced until restoreReportWindows().
std::vector<ReportEntry> &reportEntries()
{
    // Copies the built-in table on first use, so replacing a creator here leaves the built-in one
    // available for restoring.
    static std::vector<ReportEntry> entries = [] {
        std::vector<ReportEntry> list;
        for (const BuiltInReportWindow &w : builtInReportWindows())
            list.push_back({w.exportName, w.creator});
        return list;
    }();
    return entries;
}

// The match is exact, including case, and an unknown name gives null. The pointer stays valid
// because the table never grows once built.
ReportEntry *findReport(const QString &exportName)
{
    for (ReportEntry &e : reportEntries()) {
        if (e.exportName == exportName)
            return &e;
    }
    return nullptr;
}

} // namespace

QStringList sharedObjectNames()
{
    QStringList names;
    for (const SharedObject &o : sharedObjects())
        names << QString::fromLatin1(o.name);
    return names;
}

void startUp()
{
    if (g_started)
        return;
    // Set before the objects are created, so a nested startUp call from one of their constructors
    // returns at once instead of creating a second set.
    g_started = true;
    Application *owner = app();
    for (SharedObject &o : sharedObjects()) {
        o.instance = o.create(owner);
        o.instance->setObjectName(QString::fromLatin1(o.name));   // the component name
    }
    // Assigned last, so it overrides any short date format set while the objects were being
    // created.
    formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

bool isStartedUp() { return g_started; }

// Gives null for an unknown name, before startUp has reached the object, and after it has been
// freed.
QObject *sharedObject(const QString &name)
{
    for (const SharedObject &o : sharedObjects()) {
        if (name == QLatin1String(o.name))
            return o.instance.data();
    }
    return nullptr;
}

// Harmless when repeated: LibExit and the unloading of the library may both call it, and the
// second call returns at the flag.
void shutDown()
{
    if (!g_started)
        return;
    for (SharedObject &o : sharedObjects()) {
        // The global is cleared before the delete, so code that runs during destruction finds null
        // rather than a half-destroyed object.
        o.clearReference();
        delete o.instance.data();
        o.instance = nullptr;
    }
    g_started = false;
}

// Only replaces the creator of an existing entry; an unknown name is ignored, not added. An empty
// creator makes createReportWindow throw for that export.
void registerReportWindow(const QString &exportName, ReportWindowCreator creator)
{
    if (ReportEntry *e = findReport(exportName))
        e->creator = std::move(creator);
}

void restoreReportWindows()
{
    for (const BuiltInReportWindow &w : builtInReportWindows()) {
        if (ReportEntry *e = findReport(w.exportName))
            e->creator = w.creator;
    }
}

QStringList reportExportNames()
{
    QStringList names;
    for (const ReportEntry &e : reportEntries())
        names << e.exportName;
    return names;
}

bool isReportWindowAvailable(const QString &exportName)
{
    const ReportEntry *e = findReport(exportName);
    return e && e->creator;
}

Form *createReportWindow(const QString &exportName, QObject *owner)
{
    const ReportEntry *e = findReport(exportName);
    if (!e)
        throw Exception(sessionText("Exportação de relatório desconhecida \"%1\".",
                                    "Exportación de informe desconocida \"%1\".",
                                    "Unknown report export \"%1\".")
                            .arg(exportName));
    if (!e->creator)
        throw Exception(sessionText("A janela do relatório \"%1\" não faz parte desta instalação.",
                                    "La ventana del informe \"%1\" no forma parte de esta instalación.",
                                    "The report window of \"%1\" is not part of this build.")
                            .arg(exportName));
    // Reached only after both checks, so a refused name creates no shared objects. It does nothing
    // if they already exist.
    startUp();
    return e->creator(owner);
}

void launchReportWindow(const QString &exportName, bool modal)
{
    Form *window = createReportWindow(exportName, app());
    ShowReportWindow(window, modal);
}

// Passing an empty function brings back the system clock.
void setLocalClock(std::function<QDateTime()> clock) { g_localClock = std::move(clock); }

// A modal call consumes the window: the caller must not use the pointer afterwards. A modeless
// window stays alive with its owner.
void ShowReportWindow(Form *window, bool modal)
{
    // Both clocks are read whatever the mode.
    const QDateTime server = ServerDateTime();
    const QDateTime local = g_localClock ? g_localClock() : QDateTime::currentDateTime();

    if (!modal) {
        // Closing a modeless window only hides it.
        window->setCloseAction(caHide);
        window->show();
        return;
    }

    // Positive when the server is ahead. With local 10:00 and server 13:00 the result is
    // 10,800,000 ms, exactly the tolerance, so the window opens; one millisecond more, or a server
    // time of 06:59, brings the warning instead.
    const qint64 serverAhead = local.msecsTo(server);
    if (serverAhead > kClockToleranceMs || serverAhead < -kClockToleranceMs) {
        messageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                   MsgType::Warning, ButtonsOK);
    } else {
        window->showModal();
    }
    // Runs after both branches, so a window refused because of the clocks is freed without ever
    // being shown.
    window->free();
}

} // namespace karvo
