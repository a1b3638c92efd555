// The export service of the report window base: the export dialog, workbooks
// of a query's rows, a report as PDF, and opening a finished workbook.

#include "frame/printform/printform5.h"

#include "frame/relatorioexportar/relatorioexportar.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/messages.h"
#include "platform/db/query.h"
#include "platform/office/launcher.h"
#include "platform/office/querysheet.h"
#include "platform/office/spreadsheetapp.h"
#include "platform/office/workbook.h"
#include "platform/report/report.h"

#include <QFileInfo>

namespace {

const QString kOverwrite = QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");

// The overwrite question before a file that exists (links followed) is
// replaced; false when the user answers No.
bool mayWrite(const QString &caminho)
{
    // A missing file needs no question, so the box appears only when something would be replaced.
    if (!QFileInfo::exists(caminho))
        return true;
    // Only mrYes lets the export go on; any other result of the box leaves the file alone.
    return karvo::messageDlg(kOverwrite, karvo::MsgType::Warning, karvo::ButtonsYesNo) == karvo::mrYes;
}

} // namespace

// Returns when the modal dialog has been closed and released. The dialog keeps the bare pointers
// meanwhile, so the query and the report must stay alive for the whole call.
void TF_Print_Form5::exportar_relatorio(karvo::Query *Q_Registro, karvo::report::Report *ppRelatorio,
                                        int NumeroTotalColunas)
{
    TF_RelatorioExportar::showFor(Q_Registro, ppRelatorio, NumeroTotalColunas);
}

void TF_Print_Form5::exportar_excel2(karvo::Query *Q_Registro, const QString &caminho)
{
    // The whole body sits in the try block, so a failure at any step, from reaching the first
    // worksheet to asking the final question, ends in the same message and does not reach the
    // caller.
    try {
        karvo::office::Worksheet &sheet = XLS->sheet(0);
        sheet.clear();
        // Kept in the workbook because OpenSpreadsheet below takes the path from there.
        XLS->fileName = caminho;
        XLS->addSheet();
        sheet.setName(QStringLiteral("Relatório"));
        // Tested after the worksheet was cleared and the extra one added, so a call without a
        // query still changes XLS. Nothing is saved, and the user sees the general message while
        // this text goes to the log.
        if (!Q_Registro)
            throw karvo::Exception(QStringLiteral("No query to export."));
        karvo::office::writeQuerySheet(sheet, *Q_Registro);
        XLS->save(caminho);
        if (karvo::messageBox(QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"),
                              QStringLiteral(".:: Processo Concluído ::."), karvo::MsgType::Confirmation,
                              karvo::ButtonsYesNo)
            == karvo::mrYes)
            OpenSpreadsheet(XLS->fileName);
    } catch (const std::exception &error) {
        // The user gets the one message; the cause goes to the log.
        qWarning("exportar_excel2: %s", error.what());
        // Shown whatever the cause was, a null query or a failed save alike; look in the log for
        // the real reason.
        karvo::messageDlg(QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                                         "Office ou OpenOffice."),
                          karvo::MsgType::Information);
    } catch (...) {
        // Something thrown that is no std::exception carries no text, so here nothing is logged.
        karvo::messageDlg(QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                                         "Office ou OpenOffice."),
                          karvo::MsgType::Information);
    }
}

void TF_Print_Form5::exportar_pdf(karvo::report::Report *ppRelatorio, const QString &caminho)
{
    // Asked before the report is touched: after a No it still has its former device and file name.
    if (!mayWrite(caminho))
        return;
    // Device, file name and dialog setting must all be in place before print(), which produces the
    // file from them.
    ppRelatorio->setDeviceType(QStringLiteral("PDFFile"));
    ppRelatorio->setTextFileName(caminho);
    ppRelatorio->setShowPrintDialog(false);
    ppRelatorio->print();
    karvo::messageDlg(kExported, karvo::MsgType::Information);
}

void TF_Print_Form5::exportar_excel(karvo::Query *Q_Registro, const QString &caminho, int NumeroTotalColunas)
{
    // Asked before the spreadsheet application object is made, so a No costs nothing.
    if (!mayWrite(caminho))
        return;
    karvo::office::SpreadsheetApplication excel;
    // A new application holds no workbook: the data goes to the first
    // worksheet of a new single-worksheet workbook.
    karvo::office::Worksheet &sheet = (excel.workbookCount() == 0 ? excel.addWorkbook() : excel.workbook(1)).sheet(0);
    // A count other than 0 is used as given and must not exceed the query's field count, since
    // each column asks for the field of the same index.
    if (NumeroTotalColunas == 0)
        NumeroTotalColunas = Q_Registro->fieldCount();

    Q_Registro->first();
    {
        karvo::SqlWaitCursor wait;
        // The counter is also the worksheet row, counted from 0: the header takes row 0 and the
        // first record row 1.
        for (int row = 1; !Q_Registro->eof(); ++row, Q_Registro->next()) {
            for (int c = 1; c <= NumeroTotalColunas; ++c) {
                karvo::Field &field = Q_Registro->field(c - 1);
                const int column = c - 1;
                // The header is written while the first record is handled. A column narrower than
                // its label is widened to the label's length plus 3: a label of 12 characters
                // gives a width of 15.
                if (row == 1) {
                    const QString label = field.displayLabel();
                    if (sheet.columnWidth(column) < label.size())
                        sheet.setColumnWidth(column, label.size() + 3);
                    sheet.writeText(0, column, label);
                }
                // The value's text under the process-wide settings decides the cell.
                const QString text = karvo::variantToText(field.asVariant());
                // Widths only grow. A text of 20 characters in a column of width 15 sets it to 30,
                // and a later one of 25 then fits without another change.
                if (!field.isNull() && sheet.columnWidth(column) < text.size())
                    sheet.setColumnWidth(column, text.size() + 10);
                // Does not decide whether the cell becomes a number, only which value goes into
                // it.
                const bool numeric = field.dataType() == karvo::FieldType::Float
                                     || field.dataType() == karvo::FieldType::Integer;
                double number = 0;
                QDateTime date;
                // The text is tried as a number before it is tried as a date, whatever the field's
                // type: a text field holding "12" becomes the number 12. A Float or Integer field
                // writes its own value instead of the one read back from the text, so nothing lost
                // in formatting reaches the cell.
                if (karvo::tryStrToFloat(text, number))
                    sheet.writeNumber(row, column, numeric ? field.asFloat() : number);
                else if (karvo::tryStrToDateTime(text, date))
                    sheet.writeDateTime(row, column,
                                        field.dataType() == karvo::FieldType::DateTime ? field.asDateTime() : date);
                else
                    sheet.writeText(row, column, text);
            }
        }
    }
    // Workbooks are counted from 1 here, worksheets and columns from 0. The save has to come
    // before quit().
    excel.saveAs(1, caminho);
    excel.quit();
    karvo::messageDlg(kExported, karvo::MsgType::Information);
}

// An exception from the first way of opening is swallowed because it only means that the second is
// tried. The warning appears when both have thrown, so the caller sees no exception from either
// attempt.
void TF_Print_Form5::OpenSpreadsheet(const QString &FileName)
{
    try {
        OpenInExcel(FileName);
        return;
    } catch (...) {
    }
    try {
        OpenInOpenOffice(FileName);
        return;
    } catch (...) {
    }
    karvo::messageBox(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                                     "Verifique se algum destes softwares estão instalado!"),
                      QStringLiteral(".:: Advertência ::."), karvo::MsgType::Warning);
}

void TF_Print_Form5::OpenInExcel(const QString &FileName)
{
    karvo::office::openWithDesktop(FileName);
}

void TF_Print_Form5::OpenInOpenOffice(const QString &FileName)
{
    karvo::office::openWithOfficeSuite(FileName);
}
