/*
 * Prints the assessment register of entries. One run checks the panel, stages the companies and
 * categories, opens the divergence query if asked for, then the register query and its matching
 * total query, and passes the chosen layout on to be shown or printed. While that report is
 * produced, slots named in the layouts fill the headers and summaries, using tables of element
 * names so that the shared base code fits each layout. The slots read the queries and the panel
 * directly, so the register query has to stay open until the report has been handed over and
 * produced.
 */
#include "reports/apuracao_entrada/rel_apuracao_icms.h"

#include "data/dbroutines.h"
#include "frame/bases/toolbarframe.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "lookup/pesquisacategoria/pesquisacategoria.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/apuracao_entrada/apuracaoentradadesign.h"
#include "reports/common/createwindow.h"

#include "ui_tf_rel_apuracao_icms.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QToolButton>

TF_Rel_Apuracao_Icms *F_Rel_Apuracao_Icms = nullptr;

namespace {

using karvo::apuracaoentrada::kFolder;

// Has to match the text in the .sql resources exactly. It is an SQL comment, so a query in which
// it is not replaced still runs, with no category filter.
const QString kFiltroCategoria = QStringLiteral("/*FILTRO_CATEGORIA*/");

// Builds the divergence names from parts and takes the header names whole. With tag "IPI", line
// "Estado" and calc "IPIEstado" it gives ppLabelDiferenca_EstadoIPI, ppLabelEstado1IPI and
// ppDBCalcDiferenca_IPIEstado; calc is a separate argument because the tax stands before the
// totalling there and after it in the others.
TApuracaoReportWindow::LayoutNames layoutNames(const QString &tag, const QString &line, const QString &calc,
                                               const QString &book, const QString &sheet, const QString &period,
                                               const QString &title, const QString &subReport)
{
    // The divergence line: a frame, three captions, the difference and the
    // total query's accounting value.
    TApuracaoReportWindow::LayoutNames n;
    n.book = book;
    n.sheet = sheet;
    n.period = period;
    n.title = title;
    n.difference = QStringLiteral("ppLabelDiferenca_") + line + tag;
    n.divergenceLine = {QStringLiteral("ppShapeDiferenca") + line + tag, QStringLiteral("ppLabel") + line + QStringLiteral("1") + tag,
                        QStringLiteral("ppLabel") + line + QStringLiteral("2") + tag, QStringLiteral("ppLabel") + line + QStringLiteral("3") + tag,
                        n.difference, QStringLiteral("ppDBTextValorTotal_") + line + tag};
    n.differenceTotal = QStringLiteral("ppDBCalcDiferenca_") + calc;
    n.divergenceList = subReport;
    return n;
}

const TApuracaoReportWindow::LayoutNames kGeral = layoutNames(
    {}, "Geral", "IcmsGeral", "ppLabelLivro_IcmsGeral", "ppLabelFolha_IcmsGeral", "ppLabelData_IcmsGeral",
    "ppLabelTitulo_IcmsGeral", "ppSubReport2");
const TApuracaoReportWindow::LayoutNames kGeralIPI = layoutNames(
    "IPI", "Geral", "IPIGeral", "ppLabelLivro_IPIGeral", "ppLabelFolha_IPIGeral", "ppLabelData_IPIGeral",
    "ppLabelTitulo_IPIGeral", "ppSubReport6");
// The header labels follow no single spelling, as ppLabelLivro_ICMSEstado beside
// ppLabelFolha_IcmsEstado shows, so they cannot be derived from the other arguments. Each must be
// the name used in the layout.
const TApuracaoReportWindow::LayoutNames kEstado = layoutNames(
    {}, "Estado", "IcmsEstado", "ppLabelLivro_ICMSEstado", "ppLabelFolha_IcmsEstado", "ppLabelData_ICMSEstado",
    "ppLabelTitulo_ICMSEstado", "ppSubReport1");
const TApuracaoReportWindow::LayoutNames kEstadoIPI = layoutNames(
    "IPI", "Estado", "IPIEstado", "ppLabelLivro_IPIEstado", "ppLabelFolha_IPIEstado", "ppLabelData_IPIEstado",
    "ppLabelTitulo_IPIEstado", "ppSubReport5");
const TApuracaoReportWindow::LayoutNames kAliquota = layoutNames(
    {}, "Aliquota", "IcmsAliquota", "ppLabelLivro_IcmsAliquota", "ppLabelFolha_IcmsAliquota",
    "ppLabelData_IcmsAliquota", "ppLabelTitulo_ICMS_Aliquota", "ppSubReport3");
const TApuracaoReportWindow::LayoutNames kAliquotaIPI = layoutNames(
    "IPI", "Aliquota", "IpiAliquota", "ppLabelLivro_IcmsAliquotaIPI", "ppLabelFolha_IcmsAliquotaIPI",
    "ppLabelData_IpiAliquota", "ppLabelTitulo_IPI_Aliquota", "ppSubReport4");

} // namespace

TF_Rel_Apuracao_Icms::TF_Rel_Apuracao_Icms(QWidget *parent)
    : TApuracaoReportWindow(karvo::reports::Register::Entries, QStringLiteral("/*PRG #2127*/"),
                            QStringLiteral("Entradas"), parent),
      ui(std::make_unique<Ui::TF_Rel_Apuracao_Icms>())
{
    ui->setupUi(this);
    // Needs setupUi to have run, because it finds the controls by object name among the window's
    // children.
    setUpControls();
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton1->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));

    const auto design = [](const char *name) {
        return karvo::apuracao::designSql(kFolder, QLatin1String(name));
    };
    // The object name given here is also the pipeline name a layout looks for, so renaming a query
    // means changing the layouts that use it.
    Q_Empresa = addQuery(QStringLiteral("Q_Empresa"), design("q_empresa"));
    Q_Categoria = addQuery(QStringLiteral("Q_Categoria"), design("q_categoria"));
    Q_Geral = addQuery(QStringLiteral("Q_Geral"), design("q_geral"));
    // The three total queries have the same text but are separate objects, so each totalling keeps
    // its own parameters, result and pipeline name.
    Q_Total_Geral = addQuery(QStringLiteral("Q_Total_Geral"), design("q_total"));
    Q_Estado = addQuery(QStringLiteral("Q_Estado"), design("q_estado"));
    Q_Total_Estado = addQuery(QStringLiteral("Q_Total_Estado"), design("q_total"));
    Q_Aliquota = addQuery(QStringLiteral("Q_Aliquota"), design("q_aliquota"));
    Q_Total_Aliquota = addQuery(QStringLiteral("Q_Total_Aliquota"), design("q_total"));
    Q_Divergencias = addQuery(QStringLiteral("Q_Divergencias"), design("q_divergencias"));

    loadLayouts(kFolder);
}

TF_Rel_Apuracao_Icms::~TF_Rel_Apuracao_Icms()
{
    // The pointer is cleared only by the window it refers to, so destroying another instance does
    // not lose the current one.
    if (F_Rel_Apuracao_Icms == this)
        F_Rel_Apuracao_Icms = nullptr;
}

// Finds the names by comparing layout pointers. RB_Geral has no test of its own and falls through
// to the end, as would any unlisted layout; RB_Vazio is not looked up here because its header slot
// passes its label names itself.
const TApuracaoReportWindow::LayoutNames &TF_Rel_Apuracao_Icms::names(karvo::report::Report *layout,
                                                                     const TF_Rel_Apuracao_Icms *window)
{
    if (layout == window->RB_GeralIPI)
        return kGeralIPI;
    if (layout == window->RB_Estado)
        return kEstado;
    if (layout == window->RB_EstadoIPI)
        return kEstadoIPI;
    if (layout == window->RB_Aliquota)
        return kAliquota;
    if (layout == window->RB_AliquotaIPI)
        return kAliquotaIPI;
    return kGeral;
}

// --- handlers ---------------------------------------------------------------------

void TF_Rel_Apuracao_Icms::FormShow(QObject *Sender)
{
    TApuracaoReportWindow::FormShow(Sender);
    // Keeps the text with its placeholder intact; the run rebuilds Q_Categoria from this copy
    // before splicing.
    BkpCategoria = designText(Q_Categoria).join(u'\n');
}

void TF_Rel_Apuracao_Icms::SpeedButton1Click(QObject *)
{
    // The picker appends its list to the memo (after ", " when the memo holds
    // text); what it appended is the list it returned.
    const QString before = MemoCategorias->toPlainText().trimmed();
    karvo::pickCategories(this, MemoCategorias, 0);
    const QString after = MemoCategorias->toPlainText();
    // An unchanged memo leaves categoria as it was. Otherwise the old text and the two characters
    // of ", " are skipped: with "3, 5" before and "3, 5, 8" after, mid(6) yields "8".
    if (after.trimmed() != before)
        categoria = before.isEmpty() ? after.trimmed() : after.mid(before.size() + 2);
}

void TF_Rel_Apuracao_Icms::MemoCategoriasKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::memoEmpresaKeyDown(this, SpeedButton1, Key);   // F3 clicks the picker button
}

// Runs the whole report. The order is binding: checks first, then the staged lists the queries
// depend on, then the queries, and the layout last, since its choice depends on whether the
// register has rows.
void TF_Rel_Apuracao_Icms::EmitirRelatorio(QObject *Sender)
{
    using karvo::reports::Register;
    karvo::reports::ValidatePeriodAndPage(this, AdrockDateTimeEdit1, AdrockDateTimeEdit2, Edit_Folha_Inicial);
    // The category memo is checked before any query runs.
    const QList<qint64> categories = checkCategories();
    // The register, total and divergence queries take their companies from key 1 of
    // KARVO.CLAUSULA_IN, so this has to come before any of them is opened.
    karvo::reports::StageCompanyList(this, MemoEmpresa, Q_Empresa);

    // Read once, so that the divergence, register and total queries of a run all match the nature
    // in the same way.
    subnivel = ChkSubNivelNatureza->isChecked() ? 1 : 0;

    // The categories of the run under key 3: the listed ones, or all.
    Q_Categoria->close();
    // BkpCategoria is filled when the form is shown; if it is still empty, the design text itself
    // serves.
    Q_Categoria->setSqlText(BkpCategoria.isEmpty() ? designText(Q_Categoria).join(u'\n') : BkpCategoria);
    if (!categories.isEmpty())
        ReplaceInQuerySql(*Q_Categoria, kFiltroCategoria,
                          categoryCondition(QStringLiteral("WHERE SEQUENCIAL_CATEGORIA_ENTRADA IN ("), categories));
    Q_Categoria->open();
    // Cleared first so that categories from an earlier run do not remain. The list is filled from
    // the query's rows, not from the memo, so a number that Q_Categoria does not return is not
    // staged.
    ClearInList(3);
    for (Q_Categoria->first(); !Q_Categoria->eof(); Q_Categoria->next())
        AddToInList(3, Q_Categoria->fieldByName(QStringLiteral("SEQUENCIAL_CATEGORIA_ENTRADA")).asFloat());

    // The same numbers with a different prefix: Q_Categoria has no WHERE of its own and needs one,
    // while in these queries the placeholder stands among existing conditions and takes an AND.
    const QString condition =
        categoryCondition(QStringLiteral("AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN ("), categories);
    const double natureza = Edit_Natureza->value();

    // With the box clear, the query stays as the last run left it, possibly still open.
    // fillSummary tests the box as well, so those older rows are not shown.
    if (CheckBox3->isChecked()) {
        resetToDesign(Q_Divergencias);
        if (!condition.isEmpty())
            ReplaceInQuerySql(*Q_Divergencias, kFiltroCategoria, condition);
        Q_Divergencias->paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(AdrockDateTimeEdit1->date());
        Q_Divergencias->paramByName(QStringLiteral("DATA_FINAL")).setAsDate(AdrockDateTimeEdit2->date());
        Q_Divergencias->paramByName(QStringLiteral("CODIGO_NATUREZA_OPERACAO")).setAsFloat(natureza);
        Q_Divergencias->paramByName(QStringLiteral("SUB_NIVEL")).setAsFloat(subnivel);
        Q_Divergencias->open();
    }

    // Asked before the register and total queries are opened, so declining skips them; the lists
    // are staged by then, and the next run stages them again.
    if (!karvo::reports::confirmPrinter(this, Sender))
        return;

    // The register and total queries are chosen as a pair, because the summary slot of each
    // totalling compares exactly these two.
    karvo::Query *registerQuery = Q_Geral;
    karvo::Query *totalQuery = Q_Total_Geral;
    switch (option()) {
    case Option::Geral: break;
    case Option::Estado: registerQuery = Q_Estado; totalQuery = Q_Total_Estado; break;
    case Option::Aliquota: registerQuery = Q_Aliquota; totalQuery = Q_Total_Aliquota; break;
    }

    // Q_Empresa still holds the last company of the memo.
    Q_Empresa->close();
    Q_Empresa->open();

    resetToDesign(registerQuery);
    if (!condition.isEmpty())
        ReplaceInQuerySql(*registerQuery, kFiltroCategoria, condition);
    registerQuery->paramByName(QStringLiteral("DATA")).setAsDate(AdrockDateTimeEdit1->date());
    registerQuery->paramByName(QStringLiteral("DATAF")).setAsDate(AdrockDateTimeEdit2->date());
    registerQuery->paramByName(QStringLiteral("CODIGO_NATUREZA_OPERACAO")).setAsFloat(natureza);
    registerQuery->paramByName(QStringLiteral("TIPO")).setAsInteger(isIpi() ? 2 : 1);
    registerQuery->paramByName(QStringLiteral("SUB_NIVEL")).setAsFloat(subnivel);
    // Tells the query whether a category filter was spliced in: 1 with a condition, 0 without. The
    // total queries have no such parameter, so it is not among the names copied below.
    registerQuery->paramByName(QStringLiteral("CATEGORIA")).setAsFloat(condition.isEmpty() ? 0 : 1);
    registerQuery->open();

    resetToDesign(totalQuery);
    if (!condition.isEmpty())
        ReplaceInQuerySql(*totalQuery, kFiltroCategoria, condition);
    // Copied from the register query instead of being read from the panel again, so that the two
    // totals compared in the summary cover the same period, nature and tax.
    for (const char *name : {"DATA", "DATAF", "CODIGO_NATUREZA_OPERACAO", "TIPO"})
        totalQuery->paramByName(QLatin1String(name))
            .setValue(registerQuery->paramByName(QLatin1String(name)).value());
    totalQuery->paramByName(QStringLiteral("SUB_NIVEL")).setAsFloat(subnivel);
    totalQuery->open();

    // With no rows to print, RB_Vazio is used and runs over Q_Empresa, which was reopened above
    // for the company's data, so an empty period still produces a report.
    const bool empty = registerQuery->isEmpty();
    karvo::report::Report *report = empty ? RB_Vazio : registerLayout(option(), isIpi());
    karvo::reports::showOrPrint(this, Sender, report, empty ? Q_Empresa : registerQuery);
    // Closed only after the report call, because firstRowValue returns 0 for a closed query and
    // the summary would then show a false difference. The total query stays open until a later run
    // with the same totalling resets it.
    registerQuery->close();
}

// --- print time -------------------------------------------------------------------

void TF_Rel_Apuracao_Icms::header(karvo::report::Report *icms, karvo::report::Report *ipi)
{
    // One slot serves both the ICMS and the IPI layout, and the radio button decides which is
    // filled. This agrees with the layout being printed because the run selects it by the same
    // isIpi() test.
    karvo::report::Report *layout = isIpi() ? ipi : icms;
    fillRegisterHeader(layout, names(layout, this));
}

void TF_Rel_Apuracao_Icms::summary(karvo::report::Report *icms, karvo::report::Report *ipi,
                                   karvo::Query *registerQuery, karvo::Query *totalQuery)
{
    // Each total is taken from the first row of its query and not added up here; a query without
    // rows counts as 0.
    karvo::report::Report *layout = isIpi() ? ipi : icms;
    fillSummary(layout, names(layout, this), firstRowValue(registerQuery, QStringLiteral("VALOR_TOTAL_GERAL")),
                firstRowValue(totalQuery, QStringLiteral("VALOR_TOTAL")), Q_Divergencias);
}

// This slot and those below are reached by name from the layouts, so no call to them appears in
// the code, and renaming one means changing the layout too.
void TF_Rel_Apuracao_Icms::ppHeaderBand1BeforePrint(QObject *)
{
    header(RB_Geral, RB_GeralIPI);
}

void TF_Rel_Apuracao_Icms::ppHeaderBandEstadoBeforePrint(QObject *)
{
    header(RB_Estado, RB_EstadoIPI);
}

void TF_Rel_Apuracao_Icms::ppHeaderBandAliquotaBeforePrint(QObject *)
{
    header(RB_Aliquota, RB_AliquotaIPI);
}

// RB_Vazio serves both taxes, so there is no pair to choose from; the title alone follows the
// selected tax.
void TF_Rel_Apuracao_Icms::ppHeaderBandVazioBeforePrint(QObject *)
{
    fillEmptyHeader(QStringLiteral("ppLabelLivroVazio"), QStringLiteral("ppLabelFolhaVazio"),
                    QStringLiteral("ppLabelDataVazio"), QStringLiteral("ppLabelTituloVazio"));
}

void TF_Rel_Apuracao_Icms::ppSummaryBand_IcmsGeralBeforePrint(QObject *)
{
    summary(RB_Geral, RB_GeralIPI, Q_Geral, Q_Total_Geral);
}

void TF_Rel_Apuracao_Icms::ppSummaryBand_EstadoBeforePrint(QObject *)
{
    summary(RB_Estado, RB_EstadoIPI, Q_Estado, Q_Total_Estado);
}

void TF_Rel_Apuracao_Icms::ppSummaryBand_AliquotaBeforePrint(QObject *)
{
    summary(RB_Aliquota, RB_AliquotaIPI, Q_Aliquota, Q_Total_Aliquota);
}

namespace karvo {

Form *createRelApuracaoIcms(QObject *owner)
{
    return reports::createReportWindow(owner, F_Rel_Apuracao_Icms);
}

} // namespace karvo
