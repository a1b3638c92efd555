// The library's exported functions. They catch nothing: a failure inside one
// of them reaches the host as a C++ exception (karvo::Exception). RenderReport,
// the batch mode, is the one exception: it returns a status instead.

#include "karvo_reports.h"

#include "host/batch.h"
#include "host/library.h"
#include "host/sessionhandover.h"
#include "platform/app/application.h"
#include "platform/forms/form.h"

#include <QCoreApplication>

#include <cstdio>

// The shared objects are created by the first export the host calls (DBSync
// in the host's order), not by the loader: at load time the library's own
// static data may not be initialised yet, and the host's QApplication may not
// exist. No database work happens either way.

namespace {

// Unloading: nothing of the library's code may stay reachable from the host's
// Qt objects. The application object frees what it still owns (modeless report
// windows), and the form runtime's application-wide event filter goes.
__attribute__((destructor)) void libraryUnloading()
{
    if (!QCoreApplication::instance())
        return;   // the host has already torn Qt down: nothing can be freed safely
    karvo::shutDown();
    karvo::Application::destroyInstance();
    karvo::Form::releaseRuntime();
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

KARVO_API int RenderReport(const char *export_name, const char *const *settings, int setting_count,
                           const char *pdf_path, const char *rows_path, KarvoProgressFn progress, void *context)
{
    // A C status interface: nothing may leave it as an exception.
    try {
        if (!export_name || !*export_name || !pdf_path || !*pdf_path || setting_count < 0 ||
            (setting_count > 0 && !settings)) {
            std::fputs("Error: RenderReport needs an export name, a PDF path and a valid settings array.\n", stderr);
            return KARVO_RENDER_FAILED;
        }
        karvo::BatchRequest request;
        request.exportName = QString::fromUtf8(export_name);
        for (int i = 0; i < setting_count; ++i) {
            if (!settings[i]) {
                std::fputs("Error: RenderReport: a setting is NULL.\n", stderr);
                return KARVO_RENDER_FAILED;
            }
            request.settings << QString::fromUtf8(settings[i]);
        }
        request.pdfPath = QString::fromUtf8(pdf_path);
        if (rows_path)
            request.rowsPath = QString::fromUtf8(rows_path);
        if (progress)
            request.progress = [progress, context](int pages) { progress(pages, context); };
        return static_cast<int>(karvo::renderReport(request));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
    } catch (...) {
        std::fputs("Error: RenderReport failed.\n", stderr);
    }
    std::fflush(stderr);
    return KARVO_RENDER_FAILED;
}

KARVO_API void LibExit(void)
{
    karvo::shutDown();
}

} // extern "C"
