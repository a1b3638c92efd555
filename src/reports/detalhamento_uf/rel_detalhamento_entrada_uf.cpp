/*
 * Ties the "entrada" by-state window to its base class: the constructor builds the widgets with
 * setupUi before setUpWindow runs, and Imprime passes its Sender on to runReport.
 */
#include "reports/detalhamento_uf/rel_detalhamento_entrada_uf.h"

#include "ui_tf_rel_detalhamento_entrada_uf.h"

TF_Rel_Detalhamento_Entrada_UF *F_Rel_Detalhamento_Entrada_UF = nullptr;

TF_Rel_Detalhamento_Entrada_UF::TF_Rel_Detalhamento_Entrada_UF(QWidget *parent)
    : TByStateReportWindow(QStringLiteral("entrada"), parent), ui(std::make_unique<Ui::TF_Rel_Detalhamento_Entrada_UF>())
{
    ui->setupUi(this);
    setUpWindow();
}

TF_Rel_Detalhamento_Entrada_UF::~TF_Rel_Detalhamento_Entrada_UF()
{
    // Clears the global only while it still points here, so destroying an older window leaves a
    // newer one's reference intact.
    if (F_Rel_Detalhamento_Entrada_UF == this)
        F_Rel_Detalhamento_Entrada_UF = nullptr;
}

void TF_Rel_Detalhamento_Entrada_UF::Imprime(QObject *Sender)
{
    runReport(Sender);
}

void TF_Rel_Detalhamento_Entrada_UF::ppSummaryBand_GeralBeforePrint(QObject *)
{
    folha = 0;
}
