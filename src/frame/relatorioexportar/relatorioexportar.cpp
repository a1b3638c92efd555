/*
 * Lets the user choose a format and a path, and hands the actual writing to a hidden report
 * window. showFor creates the dialog, stores the query and the report in it and blocks until it is
 * closed. FormCreate makes the hidden window in F_Print_Form5, B_LocalizaClick calls its export
 * methods, and FormDestroy releases it, so a save is possible only between those two handlers.
 */
#include "frame/relatorioexportar/relatorioexportar.h"

#include "frame/bases/toolbarframe.h"
#include "frame/printform/printform5.h"
#include "platform/app/application.h"
#include "platform/app/messages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ui_tf_relatorioexportar.h"

TF_RelatorioExportar *F_RelatorioExportar = nullptr;
TF_Print_Form5 *F_Print_Form5 = nullptr;

TF_RelatorioExportar::TF_RelatorioExportar(QWidget *parent)
    : TF_Consult_Form5(parent), ui(std::make_unique<Ui::TF_RelatorioExportar>())
{
    ui->setupUi(this);
    // The public members point at the widgets of the generated form, which lets other code reach
    // them without knowing the Ui class.
    Label1 = ui->Label1;
    cxComboFormaExportar = ui->cxComboFormaExportar;
    Label11 = ui->Label11;
    caminho = ui->caminho;
    b_arquivo = ui->b_arquivo;
    B_Localiza->setIcon(karvo::frame::glyph(QStringLiteral("salvar")));   // it saves here, it does not search
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    // The pointer is cleared only if it still names this dialog, so a dialog destroyed late does
    // not wipe out the pointer to a newer one.
    if (F_RelatorioExportar == this)
        F_RelatorioExportar = nullptr;
}

void TF_RelatorioExportar::showFor(karvo::Query *Q_Registro, karvo::report::Report *ppRelatorio,
                                   int NumeroTotalColunas)
{
    auto *dialog = karvo::Form::create<TF_RelatorioExportar>();
    dialog->setOwner(karvo::app());
    F_RelatorioExportar = dialog;
    // Filled in after creation, so the constructor cannot rely on these values.
    dialog->Q_Registro = Q_Registro;
    dialog->ppRelatorio = ppRelatorio;
    dialog->NumeroTotalColunas = NumeroTotalColunas;
    try {
        dialog->showModal();
    } catch (...) {
        // Released here before the exception goes on to the caller, as the normal release below is
        // then not reached.
        dialog->release();
        throw;
    }
    dialog->release();
}

QFileDialog *TF_RelatorioExportar::SaveDialog1()
{
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this);
        m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        m_saveDialog->setDefaultSuffix(QStringLiteral("xlsx"));
        // The same dialog on every desktop; replacing a file is asked (or not)
        // by the export itself.
        m_saveDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    }
    return m_saveDialog;
}

void TF_RelatorioExportar::FormCreate(QObject *Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
    auto *exporter = karvo::Form::create<TF_Print_Form5>();
    exporter->setObjectName(QStringLiteral("F_Print_Form5"));
    exporter->setOwner(karvo::app());
    F_Print_Form5 = exporter;
}

void TF_RelatorioExportar::FormDestroy(QObject *Sender)
{
    TF_Consult_Form5::FormDestroy(Sender);
    if (F_Print_Form5) {
        F_Print_Form5->release();
        F_Print_Form5 = nullptr;
    }
}

void TF_RelatorioExportar::FormShow(QObject *Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    // If the list had no such entry, findText would give -1 and the box would show no selection.
    cxComboFormaExportar->setCurrentIndex(cxComboFormaExportar->findText(QStringLiteral("Excel")));
}

void TF_RelatorioExportar::b_arquivoClick(QObject *)
{
    QFileDialog *dialog = SaveDialog1();
    // Cancelling keeps the path that was already there.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        caminho->setText(dialog->selectedFiles().constFirst());
}

void TF_RelatorioExportar::B_LocalizaClick(QObject *Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    if (caminho->text().isEmpty()) {
        karvo::messageDlg(QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"),
                          karvo::MsgType::Information);
        setActiveControl(caminho);
        return;
    }
    const QString format = cxComboFormaExportar->currentText();
    // With "rel" chosen in the save dialog the path becomes "rel.xlsx", and a PDF export then
    // writes "rel.xlsx.pdf". The overwrite question is asked for that longer name.
    if (format == QLatin1String("PDF"))
        F_Print_Form5->exportar_pdf(ppRelatorio, caminho->text() + QStringLiteral(".pdf"));
    else if (format == QLatin1String("Excel"))
        F_Print_Form5->exportar_excel2(Q_Registro, caminho->text());
}
