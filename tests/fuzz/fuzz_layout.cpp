// The report layout reader: any XML as a layout, and a layout that loads
// produced with a few rows on its pipelines.

#include "platform/app/exception.h"
#include "platform/report/pipeline.h"
#include "platform/report/report.h"

#include <QApplication>

#include <cstdint>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_layout";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    karvo::report::MemoryPipeline rows({QStringLiteral("NAME"), QStringLiteral("VALOR")},
                                       {{QStringLiteral("a"), 1.5}, {QStringLiteral("b"), -2}});
    try {
        auto report = karvo::report::Report::fromXml(
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), QStringLiteral("fuzz"));
        for (const QString &name : {QStringLiteral("rows"), report->pipelineName()})
            if (!name.isEmpty())
                report->setPipeline(name, &rows);
        report->generate();
    } catch (const karvo::Exception &) {
        // a layout refused with its reason
    }
    return 0;
}
