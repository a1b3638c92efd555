#pragma once
// The run steps that the five report windows share.
//
// Every report window collects its parameters the same way: a company memo
// (one company code per line) with its search, the period in two date boxes,
// the first page and the book number, and, in the two assessment registers,
// a nature of operation. A run then goes:
//
//   ValidatePeriodAndPage(...)        period and first page checks
//   StageCompanyList(...)             memo check, companies under key 1
//   if (!confirmPrinter(this, Sender)) return;   "&Imprime": the printer dialog
//   ... reset, bind and open the report's queries ...
//   showOrPrint(this, Sender, RB_Foo, Q_Foo);     preview, printer or batch PDF
//
// A failing check shows an error box with one OK button, moves the focus to the
// offending control and ends the run with the silent abort (karvo::Abort()).
// Errors of the database are not caught here: they reach the application's
// exception handler.

#include <QString>

class QLabel;
class QObject;
class QPlainTextEdit;
class QWidget;
class TcxDateEdit;
class TF_Print_Form5;
class TNumEdit;

namespace karvo {
class Form;
class Query;
namespace report {
class Image;
class Report;
} // namespace report
} // namespace karvo

namespace karvo::reports {

// --- company memo -------------------------------------------------------------

// FormShow: appends the session's current company code to the memo as a new
// last line.
void appendCurrentCompany(QPlainTextEdit *MemoEmpresa);

// The company search query: codigo_empresa "Empresa", the formatted name
// "Razão Social" and uf "UF" of the permitted companies, in no order. A
// non-empty comment is written between the leading select keyword and
// "* from(" ("select  /*PRG #2127*/ * from(").
QString companySearchSql(const QString &comment = QString());

// b_empresaClick: focus to the memo, the search dialog (F_PesquisaGlobal5) on
// the company search query; a confirmed row's code is appended as a new last
// line (also when the memo holds it already).
void searchCompany(karvo::Form *window, QPlainTextEdit *MemoEmpresa, const QString &comment = QString());

// MemoEmpresaKeyDown: F3 clicks b_empresa; the key is not consumed.
void memoEmpresaKeyDown(karvo::Form *window, QObject *b_empresa, int Key);

// --- nature of operation (the two assessment registers) -----------------------

enum class Register { Entries, Exits };

// The nature search query of a register ("Descrição", "Código").
QString natureSearchSql(Register which);

// b_naturezaClick: focus to Edit_Natureza, the search dialog on the nature
// search query; a confirmed code becomes the edit's value and the window's
// Edit_NaturezaExit runs at once with b_natureza as its sender.
void searchNature(karvo::Form *window, TNumEdit *Edit_Natureza, QObject *b_natureza, Register which);

// Edit_NaturezaKeyDown: F3 clicks b_natureza.
void naturezaKeyDown(karvo::Form *window, QObject *b_natureza, int Key);

// Edit_NaturezaExit: the nature's name in the label (and as its tool tip, for
// a label that cuts a long name), empty when there is no such nature,
// "< Todas >" (entries) or "< Todas>" (exits) for 0.
void naturezaExit(TNumEdit *Edit_Natureza, QLabel *lbNatureza, Register which);

// --- checks and staging --------------------------------------------------------

// Both date boxes hold a valid date (each box's own validation of its text),
// else "Período inicial e/ou final inválido" with the focus on the first box.
void ValidatePeriodDates(karvo::Form *window, TcxDateEdit *AdrockDateTimeEdit1, TcxDateEdit *AdrockDateTimeEdit2);

// Both dates valid (ValidatePeriodDates), the last not before
// the first ("Período inicial não pode ser maior que o final"), both with the
// focus on the first date box; the first page above 1 ("Folha inicial deve ser
// maior que 1 !", focus on the page field).
void ValidatePeriodAndPage(karvo::Form *window, TcxDateEdit *AdrockDateTimeEdit1,
                           TcxDateEdit *AdrockDateTimeEdit2, TNumEdit *Edit_Folha_Inicial);

// The memo must name a company: a memo that is empty or holds only blanks and
// empty lines is refused ("É necessário informar a empresa!"). Then key 1 is
// emptied and every non-blank line is looked up in Q_Empresa (parameter
// codigo_empresa = the line as typed): a line without a permitted company
// stops the run with "Empresa (<line>) não cadastrada!" (the companies of the
// earlier lines stay staged); each found company's codigo_empresa is staged
// under key 1 as a number. Q_Empresa stays open on the last company looked up.
void StageCompanyList(karvo::Form *window, QPlainTextEdit *MemoEmpresa, karvo::Query *Q_Empresa);

// Shows the error box of a failed check, moves the focus to `control` (when it
// can take it) and raises the silent abort.
[[noreturn]] void failCheck(karvo::Form *window, const QString &message, QWidget *control);

// --- output --------------------------------------------------------------------

// Whether the run was started by "&Imprime".
bool isPrintRun(const TF_Print_Form5 *window, const QObject *Sender);

// First output step: for a click on "&Imprime" shows the window's printer
// dialog; false when the user cancels it (the run ends there). "&Visualiza"
// and batch runs ask nothing.
bool confirmPrinter(TF_Print_Form5 *window, QObject *Sender);

// Last output step, after the run's queries are open:
//   - batch (window->batchOutput set) and "&Imprime": device "PDFFile" to
//     batchOutput.pdfPath (with terms or pdfa: writeArchivedReport, bookterms.h;
//     SOURCE_DATE_EPOCH, when set, is the printing date), then, when rowsPath
//     is set, the rows of `rows` as CSV (writeRowsCsv), when rowsDir is set,
//     every open query of the window (writeOpenQueries), and when xlsxPath is
//     set, the queries the report printed as a workbook (writeReportWorkbook);
//   - "&Imprime": device "Printer" on the printer chosen in PrintDialog1;
//   - "&Visualiza": device "Screen", shown in a new TF_Preview owned by the
//     window (F_Preview), released afterwards, also on failure.
//   With PrinterChoice::ReportDialog (the rate-by-CFOP window, which shows no
//   PrintDialog1), "&Imprime" lets the report print to a file and prints
//   through the report's own print dialog instead.
// batchOutput.progress (possibly empty) becomes the report's progress callback.
enum class PrinterChoice { WindowDialog, ReportDialog };
void showOrPrint(TF_Print_Form5 *window, QObject *Sender, karvo::report::Report *report, karvo::Query *rows,
                 PrinterChoice printer = PrinterChoice::WindowDialog);

// --- page headers ----------------------------------------------------------------

// A book or page number as the headers print it ("###000": 2 -> "002").
QString bookPageText(double number);

// The running counter of the by-state reports, run before each page header:
// folha grows by 1, or takes the first page when it is 0; livro takes the
// first book number while it is 0 and keeps its value afterwards.
void stepBookAndPage(double &livro, double &folha, const TNumEdit *Edit_Livro_Inicial,
                     const TNumEdit *Edit_Folha_Inicial);

// The company logo of a page header: loaded once per image (the image's "Tag"
// property becomes 1 on the first try, visible images only); any failure
// leaves the image empty and is not tried again.
void loadCompanyLogo(karvo::report::Image *image);

} // namespace karvo::reports
