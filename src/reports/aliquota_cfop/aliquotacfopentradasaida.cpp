/*
 * Runs the rate-by-CFOP report window, from its input boxes to preview or print. The constructor
 * wires two queries through pipelines into the report, and FormCreate keeps the untouched text of
 * Q_Relatorio. B_VisualizaClick then checks the input, restores that text, adds the CFOP filter,
 * binds the parameters and opens the query for the report to read. FormCreate must therefore run
 * before the first report, or there is no text to restore.
 */
#include "reports/aliquota_cfop/aliquotacfopentradasaida.h"

#include "data/dbroutines.h"
#include "errors/querypipeline.h"
#include "frame/bases/toolbarframe.h"
#include "frame/datebox/datebox.h"
#include "lookup/consultacfops/consultacfops.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/query.h"
#include "platform/forms/keys.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "reports/aliquota_cfop/aliquotacfopdesign.h"
#include "reports/common/createwindow.h"
#include "reports/common/reportsteps.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QValidator>

#include "ui_tf_aliquotacfopentradasaida.h"

// Each new window takes this over, so it may point to another window than the one being destroyed.
TF_AliquotaCFOPEntradaSaida *F_AliquotaCFOPEntradaSaida = nullptr;

namespace {

// The state box takes what is typed (or pasted) in upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts it whatever it is, so typing is not blocked; whether
    // the state exists is checked only at the run.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// The object keeps the name as given, while the resource is looked up in lower case: "Q_Relatorio"
// loads "q_relatorio".
karvo::Query *designQuery(QObject *window, const QString &name)
{
    auto *q = new karvo::Query(karvo::kDataBase, window);
    q->setObjectName(name);
    q->setSql(karvo::aliquotacfop::designSql(name.toLower()));
    return q;
}

} // namespace

TF_AliquotaCFOPEntradaSaida::TF_AliquotaCFOPEntradaSaida(QWidget *parent)
    : TF_Print_Form5(parent), ui(std::make_unique<Ui::TF_AliquotaCFOPEntradaSaida>())
{
    ui->setupUi(this);
    MemoEmpresa = ui->MemoEmpresa;
    b_empresa = ui->b_empresa;
    AdrockDateTimeEdit1 = ui->AdrockDateTimeEdit1;
    AdrockDateTimeEdit2 = ui->AdrockDateTimeEdit2;
    Edit2 = ui->Edit2;
    SpeedButton3 = ui->SpeedButton3;
    Edit1 = ui->Edit1;
    Label6 = ui->Label6;
    b_empresa->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));
    SpeedButton3->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));
    Edit1->setValidator(new UpperCaseValidator(Edit1));
    QPalette navy = Label6->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label6->setPalette(navy);

    Q_Empresa = designQuery(this, QStringLiteral("Q_Empresa"));
    Q_Relatorio = designQuery(this, QStringLiteral("Q_Relatorio"));
    // The unique_ptr members own the pipelines; the ppBDEPipeline pointers below are only aliases
    // and must not be deleted.
    m_relatorio = std::make_unique<karvo::report::QueryPipeline>(Q_Relatorio);
    m_empresa = std::make_unique<karvo::report::QueryPipeline>(Q_Empresa);
    ppBDEPipeline1 = m_relatorio.get();
    ppBDEPipeline2 = m_empresa.get();

    ppReport1 = karvo::report::Report::load(karvo::aliquotacfop::layoutPath(QStringLiteral("rb_aliquota")), this);
    ppReport1->setPipeline(QStringLiteral("ppBDEPipeline1"), ppBDEPipeline1);
    ppReport1->setPipeline(QStringLiteral("ppBDEPipeline2"), ppBDEPipeline2);
    // Passes the handler names the report raises on to this window. The lambda holds `this`, so
    // the report must not raise events once the window is gone.
    ppReport1->setDispatcher([this](const QString &handler, QObject *sender) { invokeHandler(handler, sender); });
}

TF_AliquotaCFOPEntradaSaida::~TF_AliquotaCFOPEntradaSaida()
{
    // The report holds the pipelines by address: take them away first.
    if (ppReport1) {
        // The unique_ptr members are destroyed right after this body, so the report has to let go
        // of both pipelines here.
        ppReport1->setPipeline(QStringLiteral("ppBDEPipeline1"), nullptr);
        ppReport1->setPipeline(QStringLiteral("ppBDEPipeline2"), nullptr);
    }
    // Clears the reference only if it is still this window; when a newer one has replaced it,
    // closing the older must leave it alone.
    if (F_AliquotaCFOPEntradaSaida == this)
        F_AliquotaCFOPEntradaSaida = nullptr;
}

void TF_AliquotaCFOPEntradaSaida::FormCreate(QObject *Sender)
{
    TF_Print_Form5::FormCreate(Sender);
    // Taken before any run can splice a filter into the text, so the copy still holds the
    // placeholder.
    SQL_Relatorio = Q_Relatorio->sqlText();
    // No company code yet: open, and without a row until the first run.
    Q_Empresa->open();
}

void TF_AliquotaCFOPEntradaSaida::FormShow(QObject *Sender)
{
    TF_Print_Form5::FormShow(Sender);
    karvo::reports::appendCurrentCompany(MemoEmpresa);
    // Read once for both boxes, so they agree even when the window is shown at midnight.
    const QDate today = QDate::currentDate();
    AdrockDateTimeEdit1->setDate(today);
    AdrockDateTimeEdit2->setDate(today);
}

void TF_AliquotaCFOPEntradaSaida::b_empresaClick(QObject *)
{
    karvo::reports::searchCompany(this, MemoEmpresa);
}

void TF_AliquotaCFOPEntradaSaida::MemoEmpresaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::memoEmpresaKeyDown(this, b_empresa, Key);
}

void TF_AliquotaCFOPEntradaSaida::SpeedButton3Click(QObject *)
{
    karvo::pickCFOPs(this, Edit2);
}

void TF_AliquotaCFOPEntradaSaida::Edit2KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers)
{
    // Key is left unchanged, so F3 is still passed on after the picker closes.
    if (Key == karvo::vk::F3)
        SpeedButton3Click(Sender);
}

void TF_AliquotaCFOPEntradaSaida::Edit1Exit(QObject *)
{
    Label6->setText(Edit1->text().isEmpty() ? QStringLiteral("< Todas >") : QString());
}

void TF_AliquotaCFOPEntradaSaida::B_VisualizaClick(QObject *Sender)
{
    // An empty or half-typed date box would print a book headed "Período: a"
    // with no rows. A reversed period is left to the query: it has no rows.
    karvo::reports::ValidatePeriodDates(this, AdrockDateTimeEdit1, AdrockDateTimeEdit2);
    karvo::reports::StageCompanyList(this, MemoEmpresa, Q_Empresa);

    // Every run starts from the design text: no filter of an earlier run stays.
    Q_Relatorio->close();
    // Also brings the placeholder back: once a run has replaced it with a filter, a second run
    // would find nothing to replace.
    Q_Relatorio->setSqlText(SQL_Relatorio);

    // The CFOP list enters the query text only as whole numbers.
    const karvo::aliquotacfop::CfopList cfops = karvo::aliquotacfop::parseCfopList(Edit2->text());
    // Nothing may run past a refused list: its codes are empty, which further down means every
    // CFOP.
    if (!cfops.ok())
        karvo::reports::failCheck(this, cfops.error, Edit2);

    // A state the host does not know would print an empty book.
    const QString state = Edit1->text();
    // An empty box skips the lookup because it stands for every state; a null result means that no
    // row has this code.
    if (!state.isEmpty()
        && LookupValue(QStringLiteral("KARVO_MAT.ESTADO"), QStringLiteral("UF"), QStringLiteral("UF"), QString(), state)
               .isNull())
        karvo::reports::failCheck(this,
                                  karvo::sessionText("UF (%1) não cadastrada!", "UF (%1) no registrada!",
                                              "State (%1) is not registered!")
                                      .arg(state),
                                  Edit1);

    Q_Relatorio->paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(AdrockDateTimeEdit1->date());
    Q_Relatorio->paramByName(QStringLiteral("DATA_FINAL")).setAsDate(AdrockDateTimeEdit2->date());
    if (!cfops.codes.isEmpty())
        ReplaceInQuerySql(*Q_Relatorio, karvo::aliquotacfop::kFiltroPlaceholder,
                          karvo::aliquotacfop::cfopFilterSql(cfops.codes));
    karvo::Param &uf = Q_Relatorio->paramByName(QStringLiteral("UF"));
    // The empty box is bound as null, not as an empty string, because null is what the query reads
    // as every state.
    if (state.isEmpty())
        uf.setValue(QVariant());
    else
        uf.setAsString(state);

    // Opened only after the text and all parameters are set, as the report reads its rows from
    // this query.
    Q_Relatorio->open();
    try {
        karvo::reports::showOrPrint(this, Sender, ppReport1, Q_Relatorio, karvo::reports::PrinterChoice::ReportDialog);
    } catch (...) {
        // Closes the query when showing or printing fails too, then lets the error go on to the
        // caller; the normal way closes it below.
        Q_Relatorio->close();
        throw;
    }
    Q_Relatorio->close();
}

void TF_AliquotaCFOPEntradaSaida::ppHeaderBand1BeforePrint(QObject *)
{
    // The image is looked up by its name in the layout, so renaming ppImage1 there means changing
    // it here.
    karvo::reports::loadCompanyLogo(ppReport1->element<karvo::report::Image>(QStringLiteral("ppImage1")));
}

namespace karvo {

Form *createAliquotaCFOPEntradaSaida(QObject *owner)
{
    // Passes the same global that the destructor clears.
    return reports::createReportWindow(owner, F_AliquotaCFOPEntradaSaida);
}

} // namespace karvo
