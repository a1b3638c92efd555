#pragma once
// TF_Rel_Detalhamento_Entrada_UF: entries of the chosen companies summed by
// state of origin ("Geral"), or by state and CFOP ("Natureza Operação").
// Run handler: Imprime. The page counter restarts before a summary band prints.

#include "reports/detalhamento_uf/bystatewindow.h"

#include <memory>

namespace Ui {
class TF_Rel_Detalhamento_Entrada_UF;
}

class TF_Rel_Detalhamento_Entrada_UF : public TByStateReportWindow {
    Q_OBJECT
public:
    explicit TF_Rel_Detalhamento_Entrada_UF(QWidget *parent = nullptr);
    ~TF_Rel_Detalhamento_Entrada_UF() override;

public Q_SLOTS:
    // Both tool-bar buttons (Sender: B_Visualiza or B_Imprime).
    void Imprime(QObject *Sender);
    // Summary band of either report, before it prints: folha back to 0.
    void ppSummaryBand_GeralBeforePrint(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_Rel_Detalhamento_Entrada_UF> ui;
};

// The library-wide reference to the newest entries-by-state window (cleared
// when that window goes).
extern TF_Rel_Detalhamento_Entrada_UF *F_Rel_Detalhamento_Entrada_UF;
