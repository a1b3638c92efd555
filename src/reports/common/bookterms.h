#pragma once
// Fiscal books fit for the archive: the opening and closing terms ("Termo de
// Abertura", "Termo de Encerramento") around a report's pages, and the PDF
// metadata of an archived book.
//
// A book's register sheets are the report's pages, numbered from "Folha
// Inicial" (at least 2). The opening term is the sheet before the first one
// ("Folha Inicial" - 1, 001 for the usual 2), the closing term the sheet after
// the last one; the book holds the register sheets and both terms.
//
// What a report window provides (docs/ARCHIVE.md):
//   - the controls Edit_Folha_Inicial and Edit_Livro_Inicial (TNumEdit) and the
//     period boxes AdrockDateTimeEdit1 and AdrockDateTimeEdit2 (TcxDateEdit);
//   - the query Q_Empresa, open after the run on the company its page headers
//     print (codigo_empresa, cgc, inscricao_estadual);
//   - when the window keeps a book number of its own across runs (the number
//     its pages print, not necessarily "Livro Inicial"): a property "livro";
//   - when the book is not named after the report: a property "bookName"
//     ("Registro de Apuração do ICMS" / "Registro de Apuração do IPI");
//     otherwise the book's name is the report layout's title.
// A signed book (setBookSigner) prints its signer on the closing term's
// signature line of the company's representative.

#include "platform/report/page.h"
#include "platform/report/pdfdocument.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace karvo {
class Form;
namespace report {
class Report;
}
} // namespace karvo

namespace karvo::reports {

// The company a book belongs to.
struct BookCompany {
    QVariant code;              // codigo_empresa
    QString name;               // the registered name, plain
    QString address;            // street, district, city - state, postal code; empty when unknown
    QString cnpj;
    QString stateRegistration;  // inscrição estadual
};

// The holder of the certificate a book is signed with.
struct BookSigner {
    QString name;
    QString documentKind;   // "CPF", "CNPJ", or empty
    QString document;       // the number as printed
    bool isSet() const { return !name.isEmpty(); }
};

struct Book {
    QString name;               // the book's name
    double number = 0;          // "Livro"
    double firstSheet = 0;      // the first register sheet ("Folha Inicial")
    int registerSheets = 0;     // the report's pages
    QDate firstDay;
    QDate lastDay;
    BookCompany company;
    BookSigner signer;          // none: the signature lines are left to fill in by hand

    double openingSheet() const { return firstSheet - 1; }
    double closingSheet() const { return firstSheet + registerSheets; }
    int sheetCount() const { return registerSheets + 2; }
};

enum class Term { Opening, Closing };

// The company on which the window's Q_Empresa stands, with its name and
// address read from the host's company and postal-code tables. Throws
// karvo::Exception when the window has no Q_Empresa or it holds no company.
BookCompany companyOfRun(karvo::Form *window);

// The book a window's run printed with `report` (produced already), from what
// the window provides (above). Throws karvo::Exception when the window keeps
// no fiscal book (no "Folha Inicial" or "Livro Inicial").
Book bookOfRun(karvo::Form *window, const karvo::report::Report *report);

// Makes `signer` the signer of the book the window's next run writes (kept
// as the window's property "bookSigner"); bookOfRun reads it back.
void setBookSigner(karvo::Form *window, const BookSigner &signer);
BookSigner bookSignerOf(const karvo::Form *window);

// The page of a term in a language (1 Portuguese, 2 Spanish, 3 English; any
// other number reads as 1).
karvo::report::Page termPage(const Book &book, Term term, int language);

// The PDF metadata of an archived report: its title (the book's name, or the
// report's title), the company as author, and the company's CNPJ and the
// period as subject.
karvo::report::PdfMetadata archiveMetadata(const QString &title, const BookCompany &company, const QDate &firstDay,
                                           const QDate &lastDay, bool pdfa);

// Writes a window's produced report for the archive: with `terms`, the
// opening term, the report's pages and the closing term, in the active
// language; with `pdfa`, as PDF/A-1b; always with the archive metadata.
void writeArchivedReport(karvo::Form *window, karvo::report::Report *report, const QString &pdfPath, bool terms,
                         bool pdfa);

} // namespace karvo::reports
