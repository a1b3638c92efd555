/*
 * Shows the rows of a query as a check list, holds the marks in memory and turns the checked rows
 * into a text of numbers for a caller's memo. Showing the dialog reopens the query, whose signals
 * make the row model rebuild its marks; the Space key, clicks on a box and the select-all button
 * then change those marks through the model's setData. Confirming reads them back in row order,
 * and the text must be taken from the dialog before it is released.
 */
#include "lookup/pesquisacategoria/pesquisacategoria.h"

#include "platform/app/exception.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"
#include "ui_tf_pesquisacategoria.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QVector>

namespace {

// These names are looked up at each opening of the query, so the statement in the resource file
// has to return columns called like this.
const QString kDescricao = QStringLiteral("DESCRICAO");
const QString kSequencial = QStringLiteral("SEQUENCIAL_CATEGORIA");
const QString kChecado = QStringLiteral("CHECADO");

// Space toggles the check mark of the row that has the focus, whichever of
// its cells the user clicked last (a click on the name leaves the current
// cell in the name column, which has no check box of its own).
class SpaceTogglesCurrentRow : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true keeps the key from the view, which would otherwise handle Space itself and
    // toggle a current check box a second time. Space with Ctrl or Shift, or without a current
    // cell, is left to the view.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        const QModelIndex current = view ? view->currentIndex() : QModelIndex();
        if (!current.isValid())
            return false;
        QAbstractItemModel *model = view->model();
        const QModelIndex box = model->index(current.row(), 0);
        const bool checked = model->data(box, Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
};

} // namespace

// The grid's rows over Q_Categoria: the check column (CHECADO) and DESCRICAO.
// The check marks are kept here, one per row, taken from CHECADO when the
// query opens and changed only in memory.
class TF_PesquisaCategoria::CheckModel : public QAbstractTableModel {
public:
    CheckModel(karvo::Query *query, QObject *parent) : QAbstractTableModel(parent), m_query(query)
    {
        // Both signals can share one rebuild because reload looks at whether the query is active:
        // opening fills the marks, closing empties them.
        connect(query, &karvo::Query::opened, this, [this] { reload(); });
        connect(query, &karvo::Query::closed, this, [this] { reload(); });
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Counts the marks and not the query's records, so the rows offered match what data and
        // setData index. A valid parent has no children, as the table is flat.
        return parent.isValid() ? 0 : int(m_checked.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_checked.size())
            return {};
        if (index.column() == 0) {
            if (role == Qt::CheckStateRole)
                return m_checked.at(index.row()) == 1 ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::EditRole)
                return m_checked.at(index.row());
            return {};
        }
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return karvo::Field::textOf(m_query->value(index.row(), m_descricao));
        return {};
    }

    // The two roles use different scales: Qt::Checked is 2, so through CheckStateRole a 2 stores 1
    // and anything else 0, while through EditRole a 1 stores 1. A cell outside the check column or
    // past the last row is refused, which also lets setMark ignore a row out of range.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.column() != 0 || index.row() >= m_checked.size())
            return false;
        int mark;
        if (role == Qt::CheckStateRole)
            mark = value.toInt() == Qt::Checked ? 1 : 0;
        else if (role == Qt::EditRole)
            mark = value.toInt() == 1 ? 1 : 0;
        else
            return false;
        m_checked[index.row()] = mark;
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole, Qt::EditRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return section == 1 ? QStringLiteral("Categoria") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    // QVector::value gives 0 for a row out of range, so isChecked answers false there instead of
    // failing.
    int mark(int row) const { return m_checked.value(row); }
    void setMark(int row, int value) { setData(index(row, 0), value, Qt::EditRole); }
    // SEQUENCIAL_CATEGORIA of a row, as text.
    QString number(int row) const { return karvo::Field::textOf(m_query->value(row, m_sequencial)); }

private:
    // The reset makes the views drop their indexes, the current cell included, before the rows
    // change. Column positions are looked up anew while the query is active, because data and
    // number read the query by position. A CHECADO of 1 starts as checked, any other value as
    // unchecked.
    void reload()
    {
        beginResetModel();
        m_checked.clear();
        if (m_query->isActive()) {
            m_descricao = m_query->fieldByName(kDescricao).index();
            m_sequencial = m_query->fieldByName(kSequencial).index();
            const int checado = m_query->fieldByName(kChecado).index();
            for (int row = 0; row < m_query->recordCount(); ++row)
                m_checked << (m_query->value(row, checado).toInt() == 1 ? 1 : 0);
        }
        endResetModel();
    }

    karvo::Query *m_query;
    QVector<int> m_checked;
    int m_descricao = 0;
    int m_sequencial = 1;
};

TF_PesquisaCategoria::TF_PesquisaCategoria(QWidget *parent)
    : TF_Single_Form5(parent), ui(std::make_unique<Ui::TF_PesquisaCategoria>())
{
    ui->setupUi(this);
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    cxGrid1 = ui->cxGrid1;
    cxGrid1DBTableView1 = ui->cxGrid1DBTableView1;

    Q_Categoria = new karvo::Query(karvo::kDataBase, this);
    Q_Categoria->setObjectName(QStringLiteral("Q_Categoria"));
    Q_Categoria->setSqlFromFile(QStringLiteral(":/lookup/pesquisacategoria/q_categoria.sql"));

    m_rows = new CheckModel(Q_Categoria, this);
    m_rows->setObjectName(QStringLiteral("DS_Categoria"));
    DS_Categoria = m_rows;
    cxGrid1DBTableView1->setModel(m_rows);
    QHeaderView *header = cxGrid1DBTableView1->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    // The header has sections only once a model is set, so column 0 can't be sized before
    // setModel.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 24);
    cxGrid1DBTableView1->installEventFilter(new SpaceTogglesCurrentRow(this));
    // A click on a check box toggles it without moving the focus to its row
    // (the view leaves the current cell where it was): the clicked row takes
    // the focus, so that Space goes on from the row the user clicked.
    connect(cxGrid1DBTableView1, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index != cxGrid1DBTableView1->currentIndex())
            cxGrid1DBTableView1->setCurrentIndex(index);
    });
}

// Defined here, where the Ui class is complete: unique_ptr needs the full type to delete it, and
// the header only declares it.
TF_PesquisaCategoria::~TF_PesquisaCategoria() = default;

bool TF_PesquisaCategoria::isChecked(int row) const
{
    return m_rows->mark(row) == 1;
}

void TF_PesquisaCategoria::FormShow(QObject *Sender)
{
    TF_Single_Form5::FormShow(Sender);
    Q_Categoria->close();
    // Set between closing and opening, so that the new rows belong to the current categoria. The
    // opening then runs reload, which discards the marks of an earlier showing.
    Q_Categoria->paramByName(QStringLiteral("CATEGORIA")).setAsFloat(categoria);
    Q_Categoria->open();
    Sequenciais.clear();
}

void TF_PesquisaCategoria::SpeedButton1Click(QObject *)
{
    for (int row = 0; row < m_rows->rowCount(); ++row)
        m_rows->setMark(row, 1);
}

void TF_PesquisaCategoria::SpeedButton2Click(QObject *)
{
    setModalResult(karvo::mrOk);
    // Emptied first, as a second click would otherwise append to the earlier list. With rows 3, 7
    // and 12 marked 1, 0, 1 the text grows from "3" to "3, 12": the separator goes in only when a
    // number already stands there.
    Sequenciais.clear();
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (m_rows->mark(row) != 1)
            continue;
        if (!Sequenciais.isEmpty())
            Sequenciais += QStringLiteral(", ");
        Sequenciais += m_rows->number(row);
    }
}

namespace karvo {

void pickCategories(Form *caller, QPlainTextEdit *MemoCategorias, double categoria)
{
    auto *dialog = Form::create<TF_PesquisaCategoria>();
    dialog->setOwner(caller);
    // Runs on every way out after this point, but not before the lines below have read Sequenciais
    // from the dialog.
    const auto release = qScopeGuard([dialog] { dialog->release(); });
    dialog->categoria = categoria;
    if (dialog->showModal() != mrOk || dialog->Sequenciais.isEmpty())
        return;
    const QString memo = MemoCategorias->toPlainText().trimmed();
    if (memo.isEmpty())
        MemoCategorias->setPlainText(dialog->Sequenciais);
    else
        MemoCategorias->setPlainText(memo + QStringLiteral(", ") + dialog->Sequenciais);
}

} // namespace karvo
