/*
 * Takes a report run from the window's input controls to paper, screen or files. The searches fill
 * the company memo and the nature field, the checks stop a bad run by throwing, and
 * StageCompanyList turns the memo's lines into in-list 1. The sender then decides the output:
 * confirmPrinter and showOrPrint both test it with isPrintRun, so they need the same sender.
 * confirmPrinter comes first because showOrPrint copies the choices left in the window's dialog.
 */
#include "reports/common/reportsteps.h"

#include "data/dbroutines.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "frame/preview/preview.h"
#include "frame/printform/printform5.h"
#include "lookup/pesquisaglobal5/pesquisaglobal5.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/messages.h"
#include "platform/db/query.h"
#include "platform/forms/form.h"
#include "platform/forms/keys.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "reports/common/reportworkbook.h"
#include "reports/common/bookterms.h"
#include "reports/common/rowscsv.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

namespace karvo::reports {

namespace {

TF_PesquisaGlobal5 *searchDialog()
{
    if (!F_PesquisaGlobal5)
        throw Exception(QStringLiteral("The search dialog is not available"));
    return F_PesquisaGlobal5;
}

// The printer the user chose in the window's dialog becomes the report's.
void takePrinterSettings(const QPrinter &chosen, QPrinter &target)
{
    // The name goes first because setting it can change a QPrinter's output format, which the next
    // line then fixes. Page size, orientation and margins are not copied, so the report keeps its
    // own.
    target.setPrinterName(chosen.printerName());
    target.setOutputFormat(chosen.outputFormat());
    target.setOutputFileName(chosen.outputFileName());
    target.setCopyCount(chosen.copyCount());
    target.setCollateCopies(chosen.collateCopies());
    target.setDuplex(chosen.duplex());
    target.setColorMode(chosen.colorMode());
    target.setPrintRange(chosen.printRange());
    target.setFromTo(chosen.fromPage(), chosen.toPage());
}

} // namespace

// --- company memo -----------------------------------------------------------------

void appendCurrentCompany(QPlainTextEdit *MemoEmpresa)
{
    const QVariant company = CurrentCompany();
    // Appending puts the code on a line of its own, the form that StageCompanyList splits the memo
    // into.
    MemoEmpresa->appendPlainText(QString::number(company.toLongLong()));
}

QString companySearchSql(const QString &comment)
{
    const QString head = comment.isEmpty() ? QStringLiteral("select * from(")
                                           : QStringLiteral("select  ") + comment + QStringLiteral(" * from(");
    // The to_char mask keeps a blank for the sign, so company 7 is listed as "( 07) " followed by
    // its name.
    return head
           + QStringLiteral("\nselect e.codigo_empresa \"Empresa\",\n"
                            "       '(' || to_char(e.codigo_empresa, '09') || ') ' || e.razao_social \"Razão Social\",\n"
                            "       e.uf \"UF\"\n"
                            "  from karvo_fis.empresa e\n"
                            " where e.codigo_empresa in (select p.codigo_empresa from karvo.empresas_permitidas p))");
}

void searchCompany(Form *window, QPlainTextEdit *MemoEmpresa, const QString &comment)
{
    window->setActiveControl(MemoEmpresa);
    const QVariant code = searchDialog()->Open(companySearchSql(comment), 1, 2, 2, pgWordSearch, QString());
    // A null code means that no row was confirmed, and the memo stays as it was.
    if (!code.isNull())
        MemoEmpresa->appendPlainText(Field::textOf(code));
}

void memoEmpresaKeyDown(Form *window, QObject *b_empresa, int Key)
{
    if (Key == vk::F3)
        window->clickControl(b_empresa);
}

// --- nature of operation ----------------------------------------------------------

QString natureSearchSql(Register which)
{
    // Two pieces, joined with no blank between the "Código" alias and FROM.
    const QString select = which == Register::Entries
                               ? QStringLiteral("select /*PRG #2127*/ nome \"Descrição\", Codigo_natureza_operacao \"Código\"")
                               : QStringLiteral("select /*PRG# 2128*/  nome \"Descrição\", Codigo_natureza_operacao \"Código\"");
    // The closing quote of the alias ends the identifier, so the SQL parses without a blank before
    // FROM.
    return select + QStringLiteral("FROM KARVO_mat.natureza_operacao");
}

void searchNature(Form *window, TNumEdit *Edit_Natureza, QObject *b_natureza, Register which)
{
    window->setActiveControl(Edit_Natureza);
    const QVariant code = searchDialog()->Open(natureSearchSql(which), 2, 1, 1, pgWordSearch, QString());
    if (!code.isNull()) {
        Edit_Natureza->setValue(code.toDouble());
        // The focus is still in the field, so no exit has happened yet; running the handler now
        // brings the label in line with the new code.
        window->invokeHandler(QStringLiteral("Edit_NaturezaExit"), b_natureza);
    }
}

void naturezaKeyDown(Form *window, QObject *b_natureza, int Key)
{
    if (Key == vk::F3)
        window->clickControl(b_natureza);
}

void naturezaExit(TNumEdit *Edit_Natureza, QLabel *lbNatureza, Register which)
{
    const double code = Edit_Natureza->value();
    // Code 0 stands for no filter and needs no lookup. The tool tip is cleared too, or the name of
    // an earlier code would remain on it.
    if (code == 0) {
        lbNatureza->setText(which == Register::Entries ? QStringLiteral("< Todas >") : QStringLiteral("< Todas>"));
        lbNatureza->setToolTip(QString());
        return;
    }
    const QVariant name = which == Register::Entries
                              ? LookupValue(QStringLiteral("KARVO_mat.natureza_operacao"), QStringLiteral("nome"),
                                            QStringLiteral("codigo_natureza_operacao"), QString(), code)
                              : LookupValue(QStringLiteral("KARVO_MAT.Natureza_Operacao"), QStringLiteral("Nome"),
                                            QStringLiteral("codigo_natureza_operacao"), QString(), code);
    // An unknown code is not an error here: the label and its tool tip just become empty.
    lbNatureza->setText(name.isNull() ? QString() : variantToText(name));
    // The label may cut a long name: the whole name is its tool tip.
    lbNatureza->setToolTip(lbNatureza->text());
}

// --- checks and staging -------------------------------------------------------------

void failCheck(Form *window, const QString &message, QWidget *control)
{
    messageDlg(message, MsgType::Error);
    // A window run without being shown (batch) has no focus to move.
    if (control && control->isVisible() && control->isEnabled())
        window->setActiveControl(control);
    // The abort unwinds through the calling check and the run itself, so callers need no result to
    // test and code after a failed check is not reached.
    Abort();
}

void ValidatePeriodDates(Form *window, TcxDateEdit *AdrockDateTimeEdit1, TcxDateEdit *AdrockDateTimeEdit2)
{
    if (!AdrockDateTimeEdit1->isValidDate() || !AdrockDateTimeEdit2->isValidDate())
        failCheck(window, QStringLiteral("Período inicial e/ou final inválido"), AdrockDateTimeEdit1);
}

void ValidatePeriodAndPage(Form *window, TcxDateEdit *AdrockDateTimeEdit1, TcxDateEdit *AdrockDateTimeEdit2,
                           TNumEdit *Edit_Folha_Inicial)
{
    ValidatePeriodDates(window, AdrockDateTimeEdit1, AdrockDateTimeEdit2);
    // Both dates are known to be valid here, since the call above does not return otherwise. Equal
    // dates pass, giving a period of one day.
    if (AdrockDateTimeEdit2->date() < AdrockDateTimeEdit1->date())
        failCheck(window, QStringLiteral("Período inicial não pode ser maior que o final"), AdrockDateTimeEdit1);
    // The opening term takes the sheet before the first page: 2 leaves it sheet 1, while 1 would
    // leave it sheet 0.
    if (Edit_Folha_Inicial->value() <= 1)
        failCheck(window, QStringLiteral("Folha inicial deve ser maior que 1 !"), Edit_Folha_Inicial);
}

void StageCompanyList(Form *window, QPlainTextEdit *MemoEmpresa, Query *Q_Empresa)
{
    // A memo of blanks and empty lines names no company: it is an empty memo
    // (a run on it would print no company, or the one of an earlier run).
    const QString text = MemoEmpresa->toPlainText();
    if (text.trimmed().isEmpty())
        failCheck(window, QStringLiteral("É necessário informar a empresa!"), MemoEmpresa);

    // Without this, companies staged by an earlier run would be printed too. It follows the empty
    // check, so a refused empty memo leaves the list untouched.
    ClearInList(1);
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // The query must be closed first so that opening it again runs it with this line's code.
        Q_Empresa->close();
        Q_Empresa->paramByName(QStringLiteral("codigo_empresa")).setAsString(line);
        Q_Empresa->open();
        if (Q_Empresa->isEmpty())
            failCheck(window, QStringLiteral("Empresa (") + line + QStringLiteral(") não cadastrada!"), MemoEmpresa);
        // The staged number comes from the row found, not from the typed text, so a line "07" that
        // matches company 7 is staged as 7. A company on two lines is passed on twice.
        AddToInList(1, QVariant(Q_Empresa->fieldByName(QStringLiteral("codigo_empresa")).asFloat()));
    }
}

// --- output --------------------------------------------------------------------------

bool isPrintRun(const TF_Print_Form5 *window, const QObject *Sender)
{
    // A null sender is no print run, so showOrPrint previews it.
    return Sender && Sender == static_cast<const QObject *>(window->B_Imprime);
}

bool confirmPrinter(TF_Print_Form5 *window, QObject *Sender)
{
    // A batch run must not wait for an answer to a modal dialog.
    if (!isPrintRun(window, Sender) || window->batchOutput.isSet())
        return true;
    return window->PrintDialog1()->exec() == QDialog::Accepted;
}

void showOrPrint(TF_Print_Form5 *window, QObject *Sender, report::Report *report, Query *rows, PrinterChoice printer)
{
    const TF_Print_Form5::BatchOutput &batch = window->batchOutput;
    // Set before the branches so that it holds for each kind of output; an empty callback also
    // replaces one left by an earlier run.
    report->setProgressCallback(batch.progress);

    // Tested before the other print branches, whose conditions a batch run can also meet, so it
    // never opens a dialog or prints on paper. Batch settings with another sender still lead to
    // the preview.
    if (isPrintRun(window, Sender) && batch.isSet()) {
        report->setDeviceType(QStringLiteral("PDFFile"));
        report->setTextFileName(batch.pdfPath);
        // A reproducible run prints SOURCE_DATE_EPOCH's moment as its date.
        if (const std::optional<QDateTime> epoch = report::sourceDateEpoch())
            report->setPrintDateTime(*epoch);
        if (batch.terms || batch.pdfa)
            writeArchivedReport(window, report, batch.pdfPath, batch.terms, batch.pdfa);
        else
            report->print();
        // The exports follow the printing, so they describe the run just printed. With null rows
        // no CSV is written, even when its path is set.
        if (!batch.rowsPath.isEmpty() && rows)
            writeRowsCsv(*rows, batch.rowsPath);
        // The file list is stored through the window because batch is a const reference to the
        // same settings.
        if (!batch.rowsDir.isEmpty())
            window->batchOutput.rowsFiles = writeOpenQueries(window, batch.rowsDir);
        if (!batch.xlsxPath.isEmpty())
            writeReportWorkbook(*report, batch.xlsxPath);
        return;
    }

    // Must precede the plain print branch, whose condition is true here as well.
    if (isPrintRun(window, Sender) && printer == PrinterChoice::ReportDialog) {
        report->setAllowPrintToFile(true);
        report->setDeviceType(QStringLiteral("Printer"));
        report->setShowPrintDialog(true);
        report->print();
        return;
    }

    // If the dialog or its printer is absent, the report prints with its own printer settings.
    if (isPrintRun(window, Sender)) {
        report->setDeviceType(QStringLiteral("Printer"));
        // The window asked already (confirmPrinter): print where the user chose.
        if (QPrintDialog *dialog = window->PrintDialog1(); dialog && dialog->printer())
            takePrinterSettings(*dialog->printer(), *report->printer());
        report->setShowPrintDialog(false);
        report->print();
        return;
    }

    report->setDeviceType(QStringLiteral("Screen"));
    auto *preview = Form::create<TF_Preview>();
    preview->setOwner(window);
    F_Preview = preview;
    // The window owns the preview, so without a release on both paths a form could linger until
    // the window goes. The rethrow still lets the caller see the error.
    try {
        preview->Execute(report);
    } catch (...) {
        preview->release();
        throw;
    }
    preview->release();
}

// --- page headers ------------------------------------------------------------------------

QString bookPageText(double number)
{
    // The three zeros force at least three digits and longer numbers are not cut: 12 gives "012",
    // 1234 gives "1234".
    return formatFloat(QStringLiteral("###000"), number);
}

void stepBookAndPage(double &livro, double &folha, const TNumEdit *Edit_Livro_Inicial, const TNumEdit *Edit_Folha_Inicial)
{
    // Zero marks a counter that has not started, so the caller restarts the numbering by setting
    // folha to 0. With first page 2, successive calls give 2, 3, 4, while a first book number of 5
    // stays 5.
    if (folha != 0)
        folha += 1;
    else
        folha = Edit_Folha_Inicial->value();
    if (livro == 0)
        livro = Edit_Livro_Inicial->value();
}

void loadCompanyLogo(report::Image *image)
{
    // An invisible image is left unmarked, so it can still load if it is shown later.
    if (!image->isVisible() || image->property("Tag").toInt() == 1)
        return;
    // Marked before the attempt, so that a failing load is not repeated for each page header.
    image->setProperty("Tag", 1);
    try {
        std::unique_ptr<QImage> logo = CompanyLogo();
        if (logo && !logo->isNull())
            image->setImage(*logo);
    } catch (...) {
        // No logo, no row or a database error: the header prints without it.
    }
}

} // namespace karvo::reports
