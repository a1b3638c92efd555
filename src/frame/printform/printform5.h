#pragma once

// TF_Print_Form5: the base of the report windows.
//
// It gives a report window the white tool bar with "&Visualiza" (B_Visualiza),
// "&Imprime" (B_Imprime), the hidden "E&xportar" and "&Envia", "&Sair"
// (B_Sair) and a divider; the run guard around the window's run handler; the
// Enter-key rules of the parameter panel; the caption translator
// siLang_F_Print_Form5 linked to the library's language dispatcher; the
// printer dialog PrintDialog1; and Preview().
//
// Writing a report window
// -----------------------
// The base builds its tool bar in code (frame/bases/toolbarframe.h explains
// the mechanism); the report window's own .ui has a QDialog root named after
// the class, holding only the window's parameter controls in a layout, and
// binds the run handler to both buttons through window dynamic properties:
//
//   <widget class="QDialog" name="TF_Rel_Foo">
//    <property name="windowTitle"><string>Relatório Foo</string></property>
//    <property name="B_Visualiza.OnClick" stdset="0"><string notr="true">EmitirRelatorio</string></property>
//    <property name="B_Imprime.OnClick" stdset="0"><string notr="true">EmitirRelatorio</string></property>
//    <property name="OnShow" stdset="0"><string notr="true">FormShow</string></property>
//    <layout ...> Edit_DataInicial, MemoEmpresa ... </layout>
//   </widget>
//
//   class TF_Rel_Foo : public TF_Print_Form5 {
//       Q_OBJECT
//   public:
//       explicit TF_Rel_Foo(QWidget *parent = nullptr) : TF_Print_Form5(parent)
//       {
//           ui.setupUi(this);
//           siLang_F_Print_Form5->setItem(".windowTitle", {"Relatório Foo", "Informe Foo", "Foo report"});
//       }
//   public Q_SLOTS:
//       void FormShow(QObject *Sender) { TF_Print_Form5::FormShow(Sender); ... }
//       void EmitirRelatorio(QObject *Sender);   // Sender: B_Visualiza or B_Imprime
//   private:
//       Ui::TF_Rel_Foo ui;
//   };
//
// The window's content moves under the tool bar before it is first shown. A
// window that handles FormCreate, FormShow or FormKeyPress itself calls the
// base's handler first. A window may also name its handler B_VisualizaClick:
// it takes the place of the base's empty one (bind B_Imprime to it as well).
//
// Creation (FormCreate): the waiting messages are processed; the handlers bound
// to the clicks of B_Visualiza and B_Imprime are taken over into
// EventoVisualizaFilho / EventoImprimeFilho and the clicks rebound to the
// guarded run; the translator gets the base's caption entry (only when the
// window kept the caption "Relatorio" and has no entry of its own) and is
// linked to karvo::LanguageDispatcher::current(), which applies the active
// language to the window and to the message boxes.
//
// The guarded run of one click: the window's active control is set to none
// (the focused control's exit handler runs; if it raises, the click stops
// there); a click while a run is under way (a run that lets waiting messages
// be processed) ends with the silent abort, without a message; otherwise
// BotaoClicado is true while the stored handler runs with the clicked button
// as sender, and false again afterwards whatever happened. An error of the
// handler goes on to the application's exception handler; the next click runs
// normally.
//
// What the run handler does at its end: for B_Imprime, set the report's device
// type to "Printer" and print; otherwise set it to "Screen" and call
// Preview(Sender, report). To stop after its own warning it raises
// karvo::Abort().
//
// Export service (printform5_export.cpp). No control of the base calls it;
// a window that offers export calls the operations:
//   exportar_relatorio  the dialog TF_RelatorioExportar ("Excel" or "PDF" and a
//                       path; its hidden TF_Print_Form5 does the writing)
//   exportar_excel2     the query's rows, typed by field, to the workbook XLS,
//                       saved to the path without asking; afterwards offers
//                       to open it (OpenSpreadsheet)
//   exportar_pdf        the report to a PDF file, asking before it replaces one
//   exportar_excel      the query's rows through the spreadsheet application,
//                       each value as a number when its text reads as one,
//                       else as a date when it reads as one, else as text
// Every operation moves the query to its first row and leaves it after its last.

#include "platform/forms/form.h"
#include <QString>
#include <functional>
#include <memory>

class QEvent;
class QFrame;
class QPrintDialog;
class QPrinter;
class QToolButton;

namespace karvo {
class Query;
class Translator;
namespace office {
class Workbook;
}
namespace report {
class Report;
}
} // namespace karvo

class TF_Print_Form5 : public karvo::Form {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget *parent = nullptr);
    ~TF_Print_Form5() override;

    // Moves the window's content under the tool bar; runs once.
    void arrangeFrame();
    // Appends a button or divider to ToolBar1 (buttons get the tool-bar look).
    void addToToolBar(QWidget *control);

    // Shows Report in a new preview window (TF_Preview, owned by the
    // application object, kept in F_Preview) and releases the window
    // afterwards, also when the preview fails.
    void Preview(QObject *Sender, karvo::report::Report *Report);

    // The printer selection dialog (page numbers offered), made at first use.
    QPrintDialog *PrintDialog1();

    // A run started by one of the two buttons is under way.
    bool BotaoClicado = false;
    // The click handlers the window bound to B_Visualiza and B_Imprime.
    karvo::NotifyEvent EventoVisualizaFilho;
    karvo::NotifyEvent EventoImprimeFilho;

    karvo::Translator *siLang_F_Print_Form5 = nullptr;

    // --- export service ---------------------------------------------------------

    // Shows the export dialog (TF_RelatorioExportar, kept in
    // F_RelatorioExportar) modally with the three values, and releases it.
    void exportar_relatorio(karvo::Query *Q_Registro, karvo::report::Report *ppRelatorio, int NumeroTotalColunas);
    // Writes every row of Q_Registro into XLS and saves it to caminho: the
    // first worksheet is cleared and named "Relatório", one empty worksheet is
    // appended (one more each call). Header: the fields' display labels; cells
    // typed by field (office/querysheet.h; a null reads as 0 in number and
    // date fields, as empty text in the others). Any failure shows "Erro ao
    // Gerar Arquivo! ..." and leaves no half-written file under caminho.
    // Then asks whether to open the workbook.
    void exportar_excel2(karvo::Query *Q_Registro, const QString &caminho);
    // Asks before replacing an existing caminho (No: nothing written), prints
    // the report with the "PDFFile" device to caminho without a printer
    // dialog and says so. The report keeps the PDF device. Failures propagate.
    void exportar_pdf(karvo::report::Report *ppRelatorio, const QString &caminho);
    // Asks before replacing an existing caminho; writes the first
    // NumeroTotalColunas fields (0: all) of every row, the header with the
    // first row (no rows: no header either), through a new spreadsheet
    // application, saves, quits it and says so. Failures propagate.
    void exportar_excel(karvo::Query *Q_Registro, const QString &caminho, int NumeroTotalColunas);

    // The workbook exportar_excel2 writes; kept from one call to the next.
    std::unique_ptr<karvo::office::Workbook> XLS;

    // Batch output (no display): when pdfPath is set, a run started as by
    // "&Imprime" writes its report to that PDF file ("PDFFile" device) instead
    // of asking for a printer, and, when rowsPath is set, writes the rows of the
    // query the chosen layout prints to that CSV file; when rowsDir is set,
    // writes every query of the window that is open once the report is
    // produced to "<rowsDir>/<query name>.csv" and lists those files in
    // rowsFiles; when xlsxPath is set, writes a workbook there with one
    // worksheet per query the produced report printed (reports/common/
    // reportworkbook.h). terms puts the fiscal book's opening and closing terms
    // around the report's pages, pdfa writes the PDF as PDF/A-1b
    // (reports/common/bookterms.h). progress, when set, is told the number of
    // pages produced so far.
    struct BatchOutput {
        QString pdfPath;
        QString rowsPath;
        QString xlsxPath;
        QString rowsDir;
        QStringList rowsFiles;
        bool terms = false;
        bool pdfa = false;
        std::function<void(int pages)> progress;
        bool isSet() const { return !pdfPath.isEmpty(); }
    };
    BatchOutput batchOutput;

    QWidget *Panel_ToolBar = nullptr;
    QWidget *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QWidget *Bevel_Panel = nullptr;
    QToolButton *B_Visualiza = nullptr;
    QToolButton *B_Imprime = nullptr;
    QToolButton *B_Exportar = nullptr;
    QToolButton *B_Envia = nullptr;
    QToolButton *B_Sair = nullptr;
    QFrame *ToolButton1 = nullptr;

public Q_SLOTS:
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    // The base's bindings of the two buttons; they do nothing.
    void B_VisualizaClick(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    // Closes the window: a modal showing ends with mrCancel, a modeless
    // window is hidden.
    void B_SairClick(QObject *Sender);
    void ToolButton6Click(QObject *Sender);
    // Shows PrintDialog1.
    void B_ConfiguraClick(QObject *Sender);

protected:
    bool event(QEvent *event) override;

private:
    // Opens a finished workbook for the user: the desktop's handler for the
    // file, else LibreOffice, else the ".:: Advertência ::." warning.
    void OpenSpreadsheet(const QString &FileName);
    // One attempt each; they throw when the program cannot be reached.
    void OpenInExcel(const QString &FileName);
    void OpenInOpenOffice(const QString &FileName);

    void guardedRun(QObject *Sender, const karvo::NotifyEvent &handler);

    bool m_guardInstalled = false;
    QPrinter *m_printer = nullptr;
    QPrintDialog *m_printDialog = nullptr;
};
