/*
 * Holds what the assessment-register windows share: binding the panel's controls, keeping the
 * queries with their design text, loading the layouts, and filling page headers and summaries
 * while a report prints. A concrete window binds its controls first, then adds its queries, then
 * loads its layouts, since a layout is given just the queries known at the moment it is loaded.
 * During printing the layout's handler names come back through the dispatcher to slots of the
 * window, which call the fill methods here. Those methods read the panel as it stands at that
 * moment, not a copy taken when the run started.
 */
#include "reports/apuracao/apuracaowindow.h"

#include "errors/querypipeline.h"
#include "frame/bases/toolbarframe.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/db/query.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// A control that is absent from the .ui, or has the name but another class, stops the window while
// it is being built, so the pointers bound here need no null test later.
template <class T> T *control(QObject *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        throw karvo::Exception(
            QStringLiteral("%1: control %2 is missing").arg(window->objectName(), QLatin1String(name)));
    return w;
}

} // namespace

TApuracaoReportWindow::TApuracaoReportWindow(karvo::reports::Register which, const QString &searchTag,
                                             const QString &movement, QWidget *parent)
    : TF_Print_Form5(parent), m_which(which), m_searchTag(searchTag), m_movement(movement)
{
}

// The order matters because m_pipelines is destroyed right after this body, while the layouts, as
// children of the window, live on until the QObject base deletes them. Without the detaching they
// would hold dangling addresses in between.
TApuracaoReportWindow::~TApuracaoReportWindow()
{
    // The layouts hold the pipelines by address: take them away first.
    for (karvo::report::Report *layout : std::as_const(m_layouts))
        for (karvo::Query *q : std::as_const(m_queries))
            layout->setPipeline(q->objectName(), nullptr);
}

void TApuracaoReportWindow::setUpControls()
{
    MemoEmpresa = control<QPlainTextEdit>(this, "MemoEmpresa");
    b_empresa = control<QToolButton>(this, "b_empresa");
    AdrockDateTimeEdit1 = control<TcxDateEdit>(this, "AdrockDateTimeEdit1");
    AdrockDateTimeEdit2 = control<TcxDateEdit>(this, "AdrockDateTimeEdit2");
    Edit_Natureza = control<TNumEdit>(this, "Edit_Natureza");
    b_natureza = control<QToolButton>(this, "b_natureza");
    lbNatureza = control<QLabel>(this, "lbNatureza");
    ChkSubNivelNatureza = control<QCheckBox>(this, "ChkSubNivelNatureza");
    Edit_Folha_Inicial = control<TNumEdit>(this, "Edit_Folha_Inicial");
    Edit_Livro_Inicial = control<TNumEdit>(this, "Edit_Livro_Inicial");
    MemoCategorias = control<QPlainTextEdit>(this, "MemoCategorias");
    cxRadioGroup1 = control<QGroupBox>(this, "cxRadioGroup1");
    // findChildren gives the buttons in child order, and nothing else tells ICMS from IPI here.
    // Exchanging the two buttons in the .ui would swap the taxes without an error; the test below
    // notices a wrong number of buttons only.
    const QList<QRadioButton *> taxes = cxRadioGroup1->findChildren<QRadioButton *>();
    if (taxes.size() != 2)
        throw karvo::Exception(QStringLiteral("%1: cxRadioGroup1 must hold two radio buttons").arg(objectName()));
    RadioButtonIcms = taxes[0];
    RadioButtonIpi = taxes[1];
    RadioButton3 = control<QRadioButton>(this, "RadioButton3");
    RadioButton4 = control<QRadioButton>(this, "RadioButton4");
    RadioButton5 = control<QRadioButton>(this, "RadioButton5");
    CheckBox3 = control<QCheckBox>(this, "CheckBox3");
    b_empresa->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));
    b_natureza->setIcon(karvo::frame::glyph(QStringLiteral("localiza")));
}

karvo::Query *TApuracaoReportWindow::addQuery(const QString &name, const QStringList &design)
{
    auto *q = new karvo::Query(karvo::kDataBase, this);
    q->setObjectName(name);
    q->setSql(design);
    m_design.insert(q, design);
    m_queries.append(q);
    // Appended in step with m_queries, because loadLayout pairs query i with pipeline i. Adding to
    // or removing from one list alone would bind queries to the wrong data.
    m_pipelines.push_back(std::make_unique<karvo::report::QueryPipeline>(q));
    return q;
}

QStringList TApuracaoReportWindow::designText(const karvo::Query *query) const
{
    return m_design.value(query);
}

// A splice overwrites the placeholder in the query's text, so a second run would find nothing to
// replace and would keep the first run's categories. Putting the design text back makes each run
// start from the same point.
void TApuracaoReportWindow::resetToDesign(karvo::Query *query)
{
    query->close();
    query->setSql(m_design.value(query));
}

karvo::report::Report *TApuracaoReportWindow::loadLayout(const QString &path)
{
    karvo::report::Report *layout = karvo::report::Report::load(path, this);
    for (int i = 0; i < m_queries.size(); ++i)
        layout->setPipeline(m_queries[i]->objectName(), m_pipelines[size_t(i)].get());
    // The lambda holds the window's address, which is sound because the window owns the layout and
    // so outlives it.
    layout->setDispatcher([this](const QString &handler, QObject *sender) { invokeHandler(handler, sender); });
    m_layouts.append(layout);
    return layout;
}

void TApuracaoReportWindow::loadLayouts(const QString &folder)
{
    const auto layout = [this, &folder](const char *name) {
        return loadLayout(karvo::reports::layoutPathIn(folder, QLatin1String(name)));
    };
    RB_Geral = layout("rb_geral");
    RB_GeralIPI = layout("rb_geralipi");
    RB_Estado = layout("rb_estado");
    RB_EstadoIPI = layout("rb_estadoipi");
    RB_Aliquota = layout("rb_aliquota");
    RB_AliquotaIPI = layout("rb_aliquotaipi");
    RB_Vazio = layout("rb_vazio");
}

karvo::report::Report *TApuracaoReportWindow::registerLayout(Option option, bool ipi) const
{
    switch (option) {
    case Option::Geral: return ipi ? RB_GeralIPI : RB_Geral;
    case Option::Estado: return ipi ? RB_EstadoIPI : RB_Estado;
    case Option::Aliquota: return ipi ? RB_AliquotaIPI : RB_Aliquota;
    }
    // Reached only by a value outside the three enumerators, since each of them returns above.
    return RB_Geral;
}

bool TApuracaoReportWindow::isIpi() const
{
    return RadioButtonIpi->isChecked();
}

// RadioButton3 is not tested: Geral is the answer whenever neither of the other two buttons is
// checked, which includes the case where none is.
TApuracaoReportWindow::Option TApuracaoReportWindow::option() const
{
    if (RadioButton4->isChecked())
        return Option::Estado;
    if (RadioButton5->isChecked())
        return Option::Aliquota;
    return Option::Geral;
}

// --- handlers ---------------------------------------------------------------------

void TApuracaoReportWindow::FormShow(QObject *Sender)
{
    TF_Print_Form5::FormShow(Sender);
    karvo::reports::appendCurrentCompany(MemoEmpresa);
}

void TApuracaoReportWindow::b_empresaClick(QObject *)
{
    karvo::reports::searchCompany(this, MemoEmpresa, m_searchTag);
}

void TApuracaoReportWindow::MemoEmpresaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::memoEmpresaKeyDown(this, b_empresa, Key);
}

void TApuracaoReportWindow::b_naturezaClick(QObject *)
{
    karvo::reports::searchNature(this, Edit_Natureza, b_natureza, m_which);
}

void TApuracaoReportWindow::Edit_NaturezaKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    karvo::reports::naturezaKeyDown(this, b_natureza, Key);
}

void TApuracaoReportWindow::Edit_NaturezaExit(QObject *)
{
    karvo::reports::naturezaExit(Edit_Natureza, lbNatureza, m_which);
}

// --- run steps --------------------------------------------------------------------

QList<qint64> TApuracaoReportWindow::checkCategories()
{
    // Numbers separated by commas, or one per line as in the company memo;
    // blank lines and a comma that ends a line (as the picker leaves it) are
    // passed over, an empty entry between two commas is refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> numbers;
    for (const QString &rawLine : MemoCategorias->toPlainText().split(u'\n')) {
        QString line = rawLine.trimmed();
        // Just one closing comma is dropped. "3, 5," gives 3 and 5, and a line holding a lone
        // comma becomes blank and is skipped, but "3,," becomes "3," and its empty second entry is
        // refused.
        if (line.endsWith(u','))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        for (const QString &part : line.split(u',')) {
            const QString entry = part.trimmed();
            bool ok = whole.match(entry).hasMatch();
            // The pattern admits any count of digits, so toLongLong has the last word through ok:
            // 9223372036854775808, one above the qint64 maximum, is refused like a word would be.
            // failCheck aborts the run, so the 0 standing in for a bad entry does not reach the
            // list.
            const qint64 number = ok ? entry.toLongLong(&ok) : 0;
            if (!ok)
                karvo::reports::failCheck(this,
                                          QStringLiteral("Categoria \"%1\" inválida: informe os números das "
                                                         "categorias separados por vírgula ou um por linha.")
                                              .arg(entry),
                                          MemoCategorias);
            numbers.append(number);
        }
    }
    return numbers;
}

// The prefix has to bring its own opening parenthesis, as only the closing one is added. Numbers
// are written afresh from their qint64 values, so "+007" in the memo appears as 7, and a number
// listed twice simply appears twice.
QString TApuracaoReportWindow::categoryCondition(const QString &prefix, const QList<qint64> &numbers)
{
    // "IN ()" would not be valid SQL, so no numbers means no condition. Callers test for the empty
    // text and then leave the placeholder alone.
    if (numbers.isEmpty())
        return QString();
    QStringList texts;
    for (qint64 n : numbers)
        texts << QString::number(n);
    return prefix + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// --- print time -------------------------------------------------------------------

QString TApuracaoReportWindow::bookName() const
{
    return isIpi() ? QStringLiteral("Registro de Apuração do IPI") : QStringLiteral("Registro de Apuração do ICMS");
}

QString TApuracaoReportWindow::titleText() const
{
    return QStringLiteral("Registro de Apuração do %1 %2")
        .arg(isIpi() ? QStringLiteral("IPI") : QStringLiteral("ICMS"), m_movement);
}

QString TApuracaoReportWindow::periodText() const
{
    return AdrockDateTimeEdit1->text() + QStringLiteral(" a ") + AdrockDateTimeEdit2->text();
}

void TApuracaoReportWindow::fillRegisterHeader(karvo::report::Report *report, const LayoutNames &names)
{
    using karvo::report::Label;
    const int page = report->pageNo();
    // The report's first page carries Folha Inicial itself, hence the minus 1: with 5 in the box,
    // page 1 prints 5 and page 3 prints 7.
    report->element<Label>(names.sheet)->setCaption(
        karvo::reports::bookPageText(page - 1 + Edit_Folha_Inicial->value()));

    // The book number stays once a page has printed one that is not 0.
    auto *book = report->element<Label>(names.book);
    // The label's own caption is the memory between pages. If it is blank, not a number or 0,
    // Livro Inicial is used; otherwise the number it shows is parsed and written back unchanged.
    double kept = 0;
    const QString current = book->caption().trimmed();
    if (current.isEmpty() || !karvo::tryStrToFloat(current, kept) || kept == 0)
        kept = Edit_Livro_Inicial->value();
    book->setCaption(karvo::reports::bookPageText(kept));
    m_printedBook = kept;

    report->element<Label>(names.title)->setCaption(titleText());
    report->element<Label>(names.period)->setCaption(periodText());
}

void TApuracaoReportWindow::fillEmptyHeader(const QString &book, const QString &sheet, const QString &period,
                                            const QString &title)
{
    using karvo::report::Label;
    // The page number is not added here, unlike in a register layout, so the sheet is Folha
    // Inicial whatever the page.
    RB_Vazio->element<Label>(sheet)->setCaption(karvo::reports::bookPageText(Edit_Folha_Inicial->value()));
    RB_Vazio->element<Label>(book)->setCaption(karvo::reports::bookPageText(Edit_Livro_Inicial->value()));
    m_printedBook = Edit_Livro_Inicial->value();
    RB_Vazio->element<Label>(period)->setCaption(periodText());
    RB_Vazio->element<Label>(title)->setCaption(titleText());
}

void TApuracaoReportWindow::fillSummary(karvo::report::Report *report, const LayoutNames &names,
                                        double valorTotalGeral, double totalValue,
                                        const karvo::Query *divergencias)
{
    using namespace karvo::report;
    const bool show = CheckBox3->isChecked();
    // The checkbox is tested first, so the calculated sum is not even looked up when divergences
    // are not wanted.
    const bool line = show && report->element<DBCalc>(names.differenceTotal)->value() != 0;
    // Visibility is set both ways on each call because the layouts are loaded once and reused; a
    // line hidden by one run has to come back in the next.
    for (const QString &name : names.divergenceLine)
        report->element(name)->setVisible(line);
    // The sum of DIFERENCA only decides whether the line shows; the printed figure comes from the
    // two totals. With 1500.00 and 1520.50 it is 20.50, and qAbs drops the sign whichever total is
    // larger.
    if (line)
        report->element<Label>(names.difference)
            ->setCaption(karvo::formatFloat(QStringLiteral("###,###,###,##0.00"), qAbs(valorTotalGeral - totalValue)));

    // A null, closed or empty query hides the list, so the caller may pass Q_Divergencias whether
    // or not the run opened it.
    const bool list = show && divergencias && divergencias->isActive() && !divergencias->isEmpty();
    report->element(names.divergenceList)->setVisible(list);
}

double TApuracaoReportWindow::firstRowValue(const karvo::Query *query, const QString &field)
{
    if (!query || !query->isActive() || query->isEmpty())
        return 0;
    const QStringList fields = query->fieldNames();
    int column = -1;
    for (int i = 0; i < fields.size() && column < 0; ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            column = i;
    // A wrong field name is reported only when there is a row to read; on a closed or empty query
    // the method has already returned 0.
    if (column < 0)
        throw karvo::Exception(QStringLiteral("%1: field %2 not found").arg(query->objectName(), field));
    // Row 0 is asked for by index, so the result does not depend on which row the printing has
    // reached.
    const QVariant v = query->value(0, column);
    return v.isNull() ? 0 : v.toDouble();
}
