#pragma once
// TF_AliquotaCFOPEntradaSaida: entries and exits of the chosen companies and
// period summed by register, CFOP and ICMS rate, with a subtotal per CFOP and
// a total per register ("Alíquota CFOP (Entrada/Saida)").
//
// The user chooses the companies (memo with search and F3), the period (both
// dates are today's when the window is shown; an empty or half-typed date is
// refused, a reversed period gives a report without rows), optionally a list of CFOPs
// (Edit2, codes separated by commas, or picked
// with SpeedButton3 or F3) and optionally a state (Edit1, typed in
// upper case; Label6 shows "< Todas >" once the empty box is left). Both
// tool-bar buttons run B_VisualizaClick: companies staged under key 1,
// Q_Relatorio reset to its design text (SQL_Relatorio), the CFOP list spliced
// into both branches as whole numbers only, the state bound as a value (null
// for every state; a state without a row in KARVO_MAT.ESTADO is refused),
// then preview, print (the report's own print dialog, print to file allowed)
// or, in batch, the PDF file. The page header shows the logo
// of the session's current company, loaded once per window.

#include "frame/printform/printform5.h"

#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TcxDateEdit;

namespace Ui {
class TF_AliquotaCFOPEntradaSaida;
}

namespace karvo {
class Query;
namespace report {
class QueryPipeline;
class Report;
} // namespace report
} // namespace karvo

class TF_AliquotaCFOPEntradaSaida : public TF_Print_Form5 {
    Q_OBJECT
public:
    explicit TF_AliquotaCFOPEntradaSaida(QWidget *parent = nullptr);
    ~TF_AliquotaCFOPEntradaSaida() override;

    // Controls (tab order: MemoEmpresa, the two dates, Edit2, Edit1).
    QPlainTextEdit *MemoEmpresa = nullptr;
    QToolButton *b_empresa = nullptr;
    TcxDateEdit *AdrockDateTimeEdit1 = nullptr;
    TcxDateEdit *AdrockDateTimeEdit2 = nullptr;
    QLineEdit *Edit2 = nullptr;          // CFOPs
    QToolButton *SpeedButton3 = nullptr; // the CFOP picker
    QLineEdit *Edit1 = nullptr;          // UF
    QLabel *Label6 = nullptr;            // "< Todas >" for an empty UF

    // Queries on "Data_Base", their pipelines and the report.
    karvo::Query *Q_Empresa = nullptr;
    karvo::Query *Q_Relatorio = nullptr;
    karvo::report::QueryPipeline *ppBDEPipeline1 = nullptr;   // Q_Relatorio
    karvo::report::QueryPipeline *ppBDEPipeline2 = nullptr;   // Q_Empresa
    karvo::report::Report *ppReport1 = nullptr;

    // The design text of Q_Relatorio, taken at creation; every run starts from it.
    QString SQL_Relatorio;

public Q_SLOTS:
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void b_empresaClick(QObject *Sender);
    void MemoEmpresaKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    // The CFOP picker (TF_ConsultaCFOPs), which writes the chosen codes into
    // Edit2 when the user confirms; F3 in Edit2 opens it (the key goes on).
    void SpeedButton3Click(QObject *Sender);
    void Edit2KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void Edit1Exit(QObject *Sender);
    // The run of both tool-bar buttons (Sender: B_Visualiza or B_Imprime).
    void B_VisualizaClick(QObject *Sender);
    void ppHeaderBand1BeforePrint(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_AliquotaCFOPEntradaSaida> ui;
    std::unique_ptr<karvo::report::QueryPipeline> m_relatorio;
    std::unique_ptr<karvo::report::QueryPipeline> m_empresa;
};

// The library-wide reference to the newest rate-by-CFOP window (cleared when
// that window goes).
extern TF_AliquotaCFOPEntradaSaida *F_AliquotaCFOPEntradaSaida;

namespace karvo {
class Form;
// Create the window of "Ex_F_AliquotaCFOPEntradaSaida", owned by `owner`, not
// shown; F_AliquotaCFOPEntradaSaida names it.
Form *createAliquotaCFOPEntradaSaida(QObject *owner);
} // namespace karvo
