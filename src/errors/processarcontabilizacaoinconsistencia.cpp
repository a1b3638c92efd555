/*
 * Shows the recorded inconsistencies in a grid and prints them through a report, both fed by the
 * one query Q_Inconsistencia. The constructor wires query, model, pipeline and report together and
 * opens the query last. FormCreate prepares the company and period texts, which
 * RelatorioBeforePrint copies into the report, so it has to run before printing. The report reads
 * its rows by moving the query's own current row.
 */
#include "errors/processarcontabilizacaoinconsistencia.h"

#include "data/dbroutines.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"
#include "ui_tf_processarcontabilizacaoinconsistencia.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

struct Column {
    const char *name;     // the grid column's design name
    // Compared with the query's field names in setUpColumns, without regard to case.
    const char *field;
    // UTF-8 text with accents, so it has to be decoded with fromUtf8 and not as Latin-1.
    const char *header;
};

// The grid's columns, in order.
const std::array<Column, 6> kColumns = {{
    {"cxGrid1DBTableView1CODIGO_EMPRESA", "CODIGO_EMPRESA", "Empresa"},
    {"cxGrid1DBTableView1DATA", "DATA", "Data"},
    {"cxGrid1DBTableView1CHAVE", "CHAVE", "Chave"},
    {"cxGrid1DBTableView1ESPECIE", "ESPECIE", "Espécie"},
    {"cxGrid1DBTableView1DOCUMENTO", "DOCUMENTO", "Documento"},
    {"cxGrid1DBTableView1DESCRICAO", "DESCRICAO", "Descrição"},
}};

QString shortDate(const QDateTime &value)
{
    return karvo::formatDateTime(karvo::formatSettings().shortDateFormat, value);
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent), ui(std::make_unique<Ui::TF_ProcessarContabilizacaoInconsistencia>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ToolButton1 = ui->ToolButton1;
    B_Imprime = ui->B_Imprime;
    cxGrid1 = ui->cxGrid1;
    cxGrid1DBTableView1 = ui->cxGrid1DBTableView1;
    cxGrid1DBTableView1Footer = ui->cxGrid1DBTableView1Footer;

    Q_Inconsistencia = new karvo::Query(karvo::kDataBase, this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setSqlFromFile(QStringLiteral(":/errors/q_inconsistencia.sql"));
    // Set as a callback because the fields are set up again after each opening, including the
    // reopening by TF_Erro.
    Q_Inconsistencia->setAfterOpen([this](karvo::Query &) { setUpColumns(); });
    // Opening and closing lead to the same recount, so a closed query brings the total back to
    // zero instead of leaving the old one.
    connect(Q_Inconsistencia, &karvo::Query::opened, this, [this] { updateFooter(); });
    connect(Q_Inconsistencia, &karvo::Query::closed, this, [this] { updateFooter(); });

    DS_Inconsistencia = new karvo::QueryModel(Q_Inconsistencia, this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->setDisplayText(
        [](const karvo::Field &, const QVariant &value) { return karvo::variantToText(value); });
    cxGrid1DBTableView1->setModel(DS_Inconsistencia);
    // A view has no selection model until a model is set, so this has to come after setModel.
    DS_Inconsistencia->trackSelection(cxGrid1DBTableView1->selectionModel());
    cxGrid1DBTableView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The footer's cell lies under the company column (the first one).
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical == 0)
                    cxGrid1DBTableView1Footer->setMinimumWidth(size);
            });

    // The unique_ptr owns the pipeline; Q_Relatorio is a plain pointer to the same object and must
    // not be deleted.
    m_pipeline = std::make_unique<karvo::report::QueryPipeline>(Q_Inconsistencia);
    Q_Relatorio = m_pipeline.get();
    Relatorio = karvo::report::Report::load(QStringLiteral(":/errors/relatorio_inconsistencia.xml"), this);
    Relatorio->setPipeline(QStringLiteral("Q_Relatorio"), Q_Relatorio);
    // The report hands over its handlers by name, and the window's invokeHandler receives them.
    Relatorio->setDispatcher([this](const QString &handler, QObject *sender) { invokeHandler(handler, sender); });

    updateFooter();
    // Comes last so that the callback, the signals, the model and the pipeline are in place when
    // the rows arrive.
    Q_Inconsistencia->open();
}

// The body runs before the members are destroyed, so m_pipeline still exists while the report lets
// go of it.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The query and the grid's header are children, destroyed after this part
    // of the window: their signals must no longer reach it.
    if (Q_Inconsistencia)
        disconnect(Q_Inconsistencia, nullptr, this, nullptr);
    if (cxGrid1DBTableView1)
        disconnect(cxGrid1DBTableView1->horizontalHeader(), nullptr, this, nullptr);
    // The report holds the pipeline by address: take it away before the
    // pipeline goes.
    if (Relatorio)
        Relatorio->setPipeline(QStringLiteral("Q_Relatorio"), nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::setUpColumns()
{
    // Every column of the table is read (the report prints DESCRICAO_ERRO);
    // the grid shows only its six.
    for (int i = 0; i < Q_Inconsistencia->fieldCount(); ++i) {
        karvo::Field &field = Q_Inconsistencia->field(i);
        // A field named "data", for example, matches the entry "DATA" and gets the label "Data".
        const auto column = std::find_if(kColumns.begin(), kColumns.end(), [&](const Column &c) {
            return field.fieldName().compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0;
        });
        if (column == kColumns.end()) {
            field.setVisible(false);
        } else {
            field.setDisplayLabel(QString::fromUtf8(column->header));
        }
    }
}

// Counts a closed query as zero rows and asks recordCount only of an open one.
void TF_ProcessarContabilizacaoInconsistencia::updateFooter()
{
    const int rows = Q_Inconsistencia->isActive() ? Q_Inconsistencia->recordCount() : 0;
    cxGrid1DBTableView1Footer->setText(karvo::formatFloat(QStringLiteral("Total:,0"), rows));
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject *Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = CompanyName(CurrentCompany().toDouble());
    // Two reads of the server clock: both halves show the same day unless
    // midnight passes between them.
    sPeriodoContabil = shortDate(ServerDateTime()) + QStringLiteral(" a ");
    sPeriodoContabil += shortDate(ServerDateTime());
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *)
{
    // Set on each click, before print(), so that a device chosen earlier does not decide where
    // this output goes.
    Relatorio->setDeviceType(QStringLiteral("Printer"));
    Relatorio->print();
}

// Finds both labels by name, so a rename in the report template has to be repeated here.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(QObject *)
{
    Relatorio->element<karvo::report::Label>(QStringLiteral("pplbEmpresa"))->setCaption(sEmpresaContabil);
    Relatorio->element<karvo::report::Label>(QStringLiteral("pplbPeriodo"))->setCaption(sPeriodoContabil);
}
