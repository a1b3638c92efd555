// The library's exported functions. They catch nothing: a failure inside one
// of them reaches the host as a C++ exception (karvo::Exception).

#include "karvo_reports.h"

#include "host/library.h"
#include "host/sessionhandover.h"

#include <QApplication>

namespace {

// Start-up at load: the shared objects need the host's QApplication. A host
// that loads the library before creating it gets them at its first call.
__attribute__((constructor)) void libraryLoaded()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        karvo::startUp();
}

} // namespace

extern "C" {

KARVO_API void DBSync(int32_t, intptr_t host_database, int32_t)
{
    karvo::startUp();
    karvo::DBSync(static_cast<quintptr>(host_database));
}

KARVO_API void Ex_F_Rel_Apuracao_ICMS(int32_t, uint8_t modal)
{
    karvo::launchReportWindow(QStringLiteral("Ex_F_Rel_Apuracao_ICMS"), modal != 0);
}

KARVO_API void Ex_F_Rel_Apuracao_ICMS_Saida(int32_t, uint8_t modal)
{
    karvo::launchReportWindow(QStringLiteral("Ex_F_Rel_Apuracao_ICMS_Saida"), modal != 0);
}

KARVO_API void Ex_F_Rel_Detalhamento_Entrada_UF(int32_t, uint8_t modal)
{
    karvo::launchReportWindow(QStringLiteral("Ex_F_Rel_Detalhamento_Entrada_UF"), modal != 0);
}

KARVO_API void Ex_F_Rel_Detalhamento_Saida_UF(int32_t, uint8_t modal)
{
    karvo::launchReportWindow(QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF"), modal != 0);
}

KARVO_API void Ex_F_AliquotaCFOPEntradaSaida(int32_t, uint8_t modal)
{
    karvo::launchReportWindow(QStringLiteral("Ex_F_AliquotaCFOPEntradaSaida"), modal != 0);
}

KARVO_API void LibExit(void)
{
    karvo::shutDown();
}

} // extern "C"
