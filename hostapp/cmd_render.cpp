// karvo-host render: runs one report window without a display and writes its
// report to PDF (and, when asked, its rows as CSV files or a workbook) through
// the library's RenderReportTo.

#include "commands.h"
#include "companycode.h"
#include "describewindow.h"
#include "hostsession_loader.h"
#include "hosttexts.h"
#include "namedoptions.h"
#include "signoptions.h"

#include "karvo_reports.h"
#include "platform/app/exception.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace karvo::hostapp {

namespace {

using RenderReportToFn = int (*)(const char *, const char *const *, int, const char *const *, int, KarvoProgressFn,
                                 void *);

const char *const kUsage =
    "render EXPORT_NAME --db PATH --pdf FILE [--set NAME=VALUE ...] [--rows FILE.csv] [--rows-dir DIR] [--xlsx FILE.xlsx] "
    "[--terms] [--pdfa] [--sign SOURCE [--sign-module PATH] [--sign-pin-file FILE]] [--company N] [--language N] [--lib PATH] [--offscreen] "
    "[--companies N,N...|all] [--from D] [--to D] [--first-sheet N] [--book N] [--layout WORD] [--tax icms|ipi] "
    "[--divergences] [--categories LIST] [--nature N] [--cfops LIST] [--state UF] | EXPORT_NAME --db PATH --describe";

// Callers return its result directly, so every refusal in this command leaves the process with
// KARVO_RENDER_FAILED. The message goes out in the terminal's local encoding.
int fail(const QString &message)
{
    std::fprintf(stderr, "karvo-host: %s\n", message.toLocal8Bit().constData());
    return KARVO_RENDER_FAILED;
}

// Without a display (or when asked) Qt draws offscreen; decided before the
// QApplication exists.
void chooseOffscreen(int argc, char **argv)
{
    // The scan starts at 2 because argv[0] is the program and argv[1] the subcommand. It reads the
    // raw arguments, since the parser is only built after the QApplication.
    bool asked = false;
    for (int i = 2; i < argc; ++i)
        asked = asked || !std::strcmp(argv[i], "--offscreen");
    // A variable that is set but empty counts as no display, just like one that is unset. Either
    // variable with a value is enough to keep the normal platform, unless --offscreen was given.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (asked || noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The pages produced so far: on a terminal one line that each page rewrites;
// into a file or a pipe nothing page by page, one line at the end.
struct Progress {
    // Filled in by cmdRender before the render starts; while it is false, reportProgress only
    // records the count.
    bool terminal = false;
    // True once a counter line without a line end stands on the terminal, so cmdRender knows it
    // must finish that line.
    bool shown = false;
    // The latest count reported, not a sum: each call overwrites it.
    int pages = 0;
};

// The callback RenderReportTo is given. The context is the Progress object on cmdRender's stack,
// so the pointer holds only while that call runs.
void reportProgress(int pages, void *context)
{
    auto *progress = static_cast<Progress *>(context);
    progress->pages = pages;
    if (!progress->terminal)
        return;
    progress->shown = true;
    // The carriage return moves back to the start of the line and no line end follows, so the next
    // page writes over this one.
    std::fprintf(stderr, "\r%s", hostText("página %1").arg(pages).toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

// Works in two stages: first it parses and checks the command line, then it loads the library and
// renders or describes. A refusal in the first stage opens no database. After a render, the
// library's own status becomes the exit code.
int cmdRender(int argc, char **argv)
{
    chooseOffscreen(argc, argv);
    QApplication app(argc, argv);
    // The language is taken from the raw arguments, ahead of the parser, because the option texts
    // below are already fetched through hostText while the options are built.
    const HostLanguage hostLanguageNow(hostLanguage(argc, argv));

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kUsage));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), hostText("O arquivo do banco de dados do host."), QStringLiteral("PATH"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), hostText("O arquivo PDF a gravar."), QStringLiteral("FILE"));
    const QCommandLineOption set(QStringLiteral("set"),
                                 hostText("Preenche um controle da janela (repetível). As linhas de um memo são "
                                          "separadas por \\n, p.ex. MemoEmpresa=1\\n2; datas dd/mm/aaaa ou aaaa-mm-dd; "
                                          "caixas de seleção e botões de opção 1 ou 0."),
                                 QStringLiteral("NAME=VALUE"));
    const QCommandLineOption rows(QStringLiteral("rows"), hostText("Grava também as linhas impressas como CSV."),
                                  QStringLiteral("FILE.csv"));
    const QCommandLineOption rowsDir(QStringLiteral("rows-dir"),
                                     hostText("Grava também cada consulta aberta ao fim da produção do relatório como "
                                              "DIR/<nome da consulta>.csv."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"),
                                  hostText("Grava também uma pasta de trabalho com uma planilha por consulta que o "
                                           "relatório imprimiu (com o nome da consulta), em células tipadas."),
                                  QStringLiteral("FILE.xlsx"));
    const QCommandLineOption terms(QStringLiteral("terms"),
                                   hostText("Põe os termos de abertura e de encerramento do livro em volta das suas folhas."));
    const QCommandLineOption pdfa(QStringLiteral("pdfa"), hostText("Grava o PDF como PDF/A-1b."));
    const SignOptions signing;
    const QCommandLineOption company(QStringLiteral("company"), hostText("A empresa atual (padrão 1)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      hostText("1 português, 2 espanhol, 3 inglês (padrão: o do ambiente, senão português)."),
                                      QStringLiteral("N"));
    const QCommandLineOption lib(QStringLiteral("lib"),
                                 hostText("A biblioteca de relatórios (padrão: libkarvo_reports.so ao lado do karvo-host)."),
                                 QStringLiteral("PATH"));
    // Declared so that the parser accepts and lists it; chooseOffscreen has already acted on it by
    // now.
    const QCommandLineOption offscreen(QStringLiteral("offscreen"), hostText("Nunca usa uma tela."));
    const QCommandLineOption describe(QStringLiteral("describe"),
                                      hostText("Lista os controles da janela (nome, tipo, legenda, padrão, opção nomeada) e sai."));
    p.addOptions({db, pdf, set, rows, rowsDir, xlsx, terms, pdfa});
    signing.addTo(p);
    p.addOptions({company, language, lib, offscreen, describe});
    // The named options of the report windows (namedoptions.h), each filling
    // its control as --set does.
    QList<QCommandLineOption> named;
    // The options are kept in a list because their values can be asked for only after parsing. An
    // empty value name makes the option a plain switch.
    for (const auto &[name, valueName] : allNamedOptions()) {
        named << QCommandLineOption(name, hostText("Opção nomeada (veja --describe)."), valueName);
        p.addOption(named.last());
    }
    p.addPositionalArgument(QStringLiteral("EXPORT_NAME"), hostText("p.ex. Ex_F_Rel_Detalhamento_Entrada_UF"));

    const QStringList args = commandArguments(argc, argv);
    // parse() reports an error by returning false, where process() would print it and end the
    // program itself; that way the message takes the same path as the others.
    if (!p.parse(args))
        return fail(p.errorText());
    // Help is answered before the required arguments are checked, so it works without an export
    // name, --db or --pdf.
    if (p.isSet(help)) {
        QTextStream(stdout) << commandHelp(p, QStringLiteral("render"));
        return 0;
    }
    if (p.positionalArguments().size() != 1)
        return fail(hostText("uso: %1").arg(QString::fromLatin1(kUsage)));
    if (!p.isSet(db))
        return fail(hostText("--db PATH é obrigatório"));
    // --describe writes no report, so it is the one case that needs no PDF path.
    if (!p.isSet(pdf) && !p.isSet(describe))
        return fail(hostText("--pdf FILE é obrigatório"));
    // Collects the named options that were given, in the order of allNamedOptions and not of the
    // command line. A switch gets a null string as its value; an option given twice counts with
    // its last value.
    QList<std::pair<QString, QString>> namedGiven;
    for (const QCommandLineOption &o : named)
        if (p.isSet(o))
            namedGiven.append({o.names().first(), o.valueName().isEmpty() ? QString() : p.value(o)});
    // Null for an export that has no named options. That is an error only when one was given;
    // --set works either way.
    const ReportOptions *report = reportOptions(p.positionalArguments().first());
    if (!namedGiven.isEmpty() && !report)
        return fail(hostText("%1 não tem opções nomeadas; use --set").arg(p.positionalArguments().first()));
    QString signError;
    // An empty optional means the signing options were refused. An optional that holds a source
    // with isSet() false means no signature was asked for, and the render goes on without one.
    const std::optional<sign::SignerSource> signer = signing.read(p, signError);
    if (!signer)
        return fail(signError);

    LoaderOptions options;
    options.databasePath = p.value(db);
    options.libraryPath = p.value(lib);
    bool ok = false;
    const std::optional<int> companyCode = parseCompanyCode(p.value(company));
    if (!companyCode)
        return fail(companyCodeRefused());
    options.company = *companyCode;
    // Without --language the library gets the language this command already speaks; with it, the
    // number must parse and lie between 1 and 3.
    options.language = hostLanguageNow.language();
    if (p.isSet(language)) {
        options.language = p.value(language).toInt(&ok);
        if (!ok || options.language < 1 || options.language > 3)
            return fail(hostText("--language recebe 1, 2 ou 3"));
    }

    // The texts handed to the library, kept alive for the call.
    const QByteArray exportName = p.positionalArguments().first().toUtf8();
    // These byte arrays own the characters that settingPointers refers to, so they must stay
    // unchanged from the moment the pointers are taken until render returns.
    QList<QByteArray> settings;
    QList<const char *> settingPointers;
    const QByteArray pdfPath = p.value(pdf).toUtf8();
    // Each output is one "name=value" string, and a switch is sent as 1 or left out. For example,
    // --pdf a.pdf --pdfa gives "pdf=a.pdf" and "pdfa=1".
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
    if (signer->isSet())
        outputs << "sign=" + signer->source.toUtf8();
    if (!signer->module.isEmpty())
        outputs << "sign-module=" + signer->module.toUtf8();
    if (!signer->pinFile.isEmpty())
        outputs << "sign-pin-file=" + signer->pinFile.toUtf8();
    QList<const char *> outputPointers;
    for (const QByteArray &o : outputs)
        outputPointers << o.constData();

    try {
        // Opens the database and loads the library, or throws. Being declared after the
        // QApplication, it is also unloaded before the application object goes, on every way out
        // of this block.
        LoadedLibrary library(options);
        if (p.isSet(describe)) {
            const int status = describeWindow(library, p.positionalArguments().first());
            // Shuts the library down before returning; the destructor's later call then does
            // nothing, as LibExit is run once.
            library.libExit();
            return status;
        }
        // The named options first, then --set, which may change any control.
        if (report)
            for (const QString &s : settingsFor(*report, namedGiven, [&] { return permittedCompanies(library.session().database()); }))
                settings << s.toUtf8();
        for (const QString &s : p.values(set))
            settings << s.toUtf8();
        // The pointers are taken only now, when both kinds of settings are in the list and nothing
        // more is appended.
        for (const QByteArray &s : settings)
            settingPointers << s.constData();
        auto render = library.function<RenderReportToFn>("RenderReportTo");
        Progress progress;
        // Tests stderr because that is where the counter goes; stdout may be redirected without
        // changing the progress display.
        progress.terminal = ::isatty(STDERR_FILENO) == 1;
        const int status = render(exportName.constData(), settingPointers.constData(), int(settingPointers.size()),
                                  outputPointers.constData(), int(outputPointers.size()), &reportProgress, &progress);
        // Either ends the counter line or, where none was shown, prints the total once. A report
        // of 12 pages with stderr in a pipe gives the single line "páginas: 12"; a failed one
        // gives no total.
        if (progress.shown)
            std::fputs("\n", stderr);
        else if (status == KARVO_RENDER_WRITTEN && progress.pages > 0)
            std::fprintf(stderr, "%s\n", hostText("páginas: %1").arg(progress.pages).toLocal8Bit().constData());
        library.libExit();
        if (status == KARVO_RENDER_WRITTEN)
            std::fprintf(stdout, "written %s\n", pdfPath.constData());
        return status;
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        // Takes what the library throws: its exception classes are its own, so the handler above
        // does not match them. The LoadedLibrary is already destroyed when either handler runs.
        return fail(QString::fromUtf8(e.what()));
    }
}

} // namespace karvo::hostapp
