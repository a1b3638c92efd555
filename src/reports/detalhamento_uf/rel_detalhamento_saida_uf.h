#pragma once
// TF_Rel_Detalhamento_Saida_UF: exits of the chosen companies summed by state
// of destination ("Geral"), or by state and CFOP ("Natureza Operação").
// Run handler: Impressao. The page counter restarts after a summary band has
// printed.

#include "reports/detalhamento_uf/bystatewindow.h"

#include <memory>

namespace Ui {
class TF_Rel_Detalhamento_Saida_UF;
}

class TF_Rel_Detalhamento_Saida_UF : public TByStateReportWindow {
    Q_OBJECT
public:
    explicit TF_Rel_Detalhamento_Saida_UF(QWidget *parent = nullptr);
    ~TF_Rel_Detalhamento_Saida_UF() override;

public Q_SLOTS:
    // Both tool-bar buttons (Sender: B_Visualiza or B_Imprime).
    void Impressao(QObject *Sender);
    // Summary band of either report, after it printed: folha back to 0.
    void ppSummaryBand_GeralAfterPrint(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_Rel_Detalhamento_Saida_UF> ui;
};

// The library-wide reference to the newest exits-by-state window (cleared when
// that window goes).
extern TF_Rel_Detalhamento_Saida_UF *F_Rel_Detalhamento_Saida_UF;
