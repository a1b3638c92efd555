/*
 * Ties the "saida" by-state window to its base class: the constructor builds the widgets with
 * setupUi before setUpWindow runs, and Impressao passes its Sender on to runReport.
 */
#include "reports/detalhamento_uf/rel_detalhamento_saida_uf.h"

#include "ui_tf_rel_detalhamento_saida_uf.h"

TF_Rel_Detalhamento_Saida_UF *F_Rel_Detalhamento_Saida_UF = nullptr;

TF_Rel_Detalhamento_Saida_UF::TF_Rel_Detalhamento_Saida_UF(QWidget *parent)
    : TByStateReportWindow(QStringLiteral("saida"), parent), ui(std::make_unique<Ui::TF_Rel_Detalhamento_Saida_UF>())
{
    ui->setupUi(this);
    setUpWindow();
}

TF_Rel_Detalhamento_Saida_UF::~TF_Rel_Detalhamento_Saida_UF()
{
    // A newer window may hold the global by now; only this window's own reference is cleared.
    if (F_Rel_Detalhamento_Saida_UF == this)
        F_Rel_Detalhamento_Saida_UF = nullptr;
}

void TF_Rel_Detalhamento_Saida_UF::Impressao(QObject *Sender)
{
    runReport(Sender);
}

void TF_Rel_Detalhamento_Saida_UF::ppSummaryBand_GeralAfterPrint(QObject *)
{
    folha = 0;
}
