#pragma once
// What the two by-state report windows (entries: TF_Rel_Detalhamento_Entrada_UF,
// exits: TF_Rel_Detalhamento_Saida_UF) have in common.
//
// Each window has the company memo with its search, the period, the first page
// and book number, and the option "Geral" (RadioButton3, RB_Geral over Q_Geral)
// or "Natureza Operação" (RadioButton4, RB_Natureza over Q_Natureza). A run
// checks the parameters, stages the companies under key 1, opens the chosen
// query with DATA_INICIAL and DATA_FINAL and previews, prints or (batch)
// writes the report. The page headers print the company on which Q_Empresa
// stands (the memo's last company), the period, and the book and page numbers
// of a running counter (livro, folha) that lives as long as the window: the
// page number restarts at "Folha Inicial" with every report, the book number
// is taken once, on the window's first printed page.
//
// The concrete windows supply the .ui (controls by the names below), the run
// handler bound to both buttons and the counter reset on the summary bands.

#include "frame/printform/printform5.h"

#include <QString>
#include <memory>

class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class TcxDateEdit;
class TNumEdit;

namespace karvo {
class Query;
namespace report {
class QueryPipeline;
class Report;
} // namespace report
} // namespace karvo

class TByStateReportWindow : public TF_Print_Form5 {
    Q_OBJECT
    // The book number the pages print, for the archive terms (bookterms.h).
    Q_PROPERTY(double livro MEMBER livro)
public:
    ~TByStateReportWindow() override;

    // Controls (from the window's .ui).
    QPlainTextEdit *MemoEmpresa = nullptr;
    QToolButton *b_empresa = nullptr;
    TcxDateEdit *AdrockDateTimeEdit1 = nullptr;
    TcxDateEdit *AdrockDateTimeEdit2 = nullptr;
    TNumEdit *Edit_Folha_Inicial = nullptr;
    TNumEdit *Edit_Livro_Inicial = nullptr;
    QRadioButton *RadioButton3 = nullptr;   // "Geral"
    QRadioButton *RadioButton4 = nullptr;   // "Natureza Operação"

    // Queries on "Data_Base" and the reports with their pipelines.
    karvo::Query *Q_Empresa = nullptr;
    karvo::Query *Q_Geral = nullptr;
    karvo::Query *Q_Natureza = nullptr;
    karvo::report::QueryPipeline *BDE_Geral = nullptr;
    karvo::report::QueryPipeline *ppBDENatureza = nullptr;
    karvo::report::Report *RB_Geral = nullptr;
    karvo::report::Report *RB_Natureza = nullptr;

    // The running book and page numbers of the page headers.
    double livro = 0;
    double folha = 0;

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void b_empresaClick(QObject *Sender);
    void MemoEmpresaKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void RB_GeralBeforePrint(QObject *Sender);
    void RB_NaturezaBeforePrint(QObject *Sender);
    void ppHeaderBand_GeralBeforePrint(QObject *Sender);
    void ppHeaderBand1BeforePrint(QObject *Sender);

protected:
    // `design` is the resource prefix of the window's queries and layouts
    // ("entrada" or "saida").
    TByStateReportWindow(const QString &design, QWidget *parent);

    // Called by the concrete window once its .ui is set up.
    void setUpWindow();

    // The run: checks, staging, printer dialog, the chosen query, output.
    void runReport(QObject *Sender);

private:
    void fillPeriod(karvo::report::Report *report, const QString &label);
    void fillBookAndPage(karvo::report::Report *report, const QString &bookLabel, const QString &pageLabel);

    QString m_design;
    std::unique_ptr<karvo::report::QueryPipeline> m_geral;
    std::unique_ptr<karvo::report::QueryPipeline> m_natureza;
    std::unique_ptr<karvo::report::QueryPipeline> m_empresa;
};

namespace karvo {
class Form;
// Create the window of "Ex_F_Rel_Detalhamento_Entrada_UF" / "..._Saida_UF",
// owned by `owner`, not shown; the library-wide reference names it.
Form *createRelDetalhamentoEntradaUF(QObject *owner);
Form *createRelDetalhamentoSaidaUF(QObject *owner);
} // namespace karvo
