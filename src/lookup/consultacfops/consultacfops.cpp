/*
 * Shows a grid of CFOP codes and carries a selection between it and the caller's edit box. Showing
 * the dialog opens the query and selects the rows whose codes the box lists; the second button
 * writes the selected codes back, separated by commas, and closes. The grid reads the query
 * through a row model and a centring proxy, and both directions use a grid row number as the
 * query's row number, so a proxy that sorts or filters would break them.
 */
#include "lookup/consultacfops/consultacfops.h"

#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "ui_tf_consultacfops.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>

#include <algorithm>

namespace {

// Both columns of the grid are centred.
class CentredColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

TF_ConsultaCFOPs::TF_ConsultaCFOPs(QWidget *parent)
    : TF_Single_Form5(parent), ui(std::make_unique<Ui::TF_ConsultaCFOPs>())
{
    ui->setupUi(this);
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    DBGrid1 = ui->DBGrid1;

    Q_CFOPs = new karvo::Query(karvo::kDataBase, this);
    Q_CFOPs->setObjectName(QStringLiteral("Q_CFOPs"));
    Q_CFOPs->setSqlFromFile(QStringLiteral(":/lookup/consultacfops/q_cfops.sql"));
    // Set in the handler because the fields can be looked up only once the query is open.
    Q_CFOPs->setAfterOpen([](karvo::Query &query) {
        query.fieldByName(QStringLiteral("CFOPS")).setDisplayLabel(QStringLiteral("CFOPs"));
        query.fieldByName(QStringLiteral("OPERACAO")).setDisplayLabel(QStringLiteral("Decrição"));
    });

    m_rows = new karvo::QueryModel(Q_CFOPs, this);
    auto *centred = new CentredColumns(this);
    centred->setSourceModel(m_rows);
    centred->setObjectName(QStringLiteral("DS_CFOPs"));
    DS_CFOPs = centred;
    DBGrid1->setModel(centred);
    QHeaderView *header = DBGrid1->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The query's columns exist once it opens; the description column keeps
    // its designed width (the grid's fitting leaves a fixed column alone).
    connect(centred, &QAbstractItemModel::modelReset, this, [this] {
        // A reset can also come while the model has no second column, and section 1 must exist
        // before it is resized.
        if (DBGrid1->model()->columnCount() > 1) {
            DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
            DBGrid1->setColumnWidth(1, 73);
        }
    });
}

TF_ConsultaCFOPs::~TF_ConsultaCFOPs()
{
    // The grid's models go with the widget's children, after this class is
    // gone: their last reset must not reach the handler above.
    if (DS_CFOPs)
        QObject::disconnect(DS_CFOPs, nullptr, this, nullptr);
}

QString TF_ConsultaCFOPs::selectedCodes() const
{
    QList<int> rows;
    for (const QModelIndex &index : DBGrid1->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no order, so the rows are sorted: clicking row 5 and then row 2
    // still gives the code of row 2 first.
    std::sort(rows.begin(), rows.end());
    QStringList codes;
    // With the query closed the result is an empty text, as it is when no row is selected.
    if (Q_CFOPs->isActive()) {
        const int field = Q_CFOPs->fieldByName(QStringLiteral("CFOPS")).index();
        for (int row : rows)
            codes << karvo::Field::textOf(Q_CFOPs->value(row, field));
    }
    return codes.join(QLatin1Char(','));
}

void TF_ConsultaCFOPs::FormShow(QObject *Sender)
{
    TF_Single_Form5::FormShow(Sender);
    // The query must be open before the selection is made, since that compares the codes in its
    // rows.
    Q_CFOPs->open();
    selectCodesOfTheBox();
}

void TF_ConsultaCFOPs::selectCodesOfTheBox()
{
    if (!Edit2)
        return;
    // The box's entries read as whole numbers ("01102" is 1102); anything
    // else, and a code the list does not have, selects nothing.
    QSet<QString> wanted;
    for (const QString &entry : Edit2->text().split(QLatin1Char(','))) {
        bool ok = false;
        const qlonglong code = entry.trimmed().toLongLong(&ok);
        // Turning the number back into text drops leading zeros and spaces: "01102, 2102,abc"
        // leaves 1102 and 2102 to look for.
        if (ok)
            wanted.insert(QString::number(code));
    }
    if (wanted.isEmpty() || !Q_CFOPs->isActive())
        return;
    const int field = Q_CFOPs->fieldByName(QStringLiteral("CFOPS")).index();
    // The matching rows are collected first and selected in one call. The indexes come from
    // DS_CFOPs, the grid's own model, as its selection model requires.
    QItemSelection rows;
    for (int row = 0; row < DS_CFOPs->rowCount(); ++row)
        if (wanted.contains(karvo::Field::textOf(Q_CFOPs->value(row, field))))
            rows.select(DS_CFOPs->index(row, 0), DS_CFOPs->index(row, DS_CFOPs->columnCount() - 1));
    DBGrid1->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows were added from the top down, so the first range is the uppermost match.
    if (!rows.isEmpty())
        DBGrid1->scrollTo(rows.first().topLeft());
}

void TF_ConsultaCFOPs::SpeedButton1Click(QObject *)
{
    DBGrid1->selectAll();
}

void TF_ConsultaCFOPs::SpeedButton2Click(QObject *)
{
    // The box is overwritten, not added to: no selected row empties it, and entries that matched
    // no row are dropped. Closing the dialog another way leaves the box as it was.
    const QString codes = selectedCodes();
    if (Edit2)
        Edit2->setText(codes);
    close();
}

namespace karvo {

void pickCFOPs(Form *caller, QLineEdit *Edit2)
{
    auto *dialog = Form::create<TF_ConsultaCFOPs>();
    dialog->setOwner(caller);
    // Releases the dialog on every way out, also when showing it throws.
    const auto release = qScopeGuard([dialog] { dialog->release(); });
    // Must be set before showModal(), because FormShow() reads the box to preselect rows.
    dialog->Edit2 = Edit2;
    dialog->showModal();
}

} // namespace karvo
