#pragma once
// TF_RelatorioExportar: the export dialog of the report window base.
//
// The user picks the format ("Excel" or "PDF", "Excel" selected on showing)
// and the file (typed into `caminho`, or chosen with b_arquivo in SaveDialog1,
// default extension "xlsx"), and clicks "Sa&lvar" (B_Localiza; Alt+L, since Alt+S is "&Sair"):
//   - an empty path: "Não foi informado o caminho para salvar o arquivo. Por
//     favor, verifique!" and the focus goes to `caminho`;
//   - "PDF": exportar_pdf of the hidden instance with ppRelatorio and the path
//     with ".pdf" appended (always, whatever the path ends in);
//   - "Excel": exportar_excel2 of the hidden instance with Q_Registro and the
//     path as typed.
// The dialog stays open afterwards. Its creator sets the three public fields
// before showing it (TF_Print_Form5::exportar_relatorio).
//
// The exports are done by one hidden TF_Print_Form5 (F_Print_Form5), made when
// the dialog is created and released with it; its workbook XLS lives as long
// as the dialog, so every save adds one more empty worksheet to it.

#include "frame/bases/consult_form5.h"

#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QToolButton;
class TF_Print_Form5;

namespace Ui {
class TF_RelatorioExportar;
}

namespace karvo {
class Query;
namespace report {
class Report;
}
} // namespace karvo

class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget *parent = nullptr);
    ~TF_RelatorioExportar() override;

    // Creates the dialog (owned by the application object, kept in
    // F_RelatorioExportar), sets the three fields, shows it modally and
    // releases it, also when the showing fails.
    static void showFor(karvo::Query *Q_Registro, karvo::report::Report *ppRelatorio, int NumeroTotalColunas);

    // Set by the creator before showing.
    karvo::Query *Q_Registro = nullptr;
    karvo::report::Report *ppRelatorio = nullptr;
    int NumeroTotalColunas = 0;   // kept, not used by the dialog

    QLabel *Label1 = nullptr;
    QComboBox *cxComboFormaExportar = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *caminho = nullptr;
    QToolButton *b_arquivo = nullptr;
    // The file-save dialog, made at first use.
    QFileDialog *SaveDialog1();

public Q_SLOTS:
    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void FormShow(QObject *Sender);
    void b_arquivoClick(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_RelatorioExportar> ui;
    QFileDialog *m_saveDialog = nullptr;
};

// The dialog shown by exportar_relatorio, and the hidden instance that
// performs its exports (both null when there is none).
extern TF_RelatorioExportar *F_RelatorioExportar;
extern TF_Print_Form5 *F_Print_Form5;
