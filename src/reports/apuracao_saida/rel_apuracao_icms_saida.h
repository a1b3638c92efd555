#pragma once
// TF_Rel_Apuracao_Icms_Saida: the ICMS/IPI assessment register of exits. The
// exit documents of the chosen companies over the period, totalled by CFOP
// (its whole-number part) and company ("Geral"), by CFOP and state ("Estado")
// or by CFOP, company and rate ("Alíquota"), for ICMS or IPI, each tax with
// its own queries, with an optional divergence line and list of divergent
// documents. Run handler: EmitirRelatorio (both tool-bar buttons).
//
// Queries (design texts in apuracaosaidadesign.h), children of the window
// named after their component: Q_Empresa, Q_Geral / Q_Total_Geral, Q_Estado /
// Q_Total_Estado, Q_Aliquota / Q_Total_Aliquota, their IPI twins (Q_Geral_IPI
// ...), Q_Divergencias. Layouts: RB_Geral, RB_GeralIPI, RB_Estado,
// RB_EstadoIPI, RB_Aliquota, RB_AliquotaIPI over the register query of their
// option and tax, RB_Vazio (no row in the register) over Q_Empresa.
//
// Differences from the entries register: the sub-level check box is always
// on and disabled (SUB_NIVEL is 1 on every query), no category list is staged
// (no key 3), the category picker lists sales-order categories and the
// category condition restricts the register and total queries only, never
// the divergence list; the register and total queries take no TIPO.

#include "reports/apuracao/apuracaowindow.h"

#include <memory>

namespace Ui {
class TF_Rel_Apuracao_Icms_Saida;
}

class TF_Rel_Apuracao_Icms_Saida : public TApuracaoReportWindow {
    Q_OBJECT
public:
    explicit TF_Rel_Apuracao_Icms_Saida(QWidget *parent = nullptr);
    ~TF_Rel_Apuracao_Icms_Saida() override;

    QToolButton *b_categoria = nullptr;   // sales-order category picker

    karvo::Query *Q_Empresa = nullptr;
    karvo::Query *Q_Geral = nullptr;
    karvo::Query *Q_Total_Geral = nullptr;
    karvo::Query *Q_Estado = nullptr;
    karvo::Query *Q_Total_Estado = nullptr;
    karvo::Query *Q_Aliquota = nullptr;
    karvo::Query *Q_Total_Aliquota = nullptr;
    karvo::Query *Q_Geral_IPI = nullptr;
    karvo::Query *Q_Total_Geral_IPI = nullptr;
    karvo::Query *Q_Estado_IPI = nullptr;
    karvo::Query *Q_Total_Estado_IPI = nullptr;
    karvo::Query *Q_Aliquota_IPI = nullptr;
    karvo::Query *Q_Total_Aliquota_IPI = nullptr;
    karvo::Query *Q_Divergencias = nullptr;

    // The register and total queries of an option and tax.
    karvo::Query *registerQuery(Option option, bool ipi) const;
    karvo::Query *totalQuery(Option option, bool ipi) const;

public Q_SLOTS:
    void b_categoriaClick(QObject *Sender);
    void MemoCategoriasKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void EmitirRelatorio(QObject *Sender);

    // Print time.
    void ppHeaderBand_GeralBeforePrint(QObject *Sender);
    void ppHeaderBandEstadoBeforePrint(QObject *Sender);
    void ppHeaderBandAliquotaBeforePrint(QObject *Sender);
    void ppHeaderBandVazioBeforePrint(QObject *Sender);
    void ppSummaryBand_GeralBeforePrint(QObject *Sender);
    void ppSummaryBand_EstadoBeforePrint(QObject *Sender);
    void ppSummaryBand_AliquotaBeforePrint(QObject *Sender);

private:
    void header(Option option);
    void summary(Option option);
    std::unique_ptr<Ui::TF_Rel_Apuracao_Icms_Saida> ui;
};

// The library-wide reference to the newest exits register window (cleared
// when that window goes).
extern TF_Rel_Apuracao_Icms_Saida *F_Rel_Apuracao_Icms_Saida;

namespace karvo {
class Form;
// Creates the window of "Ex_F_Rel_Apuracao_ICMS_Saida", owned by `owner`, not shown.
Form *createRelApuracaoIcmsSaida(QObject *owner);
} // namespace karvo
