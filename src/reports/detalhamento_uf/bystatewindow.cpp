/*
 * Drives the by-state reports for entries and exits from one window class, with the design prefix
 * choosing the SQL and the layouts. setUpWindow has to come before anything else: it finds the
 * controls, creates the queries and connects each report to its pipelines. runReport then opens
 * the query chosen on screen and hands it to output together with its report. The BeforePrint
 * slots fill the labels from the date boxes and from livro and folha, counters that both reports
 * share.
 */
#include "reports/detalhamento_uf/bystatewindow.h"

#include "errors/querypipeline.h"
#include "frame/bases/toolbarframe.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "reports/common/createwindow.h"
#include "reports/common/reportsteps.h"
#include "reports/common/twostatenotes.h"
#include "reports/detalhamento_uf/bystatedesign.h"
#include "reports/detalhamento_uf/rel_detalhamento_entrada_uf.h"
#include "reports/detalhamento_uf/rel_detalhamento_saida_uf.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Finds a control by type and object name. A missing one stops the set-up with an error naming
// window and control, instead of a null pointer being used later.
template <class T> T *control(QObject *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        throw karvo::Exception(QStringLiteral("%1: control %2 is missing").arg(window->objectName(), QLatin1String(name)));
    return w;
}

// The window is the query's parent and frees it. The text is only loaded here; opening is left to
// the run.
karvo::Query *designQuery(QObject *window, const QString &name, const QString &design)
{
    auto *q = new karvo::Query(karvo::kDataBase, window);
    q->setObjectName(name);
    q->setSql(karvo::bystate::designSql(design));
    return q;
}

} // namespace

// Only stores the prefix: the controls come from the concrete window's .ui, which does not exist
// yet while this base constructor runs.
TByStateReportWindow::TByStateReportWindow(const QString &design, QWidget *parent)
    : TF_Print_Form5(parent), m_design(design)
{
}

TByStateReportWindow::~TByStateReportWindow()
{
    // The reports hold the pipelines by address: take them away first.
    for (karvo::report::Report *r : {RB_Geral, RB_Natureza}) {
        // A report is still null when setUpWindow threw before loading it, for example over a
        // missing control.
        if (!r)
            continue;
        // Undoes both connections made in setUpWindow: the layout's main pipeline and Q_Empresa.
        // The pipeline members are destroyed as soon as this body ends.
        r->setPipeline(r->pipelineName(), nullptr);
        r->setPipeline(QStringLiteral("Q_Empresa"), nullptr);
    }
}

void TByStateReportWindow::setUpWindow()
{
    MemoEmpresa = control<QPlainTextEdit>(this, "MemoEmpresa");
    b_empresa = control<QToolButton>(this, "b_empresa");
    AdrockDateTimeEdit1 = control<TcxDateEdit>(this, "AdrockDateTimeEdit1");
    AdrockDateTimeEdit2 = control<TcxDateEdit>(this, "AdrockDateTimeEdit2");
    Edit_Folha_Inicial = control<TNumEdit>(this, "Edit_Folha_Inicial");
    Edit_Livro_Inicial = control<TNumEdit>(this, "Edit_Livro_Inicial");
    RadioButton3 = control<QRadioButton>(this, "RadioButton3");
    RadioButton4 = control<QRadioButton>(this, "RadioButton4");
    b_empresa->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));

    // With the prefix "saida" this loads saida_q_empresa; the other queries and the layouts are
    // named the same way.
    Q_Empresa = designQuery(this, QStringLiteral("Q_Empresa"), m_design + QStringLiteral("_q_empresa"));
    Q_Geral = designQuery(this, QStringLiteral("Q_Geral"), m_design + QStringLiteral("_q_geral"));
    Q_Natureza = designQuery(this, QStringLiteral("Q_Natureza"), m_design + QStringLiteral("_q_natureza"));

    // The unique_ptr members own the pipelines; BDE_Geral and ppBDENatureza merely point at them
    // and must not be deleted.
    m_geral = std::make_unique<karvo::report::QueryPipeline>(Q_Geral);
    m_natureza = std::make_unique<karvo::report::QueryPipeline>(Q_Natureza);
    m_empresa = std::make_unique<karvo::report::QueryPipeline>(Q_Empresa);
    BDE_Geral = m_geral.get();
    ppBDENatureza = m_natureza.get();

    // Passes a handler named by a report to invokeHandler on this window, together with its
    // sender.
    const auto dispatcher = [this](const QString &handler, QObject *sender) { invokeHandler(handler, sender); };
    RB_Geral = karvo::report::Report::load(karvo::bystate::layoutPath(m_design + QStringLiteral("_rb_geral")), this);
    // The name of the main pipeline comes from the loaded report, so the layout has to be loaded
    // first.
    RB_Geral->setPipeline(RB_Geral->pipelineName(), BDE_Geral);
    RB_Natureza = karvo::report::Report::load(karvo::bystate::layoutPath(m_design + QStringLiteral("_rb_natureza")), this);
    RB_Natureza->setPipeline(RB_Natureza->pipelineName(), ppBDENatureza);
    for (karvo::report::Report *r : {RB_Geral, RB_Natureza}) {
        // Both reports share this one pipeline and so read the company from the same row of
        // Q_Empresa.
        r->setPipeline(QStringLiteral("Q_Empresa"), m_empresa.get());
        r->setDispatcher(dispatcher);
    }
}

void TByStateReportWindow::FormShow(QObject *Sender)
{
    TF_Print_Form5::FormShow(Sender);
    karvo::reports::appendCurrentCompany(MemoEmpresa);
}

void TByStateReportWindow::b_empresaClick(QObject *)
{
    karvo::reports::searchCompany(this, MemoEmpresa);
}

void TByStateReportWindow::MemoEmpresaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::memoEmpresaKeyDown(this, b_empresa, Key);
}

void TByStateReportWindow::runReport(QObject *Sender)
{
    // The steps depend on their order. The period and page are checked first, and the companies
    // are staged before the query opens because its SQL is restricted to that list. Declining the
    // printer step returns before the chosen query is closed or changed, though the company list
    // has been staged by then.
    karvo::reports::ValidatePeriodAndPage(this, AdrockDateTimeEdit1, AdrockDateTimeEdit2, Edit_Folha_Inicial);
    karvo::reports::StageCompanyList(this, MemoEmpresa, Q_Empresa);
    if (!karvo::reports::confirmPrinter(this, Sender))
        return;

    // Only RadioButton3 is read, so anything else means the report by Natureza. Query and report
    // are chosen by the same flag and must stay a pair.
    const bool geral = RadioButton3->isChecked();
    karvo::Query *query = geral ? Q_Geral : Q_Natureza;
    karvo::report::Report *report = geral ? RB_Geral : RB_Natureza;
    // The query may still be open from an earlier run; it is closed so that the new dates take
    // effect when it opens again.
    query->close();
    query->paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(AdrockDateTimeEdit1->date());
    query->paramByName(QStringLiteral("DATA_FINAL")).setAsDate(AdrockDateTimeEdit2->date());
    // The exits' queries look up each note's state: a note in two states is
    // named to the user.
    karvo::reports::openNamingTwoStateNotes(query, AdrockDateTimeEdit1->date(), AdrockDateTimeEdit2->date());

    karvo::reports::showOrPrint(this, Sender, report, query);
}

// Uses the text of the date boxes as shown on screen, joined by " a ". The label must exist in the
// given report's layout.
void TByStateReportWindow::fillPeriod(karvo::report::Report *report, const QString &label)
{
    // The company labels read Q_Empresa's current row through its pipeline.
    report->element<karvo::report::Label>(label)->setCaption(AdrockDateTimeEdit1->text() + QStringLiteral(" a ")
                                                             + AdrockDateTimeEdit2->text());
}

void TByStateReportWindow::fillBookAndPage(karvo::report::Report *report, const QString &bookLabel,
                                           const QString &pageLabel)
{
    // Steps the counters before the captions are set, so the page shows the new values. Each call
    // steps them, so it belongs in a page header's handler and nowhere else.
    karvo::reports::stepBookAndPage(livro, folha, Edit_Livro_Inicial, Edit_Folha_Inicial);
    report->element<karvo::report::Label>(bookLabel)->setCaption(karvo::reports::bookPageText(livro));
    report->element<karvo::report::Label>(pageLabel)->setCaption(karvo::reports::bookPageText(folha));
}

void TByStateReportWindow::RB_GeralBeforePrint(QObject *)
{
    // The label names differ between the two layouts, so each report has its own slot that passes
    // its own names to the shared helper.
    fillPeriod(RB_Geral, QStringLiteral("ppLabel21"));
}

void TByStateReportWindow::RB_NaturezaBeforePrint(QObject *)
{
    fillPeriod(RB_Natureza, QStringLiteral("ppLabel49"));
}

void TByStateReportWindow::ppHeaderBand_GeralBeforePrint(QObject *)
{
    fillBookAndPage(RB_Geral, QStringLiteral("ppLabel19"), QStringLiteral("ppLabel20"));
}

void TByStateReportWindow::ppHeaderBand1BeforePrint(QObject *)
{
    // Works on the same livro and folha as the Geral header, not on a separate pair.
    fillBookAndPage(RB_Natureza, QStringLiteral("ppLabel47"), QStringLiteral("ppLabel48"));
}

namespace karvo {

// The window variable passed here is all that tells this function from the one for exits.
Form *createRelDetalhamentoEntradaUF(QObject *owner)
{
    return reports::createReportWindow(owner, F_Rel_Detalhamento_Entrada_UF);
}

Form *createRelDetalhamentoSaidaUF(QObject *owner)
{
    return reports::createReportWindow(owner, F_Rel_Detalhamento_Saida_UF);
}

} // namespace karvo
