/*
 * Runs the exits register from the window's fields to the finished output. The constructor creates
 * one query per design text and loads the layouts; EmitirRelatorio then checks the input, stages
 * the companies, opens the queries of the chosen option and tax, and hands a layout over for
 * output. The print-time slots fill that layout through header and summary, which find its
 * elements by names built from the option and the tax. Those slots read the tax from the window
 * again and the totals from the open queries, so the queries must stay open until the output is
 * done.
 */
#include "reports/apuracao_saida/rel_apuracao_icms_saida.h"

#include "data/dbroutines.h"
#include "frame/bases/toolbarframe.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "lookup/pesquisacategoria/pesquisacategoria.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "reports/apuracao_saida/apuracaosaidadesign.h"
#include "reports/common/createwindow.h"
#include "reports/common/twostatenotes.h"

#include "ui_tf_rel_apuracao_icms_saida.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QToolButton>

TF_Rel_Apuracao_Icms_Saida *F_Rel_Apuracao_Icms_Saida = nullptr;

namespace {

using Option = TApuracaoReportWindow::Option;
using LayoutNames = TApuracaoReportWindow::LayoutNames;

// The placeholder is itself an SQL comment: a text in which it is not replaced still runs, without
// any category condition.
const QString kFiltroCategoria = QStringLiteral("/*FILTRO_CATEGORIA*/");

// The computed elements of a register layout: they all end in the option
// ("Geral", "Estado", "Aliquota") and, in the IPI layouts, "IPI".
LayoutNames layoutNames(const QString &option, bool ipi, const QString &subReport)
{
    // For Estado and IPI the common ending is "EstadoIPI", as in ppLabelTitulo_EstadoIPI; for ICMS
    // the tag is empty and the ending is just "Estado".
    const QString tag = ipi ? QStringLiteral("IPI") : QString();
    const QString end = option + tag;
    LayoutNames n;
    n.book = QStringLiteral("ppLabelLivro_") + end;
    n.sheet = QStringLiteral("ppLabelFolha_") + end;
    n.period = QStringLiteral("ppLabelData_") + end;
    n.title = QStringLiteral("ppLabelTitulo_") + end;
    n.difference = QStringLiteral("ppLabelDiferenca_") + end;
    // The three numbered labels carry their digit between option and tag, as in ppLabelEstado1IPI,
    // so they cannot use the common ending. These names must match the layout files letter by
    // letter.
    n.divergenceLine = {QStringLiteral("ppShapeDiferenca") + end,
                        QStringLiteral("ppLabel") + option + QStringLiteral("1") + tag,
                        QStringLiteral("ppLabel") + option + QStringLiteral("2") + tag,
                        QStringLiteral("ppLabel") + option + QStringLiteral("3") + tag,
                        n.difference,
                        QStringLiteral("ppDBTextValorTotal_") + end};
    n.differenceTotal = QStringLiteral("ppDBCalcDiferenca_") + end;
    n.divergenceList = subReport;
    return n;
}

// The six name sets are built on the first call and live until the program ends, so the returned
// reference stays valid. Sub-reports 1 to 3 belong to the ICMS layouts and 4 to 6 to the IPI ones,
// in the order Geral, Estado, Aliquota.
const LayoutNames &namesOf(Option option, bool ipi)
{
    static const LayoutNames geral = layoutNames(QStringLiteral("Geral"), false, QStringLiteral("ppSubReport1"));
    static const LayoutNames geralIpi = layoutNames(QStringLiteral("Geral"), true, QStringLiteral("ppSubReport4"));
    static const LayoutNames estado = layoutNames(QStringLiteral("Estado"), false, QStringLiteral("ppSubReport2"));
    static const LayoutNames estadoIpi = layoutNames(QStringLiteral("Estado"), true, QStringLiteral("ppSubReport5"));
    static const LayoutNames aliquota = layoutNames(QStringLiteral("Aliquota"), false, QStringLiteral("ppSubReport3"));
    static const LayoutNames aliquotaIpi = layoutNames(QStringLiteral("Aliquota"), true, QStringLiteral("ppSubReport6"));
    switch (option) {
    case Option::Estado: return ipi ? estadoIpi : estado;
    case Option::Aliquota: return ipi ? aliquotaIpi : aliquota;
    case Option::Geral: break;
    }
    return ipi ? geralIpi : geral;
}

} // namespace

TF_Rel_Apuracao_Icms_Saida::TF_Rel_Apuracao_Icms_Saida(QWidget *parent)
    : TApuracaoReportWindow(karvo::reports::Register::Exits, QStringLiteral("/*PRG# 2128*/"),
                            QStringLiteral("Saídas"), parent),
      ui(std::make_unique<Ui::TF_Rel_Apuracao_Icms_Saida>())
{
    // This creates the widgets, so the picker button can be taken from ui only after it.
    ui->setupUi(this);
    setUpControls();
    b_categoria = ui->b_categoria;
    b_categoria->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));

    // One string serves as component name and as key of the design text, so the two cannot drift
    // apart; a name without a design text throws while the window is being built.
    const auto query = [this](const char *name) {
        const QString component = QLatin1String(name);
        return addQuery(component, karvo::apuracaosaida::designSql(component));
    };
    Q_Empresa = query("Q_Empresa");
    Q_Geral = query("Q_Geral");
    Q_Total_Geral = query("Q_Total_Geral");
    Q_Estado = query("Q_Estado");
    Q_Total_Estado = query("Q_Total_Estado");
    Q_Aliquota = query("Q_Aliquota");
    Q_Total_Aliquota = query("Q_Total_Aliquota");
    Q_Geral_IPI = query("Q_Geral_IPI");
    Q_Total_Geral_IPI = query("Q_Total_Geral_IPI");
    Q_Estado_IPI = query("Q_Estado_IPI");
    Q_Total_Estado_IPI = query("Q_Total_Estado_IPI");
    Q_Aliquota_IPI = query("Q_Aliquota_IPI");
    Q_Total_Aliquota_IPI = query("Q_Total_Aliquota_IPI");
    Q_Divergencias = query("Q_Divergencias");

    loadLayouts(QStringLiteral("apuracao_saida"));
}

TF_Rel_Apuracao_Icms_Saida::~TF_Rel_Apuracao_Icms_Saida()
{
    // A newer window may have taken over the reference; closing an older one must then leave it
    // alone.
    if (F_Rel_Apuracao_Icms_Saida == this)
        F_Rel_Apuracao_Icms_Saida = nullptr;
}

// Geral leaves the switch and shares the final return, so an option value outside the enumeration
// also gets a query instead of none.
karvo::Query *TF_Rel_Apuracao_Icms_Saida::registerQuery(Option option, bool ipi) const
{
    switch (option) {
    case Option::Estado: return ipi ? Q_Estado_IPI : Q_Estado;
    case Option::Aliquota: return ipi ? Q_Aliquota_IPI : Q_Aliquota;
    case Option::Geral: break;
    }
    return ipi ? Q_Geral_IPI : Q_Geral;
}

// Pairs with registerQuery: both must be asked with the same option and tax, or the total belongs
// to another register.
karvo::Query *TF_Rel_Apuracao_Icms_Saida::totalQuery(Option option, bool ipi) const
{
    switch (option) {
    case Option::Estado: return ipi ? Q_Total_Estado_IPI : Q_Total_Estado;
    case Option::Aliquota: return ipi ? Q_Total_Aliquota_IPI : Q_Total_Aliquota;
    case Option::Geral: break;
    }
    return ipi ? Q_Total_Geral_IPI : Q_Total_Geral;
}

// --- handlers ---------------------------------------------------------------------

void TF_Rel_Apuracao_Icms_Saida::b_categoriaClick(QObject *)
{
    // The picker adds its list to the memo (after ", " when the memo holds
    // numbers already); what it added is the list it returned.
    const QString before = MemoCategorias->toPlainText().trimmed();
    // Whether anything was picked shows only in the memo text. When it is unchanged, categoria
    // keeps its earlier value.
    karvo::pickCategories(this, MemoCategorias, 1);
    const QString after = MemoCategorias->toPlainText();
    if (after.trimmed() == before)
        return;
    // With "3, 5" in the memo and 8 picked, the text becomes "3, 5, 8"; cutting off "3, 5, "
    // leaves "8" in categoria. If the memo was empty, or its new text does not start this way, the
    // whole trimmed text is taken.
    const QString joined = before + QStringLiteral(", ");
    categoria = !before.isEmpty() && after.startsWith(joined) ? after.mid(joined.size()) : after.trimmed();
}

void TF_Rel_Apuracao_Icms_Saida::MemoCategoriasKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::memoEmpresaKeyDown(this, b_categoria, Key);   // F3 clicks the picker button
}

void TF_Rel_Apuracao_Icms_Saida::EmitirRelatorio(QObject *Sender)
{
    karvo::reports::ValidatePeriodAndPage(this, AdrockDateTimeEdit1, AdrockDateTimeEdit2, Edit_Folha_Inicial);
    // The category memo is checked before any query runs.
    const QList<qint64> categories = checkCategories();
    karvo::reports::StageCompanyList(this, MemoEmpresa, Q_Empresa);

    // The sub-level box is fixed: the CFOP always matches on its whole-number part.
    subnivel = 1;
    const double natureza = Edit_Natureza->value();
    const QDate from = AdrockDateTimeEdit1->date();
    const QDate to = AdrockDateTimeEdit2->date();
    // Binds the four parameters that the divergence, register and total queries have in common. It
    // runs after a query's text has been reset and completed, so the values go to the text that is
    // opened.
    const auto bindCommon = [&](karvo::Query *q) {
        q->paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(from);
        q->paramByName(QStringLiteral("DATA_FINAL")).setAsDate(to);
        q->paramByName(QStringLiteral("CODIGO_NATUREZA_OPERACAO")).setAsFloat(natureza);
        q->paramByName(QStringLiteral("SUB_NIVEL")).setAsFloat(subnivel);
    };

    // The divergence list is never restricted by the categories.
    if (CheckBox3->isChecked()) {
        resetToDesign(Q_Divergencias);
        bindCommon(Q_Divergencias);
        // TIPO exists in this query only; the register and total queries come in separate ICMS and
        // IPI texts instead.
        Q_Divergencias->paramByName(QStringLiteral("TIPO")).setAsFloat(isIpi() ? 2 : 1);
        Q_Divergencias->open();
    }

    // Declining ends the run before the register and total queries are touched; a divergence query
    // opened above stays open.
    if (!karvo::reports::confirmPrinter(this, Sender))
        return;

    const bool ipi = isIpi();
    karvo::Query *registerQ = registerQuery(option(), ipi);
    karvo::Query *totalQ = totalQuery(option(), ipi);
    const QString condition =
        categoryCondition(QStringLiteral("AND CP.SEQUENCIAL_CATEGORIA_PEDIDO IN ("), categories);

    // Q_Empresa still holds the last company of the memo.
    Q_Empresa->close();
    Q_Empresa->open();

    for (karvo::Query *q : {registerQ, totalQ}) {
        // Replacing the placeholder removes it from the text. Without this reset a second run
        // would find nothing to replace and would keep the categories of the run before.
        resetToDesign(q);
        if (!condition.isEmpty())
            ReplaceInQuerySql(*q, kFiltroCategoria, condition);
        bindCommon(q);
        // The by-state queries look up each note's state: a note in two
        // states is named to the user.
        karvo::reports::openNamingTwoStateNotes(q, AdrockDateTimeEdit1->date(), AdrockDateTimeEdit2->date());
    }

    // An empty register has no row to drive its own layout, so RB_Vazio is printed over Q_Empresa,
    // which was reopened above for this.
    const bool empty = registerQ->isEmpty();
    karvo::report::Report *report = empty ? RB_Vazio : registerLayout(option(), ipi);
    karvo::reports::showOrPrint(this, Sender, report, empty ? Q_Empresa : registerQ);
    // Closed only after the output, because summary reads the first row of the register query at
    // print time.
    registerQ->close();
}

// --- print time -------------------------------------------------------------------

void TF_Rel_Apuracao_Icms_Saida::header(Option option)
{
    const bool ipi = isIpi();
    fillRegisterHeader(registerLayout(option, ipi), namesOf(option, ipi));
}

// Passes fillSummary two amounts, each from the first row of its query: for Estado,
// VALOR_TOTAL_GERAL of Q_Estado and VALOR_TOTAL of Q_Total_Estado. Q_Divergencias goes along for
// the list of documents.
void TF_Rel_Apuracao_Icms_Saida::summary(Option option)
{
    // The difference compares the ICMS register with its own total; the IPI
    // registers print 0 in DIFERENCA, so their line never shows.
    const bool ipi = isIpi();
    fillSummary(registerLayout(option, ipi), namesOf(option, ipi),
                firstRowValue(registerQuery(option, false), QStringLiteral("VALOR_TOTAL_GERAL")),
                firstRowValue(totalQuery(option, false), QStringLiteral("VALOR_TOTAL")), Q_Divergencias);
}

// The slot fixes only the option; header adds the tax, so the ICMS and IPI layouts of an option
// share one slot. The other header and summary slots work the same way.
void TF_Rel_Apuracao_Icms_Saida::ppHeaderBand_GeralBeforePrint(QObject *)
{
    header(Option::Geral);
}

void TF_Rel_Apuracao_Icms_Saida::ppHeaderBandEstadoBeforePrint(QObject *)
{
    header(Option::Estado);
}

void TF_Rel_Apuracao_Icms_Saida::ppHeaderBandAliquotaBeforePrint(QObject *)
{
    header(Option::Aliquota);
}

void TF_Rel_Apuracao_Icms_Saida::ppHeaderBandVazioBeforePrint(QObject *)
{
    // One empty layout serves all options and both taxes, so its label names are fixed here and do
    // not come from namesOf.
    fillEmptyHeader(QStringLiteral("ppLabelLivroVazio"), QStringLiteral("ppLabelFolhaVazio"),
                    QStringLiteral("ppLabelDataVazio"), QStringLiteral("ppLabelTituloVazio"));
}

void TF_Rel_Apuracao_Icms_Saida::ppSummaryBand_GeralBeforePrint(QObject *)
{
    summary(Option::Geral);
}

void TF_Rel_Apuracao_Icms_Saida::ppSummaryBand_EstadoBeforePrint(QObject *)
{
    summary(Option::Estado);
}

void TF_Rel_Apuracao_Icms_Saida::ppSummaryBand_AliquotaBeforePrint(QObject *)
{
    summary(Option::Aliquota);
}

namespace karvo {

Form *createRelApuracaoIcmsSaida(QObject *owner)
{
    return reports::createReportWindow(owner, F_Rel_Apuracao_Icms_Saida);
}

} // namespace karvo
