// karvo-host render: runs one report window without a display and writes its
// report to PDF (and, when asked, its rows as CSV files or a workbook) through
// the library's RenderReportTo.

#include "commands.h"
#include "hostsession_loader.h"

#include "karvo_reports.h"
#include "platform/app/exception.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace karvo::hostapp {

namespace {

using RenderReportToFn = int (*)(const char *, const char *const *, int, const char *const *, int, KarvoProgressFn,
                                 void *);

const char *const kUsage =
    "render EXPORT_NAME --db PATH --pdf FILE [--set NAME=VALUE ...] [--rows FILE.csv] [--rows-dir DIR] [--xlsx FILE.xlsx] "
    "[--terms] [--pdfa] [--company N] [--language N] [--lib PATH] [--offscreen]";

int fail(const QString &message)
{
    std::fprintf(stderr, "karvo-host: %s\n", message.toLocal8Bit().constData());
    return KARVO_RENDER_FAILED;
}

// Without a display (or when asked) Qt draws offscreen; decided before the
// QApplication exists.
void chooseOffscreen(int argc, char **argv)
{
    bool asked = false;
    for (int i = 2; i < argc; ++i)
        asked = asked || !std::strcmp(argv[i], "--offscreen");
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (asked || noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

struct Progress {
    bool shown = false;
};

void reportProgress(int pages, void *context)
{
    static_cast<Progress *>(context)->shown = true;
    std::fprintf(stderr, "\rpage %d", pages);
    std::fflush(stderr);
}

} // namespace

int cmdRender(int argc, char **argv)
{
    chooseOffscreen(argc, argv);
    QApplication app(argc, argv);

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kUsage));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The host database file."), QStringLiteral("PATH"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("The PDF file to write."), QStringLiteral("FILE"));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("Fill a control of the window (repeatable). Memo lines are separated "
                                                "by \\n, e.g. MemoEmpresa=1\\n2; dates dd/mm/yyyy or yyyy-mm-dd; "
                                                "check boxes and radio buttons 1 or 0."),
                                 QStringLiteral("NAME=VALUE"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Also write the printed rows as CSV."),
                                  QStringLiteral("FILE.csv"));
    const QCommandLineOption rowsDir(QStringLiteral("rows-dir"),
                                     QStringLiteral("Also write every query open once the report is produced as "
                                                    "DIR/<query name>.csv."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"),
                                  QStringLiteral("Also write a workbook with one worksheet per query the report "
                                                 "printed (named after the query), in typed cells."),
                                  QStringLiteral("FILE.xlsx"));
    const QCommandLineOption terms(QStringLiteral("terms"),
                                   QStringLiteral("Put the book's opening and closing terms around its sheets."));
    const QCommandLineOption pdfa(QStringLiteral("pdfa"), QStringLiteral("Write the PDF as PDF/A-1b."));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("The current company (default 1)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese (default), 2 Spanish, 3 English."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption lib(QStringLiteral("lib"),
                                 QStringLiteral("The report library (default: libkarvo_reports.so beside karvo-host)."),
                                 QStringLiteral("PATH"));
    const QCommandLineOption offscreen(QStringLiteral("offscreen"), QStringLiteral("Never use a display."));
    p.addOptions({db, pdf, set, rows, rowsDir, xlsx, terms, pdfa, company, language, lib, offscreen});
    p.addPositionalArgument(QStringLiteral("EXPORT_NAME"), QStringLiteral("e.g. Ex_F_Rel_Detalhamento_Entrada_UF"));

    QStringList args{QString::fromLocal8Bit(argv[0])};
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!p.parse(args))
        return fail(p.errorText());
    if (p.isSet(help)) {
        QTextStream(stdout) << p.helpText().replace(QStringLiteral("[options]"), QStringLiteral("render [options]"));
        return 0;
    }
    if (p.positionalArguments().size() != 1)
        return fail(QStringLiteral("usage: ") + QString::fromLatin1(kUsage));
    if (!p.isSet(db))
        return fail(QStringLiteral("--db PATH is required"));
    if (!p.isSet(pdf))
        return fail(QStringLiteral("--pdf FILE is required"));

    LoaderOptions options;
    options.databasePath = p.value(db);
    options.libraryPath = p.value(lib);
    bool ok = false;
    options.company = p.value(company).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("--company takes a company code"));
    options.language = p.value(language).toInt(&ok);
    if (!ok || options.language < 1 || options.language > 3)
        return fail(QStringLiteral("--language takes 1, 2 or 3"));

    // The texts handed to the library, kept alive for the call.
    const QByteArray exportName = p.positionalArguments().first().toUtf8();
    QList<QByteArray> settings;
    for (const QString &s : p.values(set))
        settings << s.toUtf8();
    QList<const char *> settingPointers;
    for (const QByteArray &s : settings)
        settingPointers << s.constData();
    const QByteArray pdfPath = p.value(pdf).toUtf8();
    QList<QByteArray> outputs{"pdf=" + pdfPath};
    if (p.isSet(rows))
        outputs << "rows=" + p.value(rows).toUtf8();
    if (p.isSet(rowsDir))
        outputs << "rows-dir=" + p.value(rowsDir).toUtf8();
    if (p.isSet(xlsx))
        outputs << "xlsx=" + p.value(xlsx).toUtf8();
    if (p.isSet(terms))
        outputs << "terms=1";
    if (p.isSet(pdfa))
        outputs << "pdfa=1";
    QList<const char *> outputPointers;
    for (const QByteArray &o : outputs)
        outputPointers << o.constData();

    try {
        LoadedLibrary library(options);
        auto render = library.function<RenderReportToFn>("RenderReportTo");
        Progress progress;
        const int status = render(exportName.constData(), settingPointers.constData(), int(settingPointers.size()),
                                  outputPointers.constData(), int(outputPointers.size()), &reportProgress, &progress);
        if (progress.shown)
            std::fputs("\n", stderr);
        library.libExit();
        if (status == KARVO_RENDER_WRITTEN)
            std::fprintf(stdout, "written %s\n", pdfPath.constData());
        return status;
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

} // namespace karvo::hostapp
