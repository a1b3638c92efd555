#pragma once
// TF_ProcessarContabilizacaoInconsistencia: the list of the accounting
// inconsistencies that the host's online accounting recorded, with a printed
// report of them.
//
// Only the message window opens it (TF_Erro::Translate, for an error marked
// "CTB_ONLINE"): it creates the window, reopens Q_Inconsistencia, shows the
// window modally when there is at least one row, and releases it. The grid
// shows the first 250 characters of each description (the computed column
// DESCRICAO); the report prints DESCRICAO_ERRO whole.

#include "errors/querypipeline.h"
#include "frame/bases/single_form5.h"

#include <QString>
#include <memory>

namespace Ui {
class TF_ProcessarContabilizacaoInconsistencia;
}

namespace karvo {
class Query;
class QueryModel;
namespace report {
class Report;
}
} // namespace karvo

class QFrame;
class QLabel;
class QTableView;
class QToolButton;
class QWidget;

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    // Builds the window and opens Q_Inconsistencia (a failure to open it
    // propagates out of the construction).
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Company and period lines of the printed report (filled by FormCreate).
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    QFrame *ToolButton1 = nullptr;
    QToolButton *B_Imprime = nullptr;
    karvo::Query *Q_Inconsistencia = nullptr;
    karvo::QueryModel *DS_Inconsistencia = nullptr;
    QWidget *cxGrid1 = nullptr;
    QTableView *cxGrid1DBTableView1 = nullptr;
    // The footer under the company column: "Total:" and the number of rows.
    QLabel *cxGrid1DBTableView1Footer = nullptr;
    karvo::report::QueryPipeline *Q_Relatorio = nullptr;
    karvo::report::Report *Relatorio = nullptr;

public Q_SLOTS:
    // The base's creation handler, then the company and period lines.
    void FormCreate(QObject *Sender);
    // Prints the report on a printer chosen in the print dialog.
    void B_ImprimeClick(QObject *Sender);
    // Puts the company and period lines into the report's header.
    void RelatorioBeforePrint(QObject *Sender);

private:
    void setUpColumns();
    void updateFooter();

    std::unique_ptr<Ui::TF_ProcessarContabilizacaoInconsistencia> ui;
    std::unique_ptr<karvo::report::QueryPipeline> m_pipeline;
};
