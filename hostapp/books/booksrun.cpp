/*
 * Prints the books of several companies as parallel render processes, lists them, and checks filed
 * ones by making them again. runBooks() holds the ledger's lock while it plans one Planned per
 * output, renders into a staging folder, moves good files into place, writes MANIFEST.json and
 * only then advances the books. verifyBooks() works from that manifest without the ledger: it
 * repeats each render with the recorded arguments and epoch and compares the bytes. Both build
 * their command lines with renderArguments(), so a change there affects what verify can reproduce.
 * The exit codes are 0 for success, 1 when some file failed or differs, and 2 when the command
 * could not be carried out.
 */
#include "booksrun.h"

#include "bookledger.h"
#include "manifest.h"
#include "renderjobs.h"

#include "../namedoptions.h"

#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/language.h"
#include "platform/db/pgconnection.h"
#include "platform/sign/pdfsignature.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

#include <algorithm>

namespace karvo::hostapp::books {

namespace {

// Writes UTF-8 whatever the locale, and flushes so that lines on stdout and stderr keep their
// order when both go to one place.
void say(FILE *out, const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), out);
    std::fflush(out);
}

// Returns the exit code 2, so that callers can write "return failRun(...)".
int failRun(const QString &text)
{
    say(stderr, QStringLiteral("karvo-host books: ") + text);
    return 2;
}

// Tries ISO first, then day/month/year: "2024-01-31" and "31/01/2024" give the same date. Text
// that fits neither gives an invalid QDate, which the caller must test.
QDate readDate(const QString &text)
{
    QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    return date;
}

// A file path is made absolute, so that the manifest names the same file whatever folder the run
// was started from.
QString databaseName(const QString &database)
{
    return sql::isServerAddress(database) ? sql::displayAddress(database) : QFileInfo(database).absoluteFilePath();
}

// The moment every file of a run prints: SOURCE_DATE_EPOCH when the caller
// set it, else now; recorded in the manifest so that verify prints the same.
std::optional<qint64> runEpoch()
{
    const QByteArray given = qgetenv("SOURCE_DATE_EPOCH");
    // A variable that is set but empty counts as not set. A value that is no number, or is
    // negative, gives nullopt and stops the run.
    if (given.isEmpty())
        return QDateTime::currentSecsSinceEpoch();
    bool ok = false;
    const qint64 epoch = given.trimmed().toLongLong(&ok);
    if (!ok || epoch < 0)
        return std::nullopt;
    return epoch;
}

// One file of the run.
struct Planned {
    qint64 company = 0;
    // Points into the report tables, which must outlive the plan.
    const ReportOptions *report = nullptr;
    // The tax is empty for a report without a tax option, the layout for one without layouts.
    QString tax, layout;
    QString stem;                       // "apuracao-entradas-icms"
    std::optional<BookStart> start;     // for the reports that keep a book
    QStringList arguments;              // the named options
    // Stays false for a report that keeps no book, even when the run asks for terms.
    bool terms = false;
    // Paths inside the staging folder. stageXlsx stays empty unless a spreadsheet was asked for,
    // and renderArguments() then leaves out --xlsx.
    QString stagePdf, stageCsv, stageRows, stageXlsx;
};

// The path below the output folder, also recorded in the manifest: company 12 gives
// "12/apuracao-entradas-icms.pdf".
QString relativeFile(const Planned &p, const QString &suffix)
{
    return QString::number(p.company) + u'/' + p.stem + suffix;
}

// The signing options of a render. The PIN is never among them: the process
// inherits KARVO_SIGN_PIN, or reads the same PIN file.
QStringList signArguments(const sign::SignerSource &sign)
{
    if (!sign.isSet())
        return {};
    // File paths are made absolute so that they don't depend on the render process's working
    // folder. A token's source is not a path and is passed as it stands.
    const auto absolute = [](const QString &path) { return QFileInfo(path).absoluteFilePath(); };
    QStringList args{QStringLiteral("--sign"), sign.isToken() ? sign.source : absolute(sign.source)};
    if (!sign.module.isEmpty())
        args << QStringLiteral("--sign-module") << absolute(sign.module);
    if (!sign.pinFile.isEmpty())
        args << QStringLiteral("--sign-pin-file") << absolute(sign.pinFile);
    return args;
}

// Opens the credential once before anything is staged, so that a wrong
// password or PIN stops the run with nothing written. Throws karvo::Exception.
sign::SignerIdentity signerOf(const sign::SignerSource &source)
{
    return sign::Signer::open(source)->identity();
}

// The one signature render appended to a PDF, when it is whole; none otherwise.
std::optional<sign::SignatureCheck> soleSignature(const QByteArray &pdf)
{
    const QList<sign::SignatureCheck> checks = sign::checkPdfSignatures(pdf);
    // Two signatures, a broken one, or one that leaves part of the file uncovered all count as
    // none.
    if (checks.size() != 1 || !checks.first().intact || !checks.first().coversWholeFile)
        return std::nullopt;
    return checks.first();
}

// A file that cannot be opened reads as empty, with no error of its own.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A filed signed book (`a`, its signature `sa` checked already) and its new
// making `b`: the same document signed by the same holder at the same time,
// equal but for the signatures themselves (an RSA key signs the same bytes the
// same way; an EC key does not).
bool sameSignedDocument(const QByteArray &a, const sign::SignatureCheck &sa, const QByteArray &b)
{
    // Compares the bytes on both sides of the signature range. With contents from 5000 to 9000,
    // bytes 0 to 4999 and those from 9000 on must match; a signature that moved or changed its
    // length makes the documents differ.
    const std::optional<sign::SignatureCheck> sb = soleSignature(b);
    return sb && a.size() == b.size() && sa.contentsAt == sb->contentsAt && sa.contentsEnd == sb->contentsEnd
           && a.left(sa.contentsAt) == b.left(sb->contentsAt) && a.mid(sa.contentsEnd) == b.mid(sb->contentsEnd);
}

// Used both to write the manifest and to compare signers in verifyBooks(), so the two hold the
// same fields.
ManifestSignature recordOf(const sign::SignerIdentity &id)
{
    return {id.name, id.documentKind, id.document};
}

// karvo-host's arguments for one render: the outputs, then the named options.
QStringList renderArguments(const QString &exportName, const QString &database, const QString &libraryPath,
                            qint64 company, int language, bool terms, bool pdfa, const sign::SignerSource &sign,
                            const QString &pdf, const QString &csv, const QString &rowsDir, const QString &xlsx,
                            const QStringList &named)
{
    QStringList args{QStringLiteral("render"), exportName, QStringLiteral("--db"), database, QStringLiteral("--company"),
                     QString::number(company), QStringLiteral("--language"), QString::number(language),
                     QStringLiteral("--offscreen"), QStringLiteral("--pdf"), pdf, QStringLiteral("--rows"), csv,
                     QStringLiteral("--rows-dir"), rowsDir};
    if (!xlsx.isEmpty())
        args << QStringLiteral("--xlsx") << xlsx;
    if (terms)
        args << QStringLiteral("--terms");
    if (pdfa)
        args << QStringLiteral("--pdfa");
    args << signArguments(sign);
    if (!libraryPath.isEmpty())
        args << QStringLiteral("--lib") << libraryPath;
    // The named options come last, as recorded in the manifest, so that verify can append the same
    // list unchanged.
    return args + named;
}

// The children inherit the whole environment, the signing PIN included, with the epoch set on top
// so that the files of a run share one moment.
QProcessEnvironment renderEnvironment(qint64 epoch)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::number(epoch));
    return env;
}

// Replaces `target` (a file or a folder) with `staged`.
void moveIntoPlace(const QString &staged, const QString &target)
{
    QFileInfo info(target);
    // rename() replaces a file by itself but not a folder with content, so an old folder is
    // removed first. A link to a folder is left for rename() to replace, which spares the folder
    // it points to.
    if (info.isDir() && !info.isSymLink())
        QDir(target).removeRecursively();
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0)
        throw Exception(ErrorKind::ReportOutput, sessionText("Não foi possível mover %1 para %2.",
                                                             "No fue posible mover %1 a %2.", "Cannot move %1 to %2.")
                                                     .arg(staged, target));
}

QList<const ReportOptions *> chosenReports(const QStringList &names)
{
    QList<const ReportOptions *> reports;
    // "all" has this meaning only when it stands alone; beside other names it is looked up as a
    // report.
    if (names.isEmpty() || (names.size() == 1 && names.first() == u"all")) {
        for (const ReportOptions &r : reportOptionTables())
            reports << &r;
        return reports;
    }
    for (const QString &name : names) {
        const ReportOptions *r = reportOptions(name.trimmed());
        if (!r) {
            // The message lists the known names, so that a mistyped one can be corrected from it.
            QStringList known;
            for (const ReportOptions &t : reportOptionTables())
                known << t.name;
            throw Exception(sessionText("relatório desconhecido \"%1\" (%2)", "informe desconocido \"%1\" (%2)",
                                        "unknown report \"%1\" (%2)")
                                .arg(name, known.join(u',')));
        }
        // A name given twice is taken once; otherwise two jobs would write the same staged files.
        if (!reports.contains(r))
            reports << r;
    }
    return reports;
}

} // namespace

// Plans, renders and files the books of a period. Arguments are checked and the credential is
// opened before the lock is taken, so a plain mistake neither keeps other runs waiting nor leaves
// files behind. One failed render doesn't stop the others: it goes to the manifest's failures and
// its book stays where it was.
int runBooks(const RunOptions &o)
{
    const QDate from = readDate(o.from), to = readDate(o.to);
    if (!from.isValid() || !to.isValid())
        return failRun(sessionText("--from e --to recebem datas (aaaa-mm-dd ou dd/mm/aaaa)",
                                   "--from y --to reciben fechas (aaaa-mm-dd o dd/mm/aaaa)",
                                   "--from and --to take dates (yyyy-mm-dd or dd/mm/yyyy)"));
    const std::optional<qint64> epoch = runEpoch();
    if (!epoch)
        return failRun(sessionText("SOURCE_DATE_EPOCH não é um número de segundos",
                                   "SOURCE_DATE_EPOCH no es un número de segundos",
                                   "SOURCE_DATE_EPOCH is not a number of seconds"));
    for (const QString &tax : o.taxes)
        if (tax != u"icms" && tax != u"ipi")
            return failRun(sessionText("--tax recebe icms, ipi ou icms,ipi", "--tax recibe icms, ipi o icms,ipi",
                                       "--tax takes icms, ipi or icms,ipi"));

    const QDir out(o.out);
    QString stageRoot;
    try {
        const QList<const ReportOptions *> reports = chosenReports(o.reports);
        std::optional<sign::SignerIdentity> signer;
        if (o.sign.isSet())
            signer = signerOf(o.sign);
        // Declared inside the try, so that on an exception it is destroyed, and its transaction
        // rolled back, before the handler runs.
        BookLedger ledger(o.database);
        QStringList companies;
        // The permitted companies are read over the ledger's session, which is why it is opened
        // before the list is known.
        if (o.companies.isEmpty() || o.companies.trimmed() == u"all")
            companies = permittedCompanies(ledger.database());
        else
            for (const QString &c : o.companies.split(u','))
                companies << c.trimmed();
        // An empty item, as in "1,,2", is refused here too, since it is no number. The plan below
        // can then convert the texts without checking.
        for (const QString &c : companies) {
            bool ok = false;
            c.toLongLong(&ok);
            if (!ok)
                return failRun(sessionText("--companies recebe códigos de empresa separados por vírgula, ou all",
                                           "--companies recibe códigos de empresa separados por coma, o all",
                                           "--companies takes company codes separated by commas, or all"));
        }
        if (!QDir().mkpath(out.path()))
            return failRun(sessionText("Não foi possível criar a pasta %1.", "No fue posible crear la carpeta %1.",
                                       "Cannot create the folder %1.")
                               .arg(o.out));

        // From here until the books are written no other run plans sheets.
        ledger.lock();
        // Staging lies inside the output folder because rename() cannot cross file systems. The
        // name is set before anything is created, so that the handler can remove a half-built
        // folder.
        stageRoot = out.filePath(QStringLiteral(".books-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

        QList<Planned> plan;
        for (const QString &companyText : companies) {
            const qint64 company = companyText.toLongLong();
            for (const ReportOptions *report : reports) {
                const bool hasTax = report->option(QStringLiteral("tax")) != nullptr;
                // A report without a tax option goes round once with an empty tax; one with it
                // gives a file for each tax asked for.
                for (const QString &tax : hasTax ? o.taxes : QStringList{QString()}) {
                    Planned p;
                    p.company = company;
                    p.report = report;
                    p.tax = tax;
                    // The stem is also the book's key in the ledger, so the icms and ipi books of
                    // one report are numbered apart.
                    p.stem = report->name + (tax.isEmpty() ? QString() : u'-' + tax);
                    p.arguments = {QStringLiteral("--companies"), companyText, QStringLiteral("--from"),
                                   from.toString(Qt::ISODate), QStringLiteral("--to"), to.toString(Qt::ISODate)};
                    if (hasTax)
                        p.arguments << QStringLiteral("--tax") << tax;
                    const QStringList layouts = report->words(QStringLiteral("layout"));
                    if (!layouts.isEmpty()) {
                        // A layout this report doesn't offer falls back to its first one, so that
                        // one run can mix reports with different layouts.
                        p.layout = layouts.contains(o.layout) ? o.layout : layouts.first();
                        p.arguments << QStringLiteral("--layout") << p.layout;
                    }
                    if (report->keepsBook) {
                        // The state is read under the lock, so the sheets planned here cannot be
                        // handed to another run before commit().
                        BookStart start = nextStart(ledger.state(company, p.stem), o.terms);
                        // Each override replaces its own half only. With book 3 open at sheet 40,
                        // asking for book 7 gives book 7 from sheet 41 unless the first sheet is
                        // given too.
                        if (o.book)
                            start.number = *o.book;
                        if (o.firstSheet)
                            start.firstSheet = *o.firstSheet;
                        p.start = start;
                        p.terms = o.terms;
                        // The start is passed explicitly and so ends up in the manifest, which
                        // lets verify print the same numbers after the ledger has moved on.
                        p.arguments << QStringLiteral("--first-sheet") << QString::number(start.firstSheet)
                                    << QStringLiteral("--book") << QString::number(start.number);
                    }
                    // An option this report doesn't know is skipped, since the list serves all the
                    // reports of the run. A switch is passed by name alone.
                    for (const auto &[name, value] : o.passOn)
                        if (report->option(name)) {
                            p.arguments << QStringLiteral("--") + name;
                            if (report->option(name)->kind != OptionKind::Switch)
                                p.arguments << value;
                        }
                    // One folder for each company, because the stems repeat from one company to
                    // the next.
                    const QString stage = QDir(stageRoot).filePath(QString::number(company));
                    if (!QDir().mkpath(stage))
                        throw Exception(ErrorKind::ReportOutput, sessionText("Não foi possível criar a pasta %1.",
                                                                             "No fue posible crear la carpeta %1.",
                                                                             "Cannot create the folder %1.")
                                                                     .arg(stage));
                    p.stagePdf = QDir(stage).filePath(p.stem + QStringLiteral(".pdf"));
                    p.stageCsv = QDir(stage).filePath(p.stem + QStringLiteral(".csv"));
                    p.stageRows = QDir(stage).filePath(p.stem + QStringLiteral(".rows"));
                    if (o.xlsx)
                        p.stageXlsx = QDir(stage).filePath(p.stem + QStringLiteral(".xlsx"));
                    plan << p;
                }
            }
        }

        QList<RenderJob> jobs;
        // Jobs are added in the order of the plan, and the loop after the run relies on jobs[i]
        // belonging to plan[i].
        for (const Planned &p : plan) {
            RenderJob job;
            job.label = QString::number(p.company) + u' ' + p.stem;
            job.arguments = renderArguments(p.report->exportName, o.database, o.libraryPath, p.company, o.language, p.terms,
                                            o.pdfa, o.sign, p.stagePdf, p.stageCsv, p.stageRows, p.stageXlsx, p.arguments);
            jobs.append(job);
        }
        const double seconds = runRenderJobs(jobs, o.jobs, renderEnvironment(*epoch), isatty(fileno(stderr)));

        Manifest manifest;
        manifest.program = QStringLiteral("karvo-host " KARVO_VERSION);
        manifest.database = databaseName(o.database);
        manifest.sourceDateEpoch = *epoch;
        manifest.language = o.language;
        // The time recorded in the ledger comes from the epoch, not from the clock, so it agrees
        // with the manifest.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(*epoch, QTimeZone::utc());
        QList<BookState> finished;
        qint64 pages = 0;
        for (qsizetype i = 0; i < plan.size(); ++i) {
            const Planned &p = plan[i];
            // Skipping here also keeps the book out of `finished`, so its sheets are planned again
            // by the next run.
            if (!jobs[i].ok) {
                manifest.failures.append({p.company, p.report->name, p.tax, jobs[i].message});
                continue;
            }
            std::optional<sign::SignatureCheck> signature;
            // A render that reports success is not enough in a signed run: the staged PDF must
            // carry exactly one whole signature, or it counts as a failure and is not filed.
            if (signer) {
                QFile staged(p.stagePdf);
                if (staged.open(QIODevice::ReadOnly))
                    signature = soleSignature(staged.readAll());
                if (!signature) {
                    manifest.failures.append({p.company, p.report->name, p.tax,
                                              sessionText("o PDF não saiu assinado", "el PDF no salió firmado",
                                                          "the PDF did not come out signed")});
                    continue;
                }
            }
            ManifestFile f;
            f.file = relativeFile(p, QStringLiteral(".pdf"));
            f.company = p.company;
            f.report = p.report->name;
            f.exportName = p.report->exportName;
            f.layout = p.layout;
            f.tax = p.tax;
            f.from = from;
            f.to = to;
            f.pages = pdfPageCount(p.stagePdf);
            f.terms = p.terms;
            f.pdfa = o.pdfa;
            if (signature)
                f.signature = recordOf(signature->identity);
            f.arguments = p.arguments;
            // Digests and total are taken from the staged files, before the rows folder is moved.
            // The digests are recorded even when the rows are not kept, because verify names
            // changed queries by them.
            f.queries = digestRowsFolder(p.stageRows);
            f.totalColumn = QStringLiteral("VALOR_TOTAL");
            f.total = columnTotal(p.stageCsv, f.totalColumn);
            // No total means no column of that name to report, so the name is cleared as well.
            if (f.total.isEmpty())
                f.totalColumn.clear();
            if (p.start) {
                // With terms the PDF holds an opening and a closing page beside the register. For
                // 12 pages and register sheets from 2, 10 register pages give last sheet 2 + 10 -
                // 1 + 1 = 12, and the first sheet recorded is 1, the opening term. Without terms
                // the 12 pages would be sheets 2 to 13.
                const BookState after = afterRun(p.company, p.stem, *p.start, f.pages - (p.terms ? 2 : 0), p.terms, from,
                                                 to, when);
                f.book = p.start->number;
                f.firstSheet = p.terms ? p.start->firstSheet - 1 : p.start->firstSheet;
                f.lastSheet = after.lastSheet;
                finished << after;
            }
            const QString target = out.filePath(f.file);
            // rename() doesn't create folders, so the company's folder must exist before the move.
            QDir().mkpath(QFileInfo(target).absolutePath());
            moveIntoPlace(p.stagePdf, target);
            f.sha256 = sha256OfFile(target);
            if (o.rows)
                moveIntoPlace(p.stageRows, out.filePath(relativeFile(p, QStringLiteral(".rows"))));
            if (o.xlsx)
                moveIntoPlace(p.stageXlsx, out.filePath(relativeFile(p, QStringLiteral(".xlsx"))));
            pages += f.pages;
            manifest.files << f;
        }
        // Written before the ledger is touched: if this throws, the transaction is rolled back and
        // the books stay at their old sheets.
        manifest.write(out.filePath(QStringLiteral("MANIFEST.json")));
        // The files are in place: their books go on from here.
        for (const BookState &s : finished)
            ledger.record(s);
        // Makes the new states of the run's books visible together and lets a waiting run start
        // planning.
        ledger.commit();
        // Takes with it what was not moved: the CSV files, unwanted rows and the output of failed
        // renders.
        QDir(stageRoot).removeRecursively();

        say(stdout, QStringLiteral("books: %1 files, %2 pages, %3 failures, %4 (%5 processes) in %6")
                        .arg(manifest.files.size())
                        .arg(pages)
                        .arg(manifest.failures.size())
                        .arg(clock(seconds))
                        .arg(o.jobs)
                        .arg(QDir::toNativeSeparators(o.out)));
        // The three texts go into a single arg() call, so that a "%1" inside a failure message is
        // not taken for a placeholder.
        for (const ManifestFailure &f : manifest.failures)
            say(stdout, QStringLiteral("  %1 %2%3: %4")
                            .arg(f.company)
                            .arg(f.report, f.tax.isEmpty() ? QString() : u'-' + f.tax, f.message));
        return manifest.failures.isEmpty() ? 0 : 1;
    } catch (const std::exception &e) {
        // Empty when the exception came before staging was named, and then there is nothing to
        // remove.
        if (!stageRoot.isEmpty())
            QDir(stageRoot).removeRecursively();
        return failRun(QString::fromUtf8(e.what()));
    }
}

// Prints the ledger as a text table. It only reads, so it doesn't call lock().
int listBooks(const QString &database)
{
    try {
        BookLedger ledger(database);
        const QList<BookState> states = ledger.all();
        QList<QStringList> rows{{QStringLiteral("company"), QStringLiteral("book"),
                                 QStringLiteral("number"),
                                 QStringLiteral("last sheet"),
                                 QStringLiteral("closed"), QStringLiteral("period"),
                                 QStringLiteral("written")}};
        for (const BookState &s : states)
            rows << QStringList{QString::number(s.company), s.book, QString::number(s.number), QString::number(s.lastSheet),
                                s.closed ? QStringLiteral("yes") : QStringLiteral("no"),
                                s.from.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ")
                                    + s.to.toString(QStringLiteral("dd/MM/yyyy")),
                                s.updated.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
        // Sized by the heading row, so a row must not have more cells than the headings.
        QList<int> widths(rows.first().size(), 0);
        for (const QStringList &row : rows)
            for (int i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], int(row[i].size()));
        for (const QStringList &row : rows) {
            QString line;
            // Each cell is padded to its column's widest text plus two spaces; trimmed() then
            // drops the padding at the end of the line.
            for (int i = 0; i < row.size(); ++i)
                line += row[i].leftJustified(widths[i] + 2);
            say(stdout, line.trimmed());
        }
        return 0;
    } catch (const std::exception &e) {
        return failRun(QString::fromUtf8(e.what()));
    }
}

// Checks the files of a manifest in two passes: first the filed files against their recorded
// digests, then new renders of those that passed. Each file ends with one verdict, and the result
// is 0 only when all are "same", which an empty manifest also satisfies.
int verifyBooks(const QString &dir, const QString &database, const QString &libraryPath, int parallel,
                const sign::SignerSource &sign)
{
    try {
        const QDir folder(dir);
        const Manifest manifest = Manifest::read(folder.filePath(QStringLiteral("MANIFEST.json")));
        // A signed book is made again signed: its closing term names the signer.
        const bool anySigned = std::any_of(manifest.files.cbegin(), manifest.files.cend(),
                                           [](const ManifestFile &f) { return f.signature.has_value(); });
        if (anySigned && !sign.isSet())
            return failRun(sessionText("os livros deste manifesto são assinados: dê --sign para fazê-los de novo",
                                       "los libros de este manifiesto están firmados: dé --sign para hacerlos de nuevo",
                                       "the books of this manifest are signed: give --sign to make them again"));
        std::optional<sign::SignerIdentity> signer;
        // Opened before any render, so that a wrong password stops the check at once; the identity
        // is also compared with the recorded signer below.
        if (anySigned)
            signer = signerOf(sign);
        QTemporaryDir stage;
        if (!stage.isValid())
            throw Exception(ErrorKind::ReportOutput, sessionText("Não foi possível criar uma pasta temporária.",
                                                                 "No fue posible crear una carpeta temporal.",
                                                                 "Cannot create a temporary folder."));
        // What the files on disk say before anything is made again.
        QStringList verdicts(manifest.files.size());
        QList<QByteArray> filedBytes(manifest.files.size());              // of the signed files
        QList<std::optional<sign::SignatureCheck>> filedSignatures(manifest.files.size());
        QList<RenderJob> jobs;
        // Files with an early verdict get no job, so job j belongs to file jobFile[j]. With three
        // files and the second missing, it holds 0 and 2.
        QList<qsizetype> jobFile;
        for (qsizetype i = 0; i < manifest.files.size(); ++i) {
            const ManifestFile &f = manifest.files[i];
            const QString path = folder.filePath(f.file);
            if (!QFileInfo(path).isFile()) {
                verdicts[i] = QStringLiteral("missing");
                continue;
            }
            // A file changed since it was filed is settled here and costs no render.
            if (sha256OfFile(path) != f.sha256) {
                verdicts[i] = QStringLiteral("altered");
                continue;
            }
            if (f.signature) {
                // The bytes are kept because an EC signature differs each time, so the digest
                // alone cannot show that the new making is the same document.
                filedBytes[i] = readFile(path);
                filedSignatures[i] = soleSignature(filedBytes[i]);
                if (!filedSignatures[i]) {
                    verdicts[i] = QStringLiteral("altered: signature");
                    continue;
                }
            }
            // Named by index, since the manifest's file names contain company folders that don't
            // exist in the temporary one.
            const QString base = QDir(stage.path()).filePath(QString::number(i));
            RenderJob job;
            job.label = f.file;
            // An unsigned file gets an empty signer source, so no signing options are passed even
            // when the manifest also holds signed books.
            job.arguments = renderArguments(f.exportName, database, libraryPath, f.company, manifest.language, f.terms,
                                            f.pdfa, f.signature ? sign : sign::SignerSource(), base + QStringLiteral(".pdf"),
                                            base + QStringLiteral(".csv"), base + QStringLiteral(".rows"), QString(), f.arguments);
            jobs.append(job);
            jobFile << i;
        }
        // The recorded epoch replaces the caller's, because the printed moment is part of the
        // bytes compared.
        runRenderJobs(jobs, parallel, renderEnvironment(manifest.sourceDateEpoch), isatty(fileno(stderr)));
        for (qsizetype j = 0; j < jobs.size(); ++j) {
            const qsizetype i = jobFile[j];
            const ManifestFile &f = manifest.files[i];
            const QString base = QDir(stage.path()).filePath(QString::number(i));
            if (!jobs[j].ok) {
                verdicts[i] = QStringLiteral("failed: ") + jobs[j].message;
                continue;
            }
            // Equal digests settle it. Otherwise only a signed file has a second chance, as
            // filedSignatures[i] is empty for the others.
            if (sha256OfFile(base + QStringLiteral(".pdf")) == f.sha256
                || (filedSignatures[i]
                    && sameSignedDocument(filedBytes[i], *filedSignatures[i], readFile(base + QStringLiteral(".pdf"))))) {
                verdicts[i] = QStringLiteral("same");
                continue;
            }
            // Which queries' rows changed since the file was made.
            const QList<QueryDigest> now = digestRowsFolder(base + QStringLiteral(".rows"));
            QStringList changed;
            if (f.signature && signer && recordOf(*signer) != *f.signature)
                changed << QStringLiteral("signer");
            // Looks both ways: recorded queries that changed or are gone, then those that are new.
            // With A and B recorded and now a changed B and a C, the verdict is "differs: A, B,
            // C".
            for (const QueryDigest &before : f.queries) {
                auto it = std::find_if(now.cbegin(), now.cend(), [&](const QueryDigest &d) { return d.query == before.query; });
                if (it == now.cend() || it->sha256 != before.sha256)
                    changed << before.query;
            }
            for (const QueryDigest &d : now)
                if (std::none_of(f.queries.cbegin(), f.queries.cend(), [&](const QueryDigest &b) { return b.query == d.query; }))
                    changed << d.query;
            // A bare "differs" means that the rows, and the signer of a signed book, are as
            // recorded, yet the PDF came out different.
            verdicts[i] = QStringLiteral("differs")
                          + (changed.isEmpty() ? QString() : QStringLiteral(": ") + changed.join(QStringLiteral(", ")));
        }
        int same = 0;
        for (qsizetype i = 0; i < manifest.files.size(); ++i) {
            const bool ok = verdicts[i] == QStringLiteral("same");
            same += ok ? 1 : 0;
            say(stdout, manifest.files[i].file + QStringLiteral("  ") + verdicts[i]);
        }
        say(stdout, QStringLiteral("%1 of %2 files the same")
                        .arg(same)
                        .arg(manifest.files.size()));
        return same == manifest.files.size() ? 0 : 1;
    } catch (const std::exception &e) {
        return failRun(QString::fromUtf8(e.what()));
    }
}

} // namespace karvo::hostapp::books
