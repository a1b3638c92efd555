/*
 * Builds the opening and closing terms of a fiscal book and writes a report as PDF, with or
 * without them. writeArchivedReport generates the report, bookOfRun gathers the book's data from
 * the window's controls, queries and properties, termPage sets them into a one-page layout for
 * each term, and archiveMetadata describes the file. Everything in the window is found by
 * component name, and a book with terms needs Q_Empresa still open on a company. Texts follow the
 * active language, with Portuguese as the fallback.
 */
#include "reports/common/bookterms.h"

#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/language.h"
#include "platform/db/query.h"
#include "platform/forms/form.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "reports/common/designresource.h"
#include "reports/common/reportsteps.h"

namespace karvo::reports {

namespace {

// The texts of the terms, per language.
struct TermTexts {
    // The tables in textsOf fill these fields by position. A field added or moved here must be
    // added or moved in all three of them, since swapped strings still compile and would print
    // beside the wrong value.
    QString opening;
    QString closing;
    QString openingBody;   // %1 sheets, %2 first sheet, %3 last sheet
    QString closingBody;
    QString bookCaption;   // beside the book number at the top
    QString sheetCaption;
    QString number;
    QString period;
    QString periodJoin;
    QString company;
    QString address;
    QString cnpj;
    QString stateRegistration;
    QString placeAndDate;
    QString representative;
    QString accountant;
    QString name;
    QString representativeId;
    QString accountantId;
    // Used on the closing term only, and only when the book has a signer.
    QString signedBy;      // %1 the signer's name
};

// All three tables are built on the first call and kept, so callers may hold the returned
// reference.
const TermTexts &textsOf(int language)
{
    // Both bodies of each language must contain %1, %2 and %3, which termPage fills with the
    // number of sheets, the first sheet and the last sheet.
    static const TermTexts portuguese{
        QStringLiteral("TERMO DE ABERTURA"),
        QStringLiteral("TERMO DE ENCERRAMENTO"),
        QStringLiteral("Contém este livro %1 folhas numeradas tipograficamente, do nº %2 ao nº %3, incluídos este termo "
                       "e o de encerramento, e servirá para o lançamento das operações do contribuinte abaixo "
                       "identificado, no período indicado."),
        QStringLiteral("Contém este livro %1 folhas numeradas tipograficamente, do nº %2 ao nº %3, incluídos este termo "
                       "e o de abertura, e serviu para o lançamento das operações do contribuinte abaixo "
                       "identificado, no período indicado."),
        QStringLiteral("LIVRO:"),
        QStringLiteral("FOLHA:"),
        QStringLiteral("Número do livro:"),
        QStringLiteral("Período:"),
        QStringLiteral(" a "),
        QStringLiteral("Contribuinte:"),
        QStringLiteral("Endereço:"),
        QStringLiteral("CNPJ:"),
        QStringLiteral("Inscrição Estadual:"),
        QStringLiteral("Local e data: ________________________________, _____ de ____________________ de ________"),
        QStringLiteral("Representante legal da empresa"),
        QStringLiteral("Contabilista responsável"),
        QStringLiteral("Nome:"),
        QStringLiteral("CPF:"),
        QStringLiteral("CRC:"),
        QStringLiteral("Assinado digitalmente por %1"),
    };
    // CNPJ, CPF and CRC stay the same in every language, because they name Brazilian registrations
    // that have no translation.
    static const TermTexts spanish{
        QStringLiteral("ACTA DE APERTURA"),
        QStringLiteral("ACTA DE CIERRE"),
        QStringLiteral("Este libro contiene %1 hojas numeradas tipográficamente, de la nº %2 a la nº %3, incluidas esta "
                       "acta y la de cierre, y servirá para el registro de las operaciones del contribuyente "
                       "identificado abajo, en el período indicado."),
        QStringLiteral("Este libro contiene %1 hojas numeradas tipográficamente, de la nº %2 a la nº %3, incluidas esta "
                       "acta y la de apertura, y sirvió para el registro de las operaciones del contribuyente "
                       "identificado abajo, en el período indicado."),
        QStringLiteral("LIBRO:"),
        QStringLiteral("HOJA:"),
        QStringLiteral("Número del libro:"),
        QStringLiteral("Período:"),
        QStringLiteral(" a "),
        QStringLiteral("Contribuyente:"),
        QStringLiteral("Dirección:"),
        QStringLiteral("CNPJ:"),
        QStringLiteral("Inscripción Estatal:"),
        QStringLiteral("Lugar y fecha: ________________________________, _____ de ____________________ de ________"),
        QStringLiteral("Representante legal de la empresa"),
        QStringLiteral("Contador responsable"),
        QStringLiteral("Nombre:"),
        QStringLiteral("CPF:"),
        QStringLiteral("CRC:"),
        QStringLiteral("Firmado digitalmente por %1"),
    };
    static const TermTexts english{
        QStringLiteral("OPENING TERM"),
        QStringLiteral("CLOSING TERM"),
        QStringLiteral("This book contains %1 sheets, numbered from no. %2 to no. %3, this term and the closing term "
                       "included, and will serve to record the operations of the taxpayer identified below in the "
                       "period stated."),
        QStringLiteral("This book contains %1 sheets, numbered from no. %2 to no. %3, this term and the opening term "
                       "included, and served to record the operations of the taxpayer identified below in the "
                       "period stated."),
        QStringLiteral("BOOK:"),
        QStringLiteral("SHEET:"),
        QStringLiteral("Book number:"),
        QStringLiteral("Period:"),
        QStringLiteral(" to "),
        QStringLiteral("Taxpayer:"),
        QStringLiteral("Address:"),
        QStringLiteral("CNPJ:"),
        QStringLiteral("State registration:"),
        QStringLiteral("Place and date: ________________________________, ______ / ______ / __________"),
        QStringLiteral("Company's legal representative"),
        QStringLiteral("Accountant in charge"),
        QStringLiteral("Name:"),
        QStringLiteral("CPF:"),
        QStringLiteral("CRC:"),
        QStringLiteral("Digitally signed by %1"),
    };
    // A language code without a table of its own gets the Portuguese texts.
    switch (language) {
    case LanguageDispatcher::Spanish: return spanish;
    case LanguageDispatcher::English: return english;
    default: return portuguese;
    }
}

// Without a dispatcher the terms and the metadata come out in Portuguese.
int activeLanguage()
{
    const LanguageDispatcher *dispatcher = LanguageDispatcher::current();
    return dispatcher ? dispatcher->activeLanguage() : LanguageDispatcher::Portuguese;
}

// Both days must be valid: half a period gives an empty text, which archiveMetadata takes as a
// sign to leave the period out. With a dd/MM/yyyy format and the Portuguese join, January 2024
// reads "01/01/2024 a 31/01/2024".
QString periodText(const QDate &firstDay, const QDate &lastDay, const QString &join)
{
    if (!firstDay.isValid() || !lastDay.isValid())
        return QString();
    const QString format = formatSettings().shortDateFormat;
    return formatDate(format, firstDay) + join + formatDate(format, lastDay);
}

// A field the query does not have, a null and a blank text all come back as an empty string, so
// callers need to test for emptiness only.
QString textOf(Query &query, const char *field)
{
    const Field *f = query.findField(QLatin1String(field));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// "Rua X, Centro, Curitiba - PR, CEP 80000-000"; empty when nothing is known.
QString addressOf(Query &company)
{
    QStringList parts;
    for (const char *field : {"logradouro", "bairro"})
        if (const QString part = textOf(company, field); !part.isEmpty())
            parts << part;
    // City and state are joined on their own first, so that when one is missing no " - " is left
    // hanging: "Curitiba" alone stays "Curitiba".
    QStringList place;
    for (const char *field : {"cidade", "uf"})
        if (const QString part = textOf(company, field); !part.isEmpty())
            place << part;
    if (!place.isEmpty())
        parts << place.join(QStringLiteral(" - "));
    QString cep = textOf(company, "cep");
    // Only eight characters that read as a positive number get the hyphen, so "80000000" becomes
    // "80000-000". A code already written with its hyphen has nine characters and passes
    // unchanged.
    if (cep.size() == 8 && cep.toLongLong() > 0)
        cep.insert(5, u'-');
    if (!cep.isEmpty())
        parts << QStringLiteral("CEP ") + cep;
    return parts.join(QStringLiteral(", "));
}

// The report's book name: the window's "bookName", else the layout's title.
QString bookNameOf(const Form *window, const report::Report *report)
{
    // A window that never set the property yields an empty string here and falls through to the
    // layout.
    const QString own = window->property("bookName").toString();
    if (!own.isEmpty())
        return own;
    // A layout without a title lends its object name, so that the term still has a name to print.
    return report->title().isEmpty() ? report->objectName() : report->title();
}

// A window without one of the date boxes gives a null date instead of an error, since reports
// without a period are archived too; periodText turns that into an empty text.
void periodOf(const Form *window, QDate &firstDay, QDate &lastDay)
{
    const auto *from = window->findChild<TcxDateEdit *>(QStringLiteral("AdrockDateTimeEdit1"));
    const auto *to = window->findChild<TcxDateEdit *>(QStringLiteral("AdrockDateTimeEdit2"));
    firstDay = from ? from->date() : QDate();
    lastDay = to ? to->date() : QDate();
}

void setCaption(report::Report &layout, const char *element, const QString &caption)
{
    // An element that is neither a label nor a memo raises an exception, so a layout that no
    // longer fits this code stops the term instead of printing with its design caption.
    report::TextElement *e = layout.element<report::TextElement>(QLatin1String(element));
    if (auto *label = qobject_cast<report::Label *>(e))
        label->setCaption(caption);
    else if (auto *memo = qobject_cast<report::Memo *>(e))
        memo->setCaption(caption);
    else
        throw Exception(QStringLiteral("The terms' layout element %1 takes no caption.").arg(QLatin1String(element)));
}

} // namespace

// Reads the row on which Q_Empresa stands after the run. The code, the CNPJ and the state
// registration come from that row, the name and the address from a lookup by the code.
BookCompany companyOfRun(Form *window)
{
    auto *Q_Empresa = window->findChild<Query *>(QStringLiteral("Q_Empresa"));
    // A book must name its taxpayer, so a missing, closed or empty query is an error here.
    // writeArchivedReport tests the same conditions first when it can do without a company.
    if (!Q_Empresa || !Q_Empresa->isActive() || Q_Empresa->isEmpty())
        throw Exception(QStringLiteral("The book of %1 names no company (Q_Empresa holds none).")
                            .arg(QString::fromLatin1(window->metaObject()->className())));
    BookCompany company;
    company.code = Q_Empresa->fieldByName(QStringLiteral("codigo_empresa")).asVariant();
    company.cnpj = textOf(*Q_Empresa, "cgc");
    company.stateRegistration = textOf(*Q_Empresa, "inscricao_estadual");

    // The lookup is a local query that goes away with this call, so Q_Empresa keeps its text and
    // its row for the window.
    Query lookup(karvo::kDataBase);
    lookup.setSql(designSqlIn(QStringLiteral("common"), QStringLiteral("bookterms_empresa")));
    lookup.paramByName(QStringLiteral("codigo_empresa")).setValue(company.code);
    lookup.open();
    // A company the lookup does not find keeps an empty name and address; termPage then hides the
    // address lines.
    if (!lookup.isEmpty()) {
        company.name = textOf(lookup, "razao_social");
        company.address = addressOf(lookup);
    }
    return company;
}

// The report must have been generated before this call, because its page count becomes the number
// of register sheets.
Book bookOfRun(Form *window, const report::Report *report)
{
    const auto *firstSheet = window->findChild<TNumEdit *>(QStringLiteral("Edit_Folha_Inicial"));
    const auto *bookNumber = window->findChild<TNumEdit *>(QStringLiteral("Edit_Livro_Inicial"));
    // These two fields are what marks a window as keeping a book; without them there is no sheet
    // or book number to print.
    if (!firstSheet || !bookNumber)
        throw Exception(QStringLiteral("%1 keeps no fiscal book: it has no \"Folha Inicial\" and \"Livro Inicial\".")
                            .arg(QString::fromLatin1(window->metaObject()->className())));
    Book book;
    book.name = bookNameOf(window, report);
    const QVariant kept = window->property("livro");
    // A book number kept in the window's "livro" property wins over the field, unless it is zero:
    // with 12 kept and 3 in the field the book is 12, with 0 kept it is 3.
    book.number = kept.isValid() && kept.toDouble() != 0 ? kept.toDouble() : bookNumber->value();
    book.firstSheet = firstSheet->value();
    book.registerSheets = report->pageCount();
    periodOf(window, book.firstDay, book.lastDay);
    book.company = companyOfRun(window);
    book.signer = bookSignerOf(window);
    return book;
}

void setBookSigner(Form *window, const BookSigner &signer)
{
    // The order name, kind, document is the one bookSignerOf reads back; the two functions must
    // change together.
    window->setProperty("bookSigner", QStringList{signer.name, signer.documentKind, signer.document});
}

BookSigner bookSignerOf(const Form *window)
{
    const QStringList kept = window->property("bookSigner").toStringList();
    // A property never set gives an empty list, and any list without exactly three entries counts
    // as no signer.
    return kept.size() == 3 ? BookSigner{kept[0], kept[1], kept[2]} : BookSigner();
}

// Fills a freshly loaded layout for each term, so no caption or visibility set for the opening
// term can carry over to the closing one. The caller passes the language, which keeps both terms
// of a book in the same one.
report::Page termPage(const Book &book, Term term, int language)
{
    const TermTexts &t = textsOf(language);
    std::unique_ptr<report::Report> layout = report::Report::fromFile(layoutPathIn(QStringLiteral("common"), QStringLiteral("bookterms")));
    report::Report &r = *layout;
    const bool opening = term == Term::Opening;

    setCaption(r, "ppLabelLivroTermoTitulo", t.bookCaption);
    setCaption(r, "ppLabelLivroTermo", bookPageText(book.number));
    setCaption(r, "ppLabelFolhaTermoTitulo", t.sheetCaption);
    setCaption(r, "ppLabelFolhaTermo", bookPageText(opening ? book.openingSheet() : book.closingSheet()));
    setCaption(r, "ppLabelTermo", opening ? t.opening : t.closing);
    setCaption(r, "ppLabelNomeLivro", book.name);
    // The three values go in with a single arg call, which replaces all markers in one pass; the
    // text of one value is never searched for the markers of the next. Both terms state the same
    // first and last sheet.
    setCaption(r, "ppMemoTermo", (opening ? t.openingBody : t.closingBody)
                                     .arg(QString::number(book.sheetCount()), bookPageText(book.openingSheet()),
                                          bookPageText(book.closingSheet())));
    setCaption(r, "ppLabelNumeroTitulo", t.number);
    setCaption(r, "ppLabelNumero", bookPageText(book.number));
    setCaption(r, "ppLabelPeriodoTitulo", t.period);
    setCaption(r, "ppLabelPeriodo", periodText(book.firstDay, book.lastDay, t.periodJoin));
    setCaption(r, "ppLabelEmpresaTitulo", t.company);
    setCaption(r, "ppLabelEmpresa", book.company.name);
    setCaption(r, "ppLabelEnderecoTitulo", t.address);
    setCaption(r, "ppLabelEndereco", book.company.address);
    // Caption and value are hidden together, so an unknown address leaves no lone "Endereço:" on
    // the page.
    const bool hasAddress = !book.company.address.isEmpty();
    r.element(QStringLiteral("ppLabelEnderecoTitulo"))->setVisible(hasAddress);
    r.element(QStringLiteral("ppLabelEndereco"))->setVisible(hasAddress);
    setCaption(r, "ppLabelCNPJTitulo", t.cnpj);
    setCaption(r, "ppLabelCNPJ", book.company.cnpj);
    setCaption(r, "ppLabelInscricaoTitulo", t.stateRegistration);
    setCaption(r, "ppLabelInscricao", book.company.stateRegistration);
    setCaption(r, "ppLabelLocalData", t.placeAndDate);
    setCaption(r, "ppLabelRepresentante", t.representative);
    setCaption(r, "ppLabelContabilista", t.accountant);
    setCaption(r, "ppLabelRepresentanteNome", t.name);
    setCaption(r, "ppLabelContabilistaNome", t.name);
    setCaption(r, "ppLabelRepresentanteDocumento", t.representativeId);
    setCaption(r, "ppLabelContabilistaDocumento", t.accountantId);
    // A signed book closes with its signer on the representative's line.
    const bool signedHere = !opening && book.signer.isSet();
    // The visibility is set in both cases, so an unsigned book or an opening term does not show
    // the layout's signature line. The name and document lines then stay as bare captions.
    r.element(QStringLiteral("ppLabelRepresentanteAssinatura"))->setVisible(signedHere);
    if (signedHere) {
        setCaption(r, "ppLabelRepresentanteAssinatura", t.signedBy.arg(book.signer.name));
        setCaption(r, "ppLabelRepresentanteNome", t.name + u' ' + book.signer.name);
        // A signer without a document kind keeps the plain caption set above; with the kind "CPF"
        // the line reads "CPF: " followed by the document.
        if (!book.signer.documentKind.isEmpty())
            setCaption(r, "ppLabelRepresentanteDocumento", book.signer.documentKind + QStringLiteral(": ") + book.signer.document);
    }

    // The pages are made from the captions as they stand now, so every caption and visibility must
    // be set before this call.
    r.generate();
    // Only the first page is returned and each term is added as one page, so a text that runs on
    // to a second page would lose its end without this check.
    if (r.pageCount() != 1)
        throw Exception(QStringLiteral("The term of the book \"%1\" does not fit on one page.").arg(book.name));
    return r.pages().first();
}

// Title and author are set as given, while the subject takes only the parts that are known, joined
// by " - ": without a CNPJ it is just the name and the period. The captions follow the active
// language.
report::PdfMetadata archiveMetadata(const QString &title, const BookCompany &company, const QDate &firstDay,
                                    const QDate &lastDay, bool pdfa)
{
    const TermTexts &t = textsOf(activeLanguage());
    report::PdfMetadata m;
    m.title = title;
    m.author = company.name;
    QStringList subject;
    if (!company.name.isEmpty())
        subject << company.name;
    if (!company.cnpj.isEmpty())
        subject << t.cnpj + u' ' + company.cnpj;
    if (const QString period = periodText(firstDay, lastDay, t.periodJoin); !period.isEmpty())
        subject << t.period + u' ' + period;
    m.subject = subject.join(QStringLiteral(" - "));
    m.pdfa = pdfa;
    return m;
}

void writeArchivedReport(Form *window, report::Report *report, const QString &pdfPath, bool terms, bool pdfa)
{
    // Comes first because the pages are taken from it and bookOfRun counts them.
    report->generate();
    // The terms are added to this copy of the list, so the report's own pages remain those of the
    // register.
    QList<report::Page> pages = report->pages();
    if (terms) {
        // Both terms and the metadata come from this one book, so their numbers, period and
        // company agree. It throws for a window without book fields or company, before the PDF is
        // written.
        const Book book = bookOfRun(window, report);
        const int language = activeLanguage();
        // A register of 10 pages gives a file of 12: the opening term in front, the closing term
        // at the end.
        pages.prepend(termPage(book, Term::Opening, language));
        pages.append(termPage(book, Term::Closing, language));
        writePdfPages(pdfPath, pages, archiveMetadata(book.name, book.company, book.firstDay, book.lastDay, pdfa));
        return;
    }
    // Without the terms the metadata takes what the window has: a window
    // without a company or a period still gets its title.
    BookCompany company;
    // companyOfRun throws when there is no company, so it is called only once its conditions are
    // known to hold; otherwise the empty company simply leaves author and subject without a name.
    if (auto *Q_Empresa = window->findChild<Query *>(QStringLiteral("Q_Empresa")); Q_Empresa && Q_Empresa->isActive()
                                                                                     && !Q_Empresa->isEmpty())
        company = companyOfRun(window);
    QDate firstDay, lastDay;
    periodOf(window, firstDay, lastDay);
    writePdfPages(pdfPath, pages, archiveMetadata(bookNameOf(window, report), company, firstDay, lastDay, pdfa));
}

} // namespace karvo::reports
