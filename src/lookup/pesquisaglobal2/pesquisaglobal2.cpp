/*
 * Lets the user pick a row from a statement passed in by the caller, with an optional search by
 * column, operator and letter case. Unlike a dialog that opens its query while being shown, Open
 * does so beforehand, because the column list is filled from the fields of the opened query.
 * Searching and title clicks then work on that wrapped statement through the shared search
 * helpers, and the chosen value is read before the query is closed.
 */
#include "lookup/pesquisaglobal2/pesquisaglobal2.h"

#include "ui_pesquisaglobal2.h"

#include "lookup/pesquisaglobal5/searchtext.h"
#include "platform/app/application.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "platform/forms/keys.h"

#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>

TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : Form(parent), ui(std::make_unique<Ui::TF_PesquisaGlobal2>())
{
    ui->setupUi(this);
    ui->N1->setSeparator(true);

    karvo::lookup::setUpSearchGrid(this, ui->DBGrid1, Query, DataSource1);
    karvo::lookup::styleSearchButtons(this);
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
    // Leaves the reference alone when a different instance is the registered one.
    if (F_PesquisaGlobal2 == this)
        F_PesquisaGlobal2 = nullptr;
}

QString TF_PesquisaGlobal2::Predicado(const QString &operador, const QString &valor)
{
    return karvo::lookup::comparison(operador, valor);
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    Query->close();
    // Replaces the whole text at each call, so a condition or order from an earlier call doesn't
    // carry over.
    Query->setSql(karvo::lookup::wrappedStatement(SQL));
    Query->open();

    const bool search = Style == pgWordSearch;
    ui->B_Pesquisa->setVisible(search);
    ui->Panel1->setVisible(search);
    ui->Pesquisar1->setEnabled(search);
    if (search) {
        // The names of the previous statement's columns would otherwise stay in the list.
        ui->ComboBox1->clear();
        ui->ComboBox1->addItems(Query->fieldNames());
        // Positions count from 1 and combo box indexes from 0: a DefaultField of 2 selects entry
        // 1, the second column, and 0 becomes -1, which selects nothing. DefaultOperator follows
        // the same rule.
        ui->ComboBox1->setCurrentIndex(DefaultField - 1);
        ui->ComboBox2->setCurrentIndex(DefaultOperator - 1);
    }

    // Closes the query on cancel, on confirmation and when showing throws; result already holds
    // its value by then.
    const auto closeQuery = qScopeGuard([this] { Query->close(); });
    QVariant result;
    const int modal = showModal();
    // A failed search leaves the query closed; confirming then picks nothing.
    if (modal == karvo::mrOk && Query->isActive())
        result = Query->field(ResultField - 1).asVariant();
    return result;
}

void TF_PesquisaGlobal2::FormShow(QObject *)
{
    // isVisibleTo asks whether the box would show once the dialog does, so the answer doesn't
    // depend on the dialog being on screen already, as isVisible would.
    if (ui->Word_Search->isVisibleTo(this) && ui->Word_Search->isEnabled())
        setActiveControl(ui->Word_Search);
}

void TF_PesquisaGlobal2::setVisible(bool visible)
{
    // The base call comes first, because the selection to be undone arises while the dialog is
    // being shown.
    Form::setVisible(visible);
    // Showing a dialog hands the focus to its focused control as if by Tab,
    // which selects a line edit's text; unlike TF_PesquisaGlobal5 this dialog
    // leaves the word unselected.
    if (visible && focusWidget() == ui->Word_Search)
        ui->Word_Search->deselect();
}

void TF_PesquisaGlobal2::B_OKClick(QObject *)
{
    setModalResult(karvo::mrOk);
}

void TF_PesquisaGlobal2::B_CancelaClick(QObject *)
{
    setModalResult(karvo::mrCancel);
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject *)
{
    karvo::HourglassCursor hourglass;
    // The condition has to be in place before the query is opened again. If that opening fails,
    // the query stays closed and Open returns an empty value even on OK.
    karvo::lookup::setSearchCondition(
        *Query, ui->ComboBox1->currentText(),
        karvo::lookup::letterCaseOf(ui->RadioMaiuscula->isChecked(), ui->RadioMinuscula->isChecked()),
        ui->Word_Search->text(), ui->ComboBox2->currentText());
    Query->open();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    // Plain Enter is taken by the search row's context menu; this sees Enter
    // with Shift, Ctrl or Alt.
    if (Key == karvo::vk::Return)
        clickControl(ui->B_Pesquisa);
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    // Plain Enter is taken by the grid's context menu.
    if (Key == karvo::vk::Return)
        clickControl(ui->B_OK);
}

void TF_PesquisaGlobal2::DBGrid1DblClick(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(QObject *, int Column)
{
    karvo::lookup::orderByColumn(*DataSource1, Column);
}

void TF_PesquisaGlobal2::Pesquisar1Click(QObject *)
{
    clickControl(ui->B_Pesquisa);
}

void TF_PesquisaGlobal2::OK1Click(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal2::Cancela1Click(QObject *)
{
    clickControl(ui->B_Cancela);
}

void TF_PesquisaGlobal2::Localizar1Click(QObject *)
{
    // The search runs before the focus moves, so the user lands in the grid with the new rows.
    clickControl(ui->B_Pesquisa);
    setActiveControl(ui->DBGrid1);
}

TF_PesquisaGlobal2 *createPesquisaGlobal2(QObject *owner)
{
    TF_PesquisaGlobal2 *form = karvo::Form::create<TF_PesquisaGlobal2>();
    form->setOwner(owner);
    return form;
}
