// karvo-host books: a period's books for every chosen company and report in
// one run (hostapp/books/booksrun.h); "books status" lists the books and how
// far each was printed; "books verify DIR" makes the files of a run again and
// compares them with its manifest.

#include "commands.h"
#include "hosttexts.h"
#include "namedoptions.h"
#include "signoptions.h"

#include "books/booksrun.h"
#include "books/renderjobs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace karvo::hostapp {

namespace {

// Serves twice: as the description shown by --help, and in the message for a wrong call. A new
// option has to be added here by hand.
const char *const kUsage =
    "books --db DB --from D --to D --out DIR [--companies N,N...|all] [--reports LIST|all] [--layout WORD] "
    "[--tax icms,ipi] [--divergences] [--categories LIST] [--nature N] [--cfops LIST] [--state UF] [--first-sheet N] "
    "[--book N] [--terms] [--pdfa] [--sign SOURCE [--sign-module PATH] [--sign-pin-file FILE]] [--xlsx] [--rows] [--jobs N] "
    "[--language N] [--lib PATH]\n"
    "books status --db DB\n"
    "books verify DIR --db DB [--sign SOURCE [--sign-module PATH] [--sign-pin-file FILE]] [--jobs N] [--lib PATH]";

// Returns the exit code, so that a check can end with `return fail(...)`. It is the same 2 that
// runBooks() gives when nothing could be done.
int fail(const QString &message)
{
    std::fprintf(stderr, "karvo-host books: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

// Handles the three forms of the command with one parser. What they share (--db, --jobs and the
// signing options) is checked first, then `status` and `verify` branch off, and what is left fills
// a RunOptions for runBooks(). Checks that concern only a run have to stay below the branches, or
// they would refuse the other two forms.
int cmdBooks(int argc, char **argv)
{
    // The books run itself draws nothing: the reports render in processes of
    // their own (render chooses its platform).
    QCoreApplication app(argc, argv);
    // Kept for the whole command: its language() is the default for the run's language further
    // down.
    const HostLanguage hostLanguageNow(hostLanguage(argc, argv));

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kUsage));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), hostText("O arquivo do banco de dados do host."), QStringLiteral("PATH"));
    const QCommandLineOption out(QStringLiteral("out"), hostText("A pasta dos livros: DIR/<empresa>/<relatório>[-<imposto>].pdf e DIR/MANIFEST.json."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption reports(QStringLiteral("reports"),
                                     hostText("Os relatórios (apuracao-entradas, apuracao-saidas, entradas-uf, saidas-uf, "
                                              "aliquota-cfop), separados por vírgula, ou all (padrão)."),
                                     QStringLiteral("LIST"));
    const QCommandLineOption taxes(QStringLiteral("tax"), hostText("Os impostos dos registros de apuração: icms, ipi ou icms,ipi (padrão icms)."),
                                   QStringLiteral("LIST"));
    const QCommandLineOption terms(QStringLiteral("terms"), hostText("Encerra cada livro com os seus termos de abertura e de encerramento."));
    const QCommandLineOption pdfa(QStringLiteral("pdfa"), hostText("Grava os PDF como PDF/A-1b."));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"), hostText("Grava também a pasta de trabalho de cada relatório."));
    const QCommandLineOption rows(QStringLiteral("rows"), hostText("Grava também as linhas de cada consulta (uma pasta por relatório)."));
    const QCommandLineOption jobs(QStringLiteral("jobs"), hostText("Quantos relatórios ao mesmo tempo (padrão: os núcleos da máquina)."),
                                  QStringLiteral("N"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      hostText("1 português, 2 espanhol, 3 inglês (padrão: o do ambiente, senão português)."),
                                      QStringLiteral("N"));
    const QCommandLineOption lib(QStringLiteral("lib"),
                                 hostText("A biblioteca de relatórios (padrão: libkarvo_reports.so ao lado do karvo-host)."),
                                 QStringLiteral("PATH"));
    // The same object adds its options to the parser here and reads them back after the parse.
    const SignOptions signing;
    p.addOptions({db, out, reports, taxes, terms, pdfa});
    signing.addTo(p);
    p.addOptions({xlsx, rows, jobs, language, lib});
    // The named options of the windows, except --tax (a list here).
    QList<QCommandLineOption> named;
    for (const auto &[name, valueName] : allNamedOptions()) {
        // The parser already holds a `tax` option from above and refuses a second one of the same
        // name.
        if (name == u"tax")
            continue;
        // --from, --to and --companies are read by name further down but are not among the options
        // declared above, so they have to come from this list.
        named << QCommandLineOption(name, hostText("Opção nomeada (veja render --describe)."), valueName);
        p.addOption(named.last());
    }
    p.addPositionalArgument(QStringLiteral("status|verify"), QString());

    const QStringList args = commandArguments(argc, argv);
    // parse() and not process(), which would print its own message and end the program on an
    // error. Because of that, --help has to be looked at by hand.
    if (!p.parse(args))
        return fail(p.errorText());
    // Comes before the --db check, so that help can be had without naming a database.
    if (p.isSet(help)) {
        QTextStream(stdout) << commandHelp(p, QStringLiteral("books"));
        return 0;
    }
    if (!p.isSet(db))
        return fail(hostText("--db PATH é obrigatório"));
    int parallel = books::machineCores();
    if (p.isSet(jobs)) {
        bool ok = false;
        parallel = p.value(jobs).toInt(&ok);
        // "--jobs 0" and "--jobs x" both stop here. The lower bound matters because
        // runRenderJobs() starts nothing with fewer than one at a time.
        if (!ok || parallel < 1)
            return fail(QStringLiteral("--jobs N (N >= 1)"));
    }

    QString signError;
    const std::optional<sign::SignerSource> signer = signing.read(p, signError);
    // An empty optional means the signing options were wrong, as told in signError. It does not
    // mean a run without --sign. Both `verify` and a run use the signer, so it is read before they
    // part.
    if (!signer)
        return fail(signError);

    const QStringList positional = p.positionalArguments();
    // value(0) gives an empty string when there is no positional argument, so no size check is
    // needed first. The exact sizes send "status extra", or "verify" without its folder, on to the
    // usage message.
    if (positional.value(0) == u"status" && positional.size() == 1)
        return books::listBooks(p.value(db));
    if (positional.value(0) == u"verify" && positional.size() == 2)
        return books::verifyBooks(positional[1], p.value(db), p.value(lib), parallel, *signer);
    if (!positional.isEmpty())
        return fail(hostText("uso: %1").arg(QString::fromLatin1(kUsage)));

    books::RunOptions o;
    o.database = p.value(db);
    o.libraryPath = p.value(lib);
    // Required only for a run, hence not checked next to --db.
    if (!p.isSet(out) || !p.isSet(QStringLiteral("from")) || !p.isSet(QStringLiteral("to")))
        return fail(hostText("uso: %1").arg(QString::fromLatin1(kUsage)));
    o.out = p.value(out);
    o.from = p.value(QStringLiteral("from"));
    o.to = p.value(QStringLiteral("to"));
    o.companies = p.value(QStringLiteral("companies"));
    // Left unset, the list stays empty, which stands for all reports. Empty parts are dropped, so
    // "entradas-uf,,saidas-uf," gives two names.
    if (p.isSet(reports))
        o.reports = p.value(reports).split(u',', Qt::SkipEmptyParts);
    o.layout = p.value(QStringLiteral("layout"));
    // Without --tax the default of RunOptions, icms, stays. Lower case makes "ICMS,IPI" the same
    // as "icms,ipi".
    if (p.isSet(taxes))
        o.taxes = p.value(taxes).toLower().split(u',', Qt::SkipEmptyParts);
    // Starts true, so that a run with neither number passes the check below. An option that is not
    // given leaves its field without a value, and so overrides nothing.
    bool ok = true;
    if (p.isSet(QStringLiteral("first-sheet")))
        o.firstSheet = p.value(QStringLiteral("first-sheet")).toLongLong(&ok);
    // Testing `ok` first keeps a valid --book from overwriting the failure of a bad --first-sheet.
    if (ok && p.isSet(QStringLiteral("book")))
        o.book = p.value(QStringLiteral("book")).toLongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--first-sheet N, --book N"));
    // Only options that were given are passed on, in the order of this list and not that of the
    // command line.
    for (const QString &name : {QStringLiteral("divergences"), QStringLiteral("categories"), QStringLiteral("nature"),
                                QStringLiteral("cfops"), QStringLiteral("state")})
        if (p.isSet(name))
            o.passOn.append({name, p.value(name)});
    o.terms = p.isSet(terms);
    o.pdfa = p.isSet(pdfa);
    o.xlsx = p.isSet(xlsx);
    o.rows = p.isSet(rows);
    o.sign = *signer;
    o.jobs = parallel;
    o.language = hostLanguageNow.language();
    if (p.isSet(language)) {
        // toInt() sets `ok` anew. The range is checked as well, since "--language 4" is a number
        // but no language.
        o.language = p.value(language).toInt(&ok);
        if (!ok || o.language < 1 || o.language > 3)
            return fail(hostText("--language recebe 1, 2 ou 3"));
    }
    return books::runBooks(o);
}

} // namespace karvo::hostapp
