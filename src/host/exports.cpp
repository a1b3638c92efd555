// The library's exported functions. They catch nothing: a failure inside one
// of them reaches the host as a C++ exception (karvo::Exception). RenderReport,
// the batch mode, is the one exception: it returns a status instead.

#include "karvo_reports.h"

#include "host/batch.h"
#include "host/library.h"
#include "host/sessionhandover.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/forms/form.h"
#include "platform/report/page.h"

#include <QCoreApplication>
#include <QSet>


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
    // The host's connection outlives the library: take the library's SQL
    // functions off it, or closing it would call into unloaded code.
    try {
        karvo::sql::OracleEngine::releaseConnections();
    } catch (...) {
    }
    if (!QCoreApplication::instance())
        return;   // the host has already torn Qt down: nothing can be freed safely
    karvo::shutDown();
    karvo::Application::destroyInstance();
    karvo::Form::releaseRuntime();
    karvo::report::releaseFontMetrics();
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

namespace {

using karvo::writeBatchError;

// Fills the export name and the settings of a batch request from C texts;
// false (with the error written) when they are not valid.
bool readRequest(karvo::BatchRequest &request, const char *export_name, const char *const *settings, int setting_count)
{
    if (!export_name || !*export_name || setting_count < 0 || (setting_count > 0 && !settings)) {
        writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault,
                                         QStringLiteral("RenderReport needs an export name and a valid settings array.")));
        return false;
    }
    request.exportName = QString::fromUtf8(export_name);
    for (int i = 0; i < setting_count; ++i) {
        if (!settings[i]) {
            writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("RenderReport: a setting is NULL.")));
            return false;
        }
        request.settings << QString::fromUtf8(settings[i]);
    }
    return true;
}

// The switches of a batch request ("terms=1", "pdfa=1"): set once each, the
// value 1/0 or true/false.
bool readSwitch(karvo::BatchRequest &request, const QString &kind, const QString &value, QSet<QString> &seen)
{
    bool *target = kind == QLatin1String("terms") ? &request.terms : kind == QLatin1String("pdfa") ? &request.pdfa : nullptr;
    const QString v = value.trimmed().toLower();
    if (!target || seen.contains(kind) || (v != u"1" && v != u"0" && v != u"true" && v != u"false"))
        return false;
    seen.insert(kind);
    *target = v == u"1" || v == u"true";
    return true;
}

// Sets one "KIND=PATH" output (or "KIND=1" switch) of a batch request; false
// (with the error written) for an unknown kind, a kind given twice or an empty
// path.
bool readOutput(karvo::BatchRequest &request, const char *output, QSet<QString> &switches)
{
    const QString text = output ? QString::fromUtf8(output) : QString();
    const qsizetype eq = text.indexOf(u'=');
    const QString kind = eq < 0 ? text : text.left(eq);
    const QString path = eq < 0 ? QString() : text.mid(eq + 1);
    if (eq >= 0 && readSwitch(request, kind, path, switches))
        return true;
    QString *target = nullptr;
    if (kind == QLatin1String("pdf"))
        target = &request.pdfPath;
    else if (kind == QLatin1String("rows"))
        target = &request.rowsPath;
    else if (kind == QLatin1String("rows-dir"))
        target = &request.rowsDir;
    else if (kind == QLatin1String("xlsx"))
        target = &request.xlsxPath;
    else if (kind == QLatin1String("sign"))
        target = &request.sign.source;
    else if (kind == QLatin1String("sign-module"))
        target = &request.sign.module;
    else if (kind == QLatin1String("sign-pin-file"))
        target = &request.sign.pinFile;
    if (target && path.isEmpty() && target->isEmpty()) {
        // A caller's empty path (e.g. `--pdf ""`) is the user's slip, not a fault of the program.
        writeBatchError(karvo::Exception(karvo::sessionText("Nenhum caminho de arquivo foi informado para a saída \"%1\".",
                                                            "No se informó ninguna ruta de archivo para la salida \"%1\".",
                                                            "No file path was given for the output \"%1\".")
                                             .arg(kind)));
        return false;
    }
    if (!target || path.isEmpty() || !target->isEmpty()) {
        writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault,
                                         QStringLiteral("RenderReportTo: invalid output \"%1\".").arg(text)));
        return false;
    }
    *target = path;
    return true;
}

int render(karvo::BatchRequest &request, KarvoProgressFn progress, void *context)
{
    if (progress)
        request.progress = [progress, context](int pages) { progress(pages, context); };
    return static_cast<int>(karvo::renderReport(request));
}

} // namespace

KARVO_API int RenderReport(const char *export_name, const char *const *settings, int setting_count,
                           const char *pdf_path, const char *rows_path, KarvoProgressFn progress, void *context)
{
    // A C status interface: nothing may leave it as an exception.
    try {
        karvo::BatchRequest request;
        if (!readRequest(request, export_name, settings, setting_count))
            return KARVO_RENDER_FAILED;
        if (pdf_path)
            request.pdfPath = QString::fromUtf8(pdf_path);
        if (rows_path)
            request.rowsPath = QString::fromUtf8(rows_path);
        return render(request, progress, context);
    } catch (const std::exception &error) {
        writeBatchError(error);
    } catch (...) {
        writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("RenderReport failed.")));
    }
    return KARVO_RENDER_FAILED;
}

KARVO_API int RenderReportTo(const char *export_name, const char *const *settings, int setting_count,
                             const char *const *outputs, int output_count, KarvoProgressFn progress, void *context)
{
    try {
        karvo::BatchRequest request;
        if (!readRequest(request, export_name, settings, setting_count))
            return KARVO_RENDER_FAILED;
        if (output_count < 0 || (output_count > 0 && !outputs)) {
            writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault,
                                             QStringLiteral("RenderReportTo needs a valid outputs array.")));
            return KARVO_RENDER_FAILED;
        }
        QSet<QString> switches;
        for (int i = 0; i < output_count; ++i) {
            if (!readOutput(request, outputs[i], switches))
                return KARVO_RENDER_FAILED;
        }
        return render(request, progress, context);
    } catch (const std::exception &error) {
        writeBatchError(error);
    } catch (...) {
        writeBatchError(karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("RenderReportTo failed.")));
    }
    return KARVO_RENDER_FAILED;
}

KARVO_API void LibExit(void)
{
    karvo::shutDown();
}

} // extern "C"
