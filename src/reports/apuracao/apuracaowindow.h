#pragma once
// The base of the two assessment-register windows: TF_Rel_Apuracao_Icms
// (entries) and TF_Rel_Apuracao_Icms_Saida (exits).
//
// Both windows have the same parameter panel, looked up by name in the
// concrete window's .ui after setupUi:
//
//   MemoEmpresa, b_empresa               companies, one code per line (F3: search)
//   AdrockDateTimeEdit1, ...2            the period
//   Edit_Natureza, b_natureza, lbNatureza  the CFOP asked for, 0 for all (F3: search)
//   ChkSubNivelNatureza                  match the CFOP on its whole-number part
//   Edit_Folha_Inicial, Edit_Livro_Inicial  first sheet and book number
//   MemoCategorias                       category numbers, separated by commas or one per line
//   cxRadioGroup1                        a group box holding the radio buttons
//                                        "Icms" (item 0) and "Ipi" (item 1)
//   RadioButton3, RadioButton4, RadioButton5  "Geral", "Estado", "Alíquota"
//   CheckBox3                            "Exibir Divergências"
//
// and the same seven layouts (RB_Geral, RB_GeralIPI, RB_Estado, RB_EstadoIPI,
// RB_Aliquota, RB_AliquotaIPI, RB_Vazio) over queries that are children of the
// window named after their component (Q_Empresa, Q_Geral, ...).
//
// The concrete window:
//   - calls setUpControls() after its setupUi;
//   - creates its queries with addQuery() (the design text is kept for the
//     window's life, resetToDesign() puts it back before a run splices into it);
//   - loads its seven layouts with loadLayouts() (each through loadLayout()):
//     every query of the window is then a pipeline of the layout under the
//     query's own name, and the layout's handlers are the window's slots of
//     those names;
//   - writes its run handler (EmitirRelatorio) with the steps below, and its
//     print-time handlers with fillRegisterHeader(), fillEmptyHeader() and
//     fillSummary() on its own label names (LayoutNames).
//
// Run steps offered here: checkCategories() (entries not whole numbers are
// refused, the focus goes to MemoCategorias), categoryCondition() (the text
// spliced into "/*FILTRO_CATEGORIA*/"), isIpi() / option() (the tax and the
// totalling chosen), and the shared steps of reports/common/reportsteps.h.

#include "frame/printform/printform5.h"
#include "reports/common/designresource.h"
#include "reports/common/reportsteps.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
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

namespace karvo::apuracao {

// The design text of a query compiled in as a resource, as lines:
// designSql("apuracao_entrada", "q_geral") reads
// ":/reports/apuracao_entrada/q_geral.sql". Throws karvo::Exception for an
// unknown resource.
inline QStringList designSql(const QString &folder, const QString &name)
{
    return reports::designSqlIn(folder, name);
}

// The resource path of a layout (for Report::load), e.g.
// layoutPath("apuracao_entrada", "rb_geral"); throws for an unknown one.
inline QString layoutPath(const QString &folder, const QString &name)
{
    return reports::layoutPathIn(folder, name);
}

} // namespace karvo::apuracao

class TApuracaoReportWindow : public TF_Print_Form5 {
    Q_OBJECT
    // For the archive terms (reports/common/bookterms.h): the book's name by
    // the chosen tax, and the book number the last page header printed.
    Q_PROPERTY(QString bookName READ bookName)
    Q_PROPERTY(double livro READ printedBook)
public:
    ~TApuracaoReportWindow() override;

    // The totalling of the register.
    enum class Option { Geral, Estado, Aliquota };

    // The computed elements of one register layout.
    struct LayoutNames {
        QString book, sheet, period, title;   // page-header labels
        QStringList divergenceLine;            // the six elements of the divergence line
        QString difference;                    // the label of the difference (in divergenceLine too)
        QString differenceTotal;               // the summary's sum of the DIFERENCA column
        QString divergenceList;                // the sub-report over Q_Divergencias
    };

    // Controls (from the concrete window's .ui).
    QPlainTextEdit *MemoEmpresa = nullptr;
    QToolButton *b_empresa = nullptr;
    TcxDateEdit *AdrockDateTimeEdit1 = nullptr;
    TcxDateEdit *AdrockDateTimeEdit2 = nullptr;
    TNumEdit *Edit_Natureza = nullptr;
    QToolButton *b_natureza = nullptr;
    QLabel *lbNatureza = nullptr;
    QCheckBox *ChkSubNivelNatureza = nullptr;
    TNumEdit *Edit_Folha_Inicial = nullptr;
    TNumEdit *Edit_Livro_Inicial = nullptr;
    QPlainTextEdit *MemoCategorias = nullptr;
    QGroupBox *cxRadioGroup1 = nullptr;
    QRadioButton *RadioButtonIcms = nullptr;   // item 0 of cxRadioGroup1
    QRadioButton *RadioButtonIpi = nullptr;    // item 1 of cxRadioGroup1
    QRadioButton *RadioButton3 = nullptr;      // "Geral"
    QRadioButton *RadioButton4 = nullptr;      // "Estado"
    QRadioButton *RadioButton5 = nullptr;      // "Alíquota"
    QCheckBox *CheckBox3 = nullptr;            // "Exibir Divergências"

    // The layouts (loaded by the concrete window).
    karvo::report::Report *RB_Geral = nullptr;
    karvo::report::Report *RB_GeralIPI = nullptr;
    karvo::report::Report *RB_Estado = nullptr;
    karvo::report::Report *RB_EstadoIPI = nullptr;
    karvo::report::Report *RB_Aliquota = nullptr;
    karvo::report::Report *RB_AliquotaIPI = nullptr;
    karvo::report::Report *RB_Vazio = nullptr;

    // 1 when ChkSubNivelNatureza was checked at the start of the run, else 0.
    double subnivel = 0;
    // The list last returned by the category picker.
    QString categoria;

    // "Ipi" is selected in cxRadioGroup1.
    bool isIpi() const;
    // "Registro de Apuração do ICMS" or "Registro de Apuração do IPI".
    QString bookName() const;
    // The book number the last page header printed (0 before the first).
    double printedBook() const { return m_printedBook; }
    Option option() const;

    // The category numbers of MemoCategorias: entries separated by commas or
    // one per line, each trimmed; blank lines and a comma ending a line are
    // passed over; empty when the memo names no number. An entry that is not
    // a whole number, an empty one between two commas included, fails the run
    // (an error box of one line naming the entry, focus on MemoCategorias,
    // silent abort).
    QList<qint64> checkCategories();

    // The condition spliced into "/*FILTRO_CATEGORIA*/": `prefix` followed by
    // the numbers joined by ", " and ")", e.g.
    // categoryCondition("AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN (", {3, 5})
    // -> "AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN (3, 5)". Empty for no numbers.
    static QString categoryCondition(const QString &prefix, const QList<qint64> &numbers);

    // The design text of a query made with addQuery.
    QStringList designText(const karvo::Query *query) const;

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void b_empresaClick(QObject *Sender);
    void MemoEmpresaKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void b_naturezaClick(QObject *Sender);
    void Edit_NaturezaKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void Edit_NaturezaExit(QObject *Sender);

protected:
    // `which` chooses the nature texts; `searchTag` is the comment of the
    // company search ("/*PRG #2127*/"); `movement` ends the titles
    // ("Entradas" or "Saídas").
    TApuracaoReportWindow(karvo::reports::Register which, const QString &searchTag, const QString &movement,
                          QWidget *parent);

    void setUpControls();

    // A query on "Data_Base", child of the window, named `name`, with `design`
    // as its text (kept as its design text).
    karvo::Query *addQuery(const QString &name, const QStringList &design);
    // Closes the query and puts its design text back.
    void resetToDesign(karvo::Query *query);

    // Loads a layout owned by the window; every query made with addQuery is a
    // pipeline of it under the query's name.
    karvo::report::Report *loadLayout(const QString &path);
    // Loads RB_Geral, RB_GeralIPI, RB_Estado, RB_EstadoIPI, RB_Aliquota,
    // RB_AliquotaIPI and RB_Vazio from the window's resource folder
    // (":/reports/<folder>/rb_geral.xml" ... "rb_vazio.xml").
    void loadLayouts(const QString &folder);

    // The register layout of the option and tax.
    karvo::report::Report *registerLayout(Option option, bool ipi) const;

    // Page header of a register layout: sheet (page number - 1 + "Folha
    // Inicial"), book (kept once non-zero, else "Livro Inicial"), title
    // ("Registro de Apuração do ICMS|IPI <movement>"), period.
    void fillRegisterHeader(karvo::report::Report *report, const LayoutNames &names);
    // Page header of RB_Vazio: sheet "Folha Inicial", book "Livro Inicial"
    // (always), period and title.
    void fillEmptyHeader(const QString &book, const QString &sheet, const QString &period, const QString &title);
    // Summary of a register layout: the divergence line shows when the sum of
    // DIFERENCA is not 0 and CheckBox3 is checked, with |valorTotalGeral -
    // totalValue| as its difference; the divergence list shows when
    // Q_Divergencias has a row and CheckBox3 is checked.
    void fillSummary(karvo::report::Report *report, const LayoutNames &names, double valorTotalGeral,
                     double totalValue, const karvo::Query *divergencias);

    // A column of the first row of an open query; 0 when the query is closed,
    // has no row or holds null there.
    static double firstRowValue(const karvo::Query *query, const QString &field);

    // The title of the selected tax: "Registro de Apuração do ICMS Entradas".
    QString titleText() const;
    QString periodText() const;

private:
    double m_printedBook = 0;
    karvo::reports::Register m_which;
    QString m_searchTag;
    QString m_movement;
    QList<karvo::Query *> m_queries;
    QHash<const karvo::Query *, QStringList> m_design;
    std::vector<std::unique_ptr<karvo::report::QueryPipeline>> m_pipelines;
    QList<karvo::report::Report *> m_layouts;
};
