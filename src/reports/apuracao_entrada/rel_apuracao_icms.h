#pragma once
// TF_Rel_Apuracao_Icms: the ICMS/IPI assessment register of entries. The
// entry documents of the chosen companies over the period, totalled by CFOP
// ("Geral"), by CFOP and state ("Estado") or by CFOP and rate ("Alíquota"),
// for ICMS or IPI, with an optional divergence line and list of divergent
// documents. Run handler: EmitirRelatorio (both tool-bar buttons).
//
// Queries (design texts in apuracaoentradadesign.h): Q_Empresa, Q_Categoria,
// Q_Geral / Q_Total_Geral, Q_Estado / Q_Total_Estado, Q_Aliquota /
// Q_Total_Aliquota, Q_Divergencias. Layouts: RB_Geral, RB_GeralIPI, RB_Estado,
// RB_EstadoIPI, RB_Aliquota, RB_AliquotaIPI over the register query of their
// option, RB_Vazio (no row in the register) over Q_Empresa.
//
// A run: period and sheet checks; the category memo (whole numbers separated
// by commas, else refused with the focus in MemoCategorias); companies under
// key 1; the categories of the list (all when the memo is empty) under key 3;
// Q_Divergencias when "Exibir Divergências" is checked; the printer dialog for
// "&Imprime"; the register and total queries of the option; the output. The
// register query is closed at the end; the total query and Q_Divergencias stay
// open until the next run.

#include "reports/apuracao/apuracaowindow.h"

#include <memory>

namespace Ui {
class TF_Rel_Apuracao_Icms;
}

class TF_Rel_Apuracao_Icms : public TApuracaoReportWindow {
    Q_OBJECT
public:
    explicit TF_Rel_Apuracao_Icms(QWidget *parent = nullptr);
    ~TF_Rel_Apuracao_Icms() override;

    QToolButton *SpeedButton1 = nullptr;   // category picker

    karvo::Query *Q_Empresa = nullptr;
    karvo::Query *Q_Categoria = nullptr;
    karvo::Query *Q_Geral = nullptr;
    karvo::Query *Q_Total_Geral = nullptr;
    karvo::Query *Q_Estado = nullptr;
    karvo::Query *Q_Total_Estado = nullptr;
    karvo::Query *Q_Aliquota = nullptr;
    karvo::Query *Q_Total_Aliquota = nullptr;
    karvo::Query *Q_Divergencias = nullptr;

    // The design text of Q_Categoria, saved when the window is shown.
    QString BkpCategoria;

    // The label names of the register layouts.
    static const LayoutNames &names(karvo::report::Report *layout, const TF_Rel_Apuracao_Icms *window);

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void MemoCategoriasKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void EmitirRelatorio(QObject *Sender);

    // Print time.
    void ppHeaderBand1BeforePrint(QObject *Sender);
    void ppHeaderBandEstadoBeforePrint(QObject *Sender);
    void ppHeaderBandAliquotaBeforePrint(QObject *Sender);
    void ppHeaderBandVazioBeforePrint(QObject *Sender);
    void ppSummaryBand_IcmsGeralBeforePrint(QObject *Sender);
    void ppSummaryBand_EstadoBeforePrint(QObject *Sender);
    void ppSummaryBand_AliquotaBeforePrint(QObject *Sender);

private:
    void header(karvo::report::Report *icms, karvo::report::Report *ipi);
    void summary(karvo::report::Report *icms, karvo::report::Report *ipi, karvo::Query *registerQuery,
                 karvo::Query *totalQuery);
    std::unique_ptr<Ui::TF_Rel_Apuracao_Icms> ui;
};

// The library-wide reference to the newest entries register window (cleared
// when that window goes).
extern TF_Rel_Apuracao_Icms *F_Rel_Apuracao_Icms;

namespace karvo {
class Form;
// Creates the window of "Ex_F_Rel_Apuracao_ICMS", owned by `owner`, not shown.
Form *createRelApuracaoIcms(QObject *owner);
} // namespace karvo
