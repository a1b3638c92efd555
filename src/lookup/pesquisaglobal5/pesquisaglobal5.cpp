/*
 * Runs a modal row picker over a statement supplied by the caller. Open wraps and opens the
 * statement, prepares the search row and then blocks in showModal. Inside that loop the handlers
 * either rewrite the query text and reopen it, or end the loop with a modal result. Menu entries,
 * keys and double clicks press the matching button through clickControl, so the button handlers
 * hold the behaviour. The state they share is Query: its current row at the moment of confirmation
 * is the one Open reads.
 */
#include "lookup/pesquisaglobal5/pesquisaglobal5.h"

#include "ui_pesquisaglobal5.h"

#include "lookup/pesquisaglobal5/searchtext.h"

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "platform/forms/keys.h"

#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>

TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;

// Both come from functions that build their text from literals, so they do not depend on the order
// in which globals of different files are initialised.
const QString TF_PesquisaGlobal5::WhereMarker = karvo::lookup::whereMarker();
const QString TF_PesquisaGlobal5::OrderByMarker = karvo::lookup::orderByMarker();

namespace {
// Field names are upper-cased before they are compared with this, so it has to stay in upper case.
const QString kRowId = QStringLiteral("ROWID");
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : Form(parent), ui(std::make_unique<Ui::TF_PesquisaGlobal5>())
{
    ui->setupUi(this);
    ui->N1->setSeparator(true);

    // Query and DataSource1 are null until this call fills them in; the after-open hook below
    // needs the new query.
    karvo::lookup::setUpSearchGrid(this, ui->DBGrid1, Query, DataSource1);
    karvo::lookup::styleSearchButtons(this);
    Query->setAfterOpen([this](karvo::Query &dataSet) { QueryAfterOpen(&dataSet); });
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    // Destroying some other instance must not clear the reference to the shared one.
    if (F_PesquisaGlobal5 == this)
        F_PesquisaGlobal5 = nullptr;
}

QString TF_PesquisaGlobal5::quotedIdentifier(const QString &name)
{
    return karvo::lookup::quotedIdentifier(name);
}

QString TF_PesquisaGlobal5::Predicado(const QString &operador, const QString &valor)
{
    return karvo::lookup::comparison(operador, valor);
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    Query->close();
    QStringList lines = karvo::lookup::wrappedStatement(SQL);
    const QString order = OrderField.trimmed();
    // The order line lands after the ORDER BY marker, the last line of the wrapped statement. A
    // later search replaces only lines above that marker and so keeps this order.
    if (!order.isEmpty())
        lines << QStringLiteral("ORDER BY ") + quotedIdentifier(order);
    Query->setSql(lines);
    // The statement must be open before its field names can fill the list below. An error leaves
    // here before the closing guard and the dialog come into play.
    Query->open();

    if (Style == pgWordSearch) {
        ui->B_Localiza->setVisible(true);
        ui->Panel1->setVisible(true);
        ui->Pesquisar1->setEnabled(true);

        ui->ComboBox1->clear();
        int rowIdItem = -1;
        const QStringList names = Query->fieldNames();
        for (int i = 0; i < names.size(); ++i) {
            ui->ComboBox1->addItem(names.at(i));
            if (names.at(i).toUpper() == kRowId)
                rowIdItem = i;
        }
        // DefaultField counts the ROWID entry: select first, then remove it.
        ui->ComboBox1->setCurrentIndex(DefaultField - 1);
        // With columns ROWID, NAME, CITY and DefaultField 3, index 2 selects CITY; removing entry
        // 0 then moves the selection to index 1, still CITY.
        if (rowIdItem >= 0) {
            ui->ComboBox1->removeItem(rowIdItem);
            // Removing the entry can leave nothing selected, and a DefaultField of 0 gives index
            // -1 from the start; the first remaining column is taken then.
            if (ui->ComboBox1->currentIndex() < 0 && ui->ComboBox1->count() > 0)
                ui->ComboBox1->setCurrentIndex(0);
        }
        ui->ComboBox2->setCurrentIndex(DefaultOperator - 1);
        // FormShow reads this to choose between the word and the grid for the first focus.
        Tag = 1;
    } else {
        ui->B_Localiza->setVisible(false);
        ui->Panel1->setVisible(false);
        ui->Pesquisar1->setEnabled(false);
        Tag = 0;
    }

    // Closes the query on a normal return and when an exception leaves showModal. It runs after
    // the result has been read, which needs the query open.
    const auto closeQuery = qScopeGuard([this] { Query->close(); });
    QVariant result;
    const int modal = showModal();
    // A failed search leaves the query closed; confirming then picks nothing.
    if (modal == karvo::mrOk && Query->isActive())
        result = Query->field(ResultField - 1).asVariant();
    return result;
}

void TF_PesquisaGlobal5::FormShow(QObject *)
{
    if (Tag == 1) {
        setActiveControl(ui->Word_Search);
        // The word kept from an earlier call is selected whole, so typing replaces it.
        ui->Word_Search->selectAll();
    } else {
        setActiveControl(ui->DBGrid1);
    }
}

void TF_PesquisaGlobal5::B_OKClick(QObject *)
{
    setModalResult(karvo::mrOk);
}

void TF_PesquisaGlobal5::B_CancelaClick(QObject *)
{
    setModalResult(karvo::mrCancel);
}

// Reopens the query with the new condition and then tells three outcomes apart: one match is
// confirmed at once through B_OK, several leave the dialog open on the first row, and none leaves
// it open with no rows.
void TF_PesquisaGlobal5::B_LocalizaClick(QObject *)
{
    karvo::HourglassCursor hourglass;

    karvo::lookup::setSearchCondition(
        *Query, ui->ComboBox1->currentText(),
        karvo::lookup::letterCaseOf(ui->RadioMaiuscula->isChecked(), ui->RadioMinuscula->isChecked()),
        ui->Word_Search->text(), ui->ComboBox2->currentText());
    // setSearchCondition has closed the query to change its text, so it has to be opened again
    // here.
    Query->open();

    // Count the rows, but only as far as telling one from several.
    int count = 0;
    if (!Query->isEmpty()) {
        Query->first();
        while (!Query->eof()) {
            ++count;
            // With 50 matches the loop stops at the second row. It returns to the first one and
            // ends the action with the silent abort, so the confirmation below is not reached.
            if (count >= 2) {
                Query->first();
                karvo::Abort();
            }
            Query->next();
        }
    }
    if (count == 1)
        clickControl(ui->B_OK);
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject *)
{
    // A word of blanks counts as text here, but comparison() trims it: "Contendo" then yields LIKE
    // '%%', which matches every value that is not null.
    ui->B_Localiza->setEnabled(!ui->Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    // Plain Enter is taken by the word's context menu; this sees Enter with
    // Shift, Ctrl or Alt.
    if (Key == karvo::vk::Return)
        clickControl(ui->B_Localiza);
}

void TF_PesquisaGlobal5::DBGrid1DblClick(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(QObject *, int Column)
{
    karvo::lookup::orderByColumn(*DataSource1, Column);
}

// Hides the ROWID column, whatever its letter case. Open reads the result by position in the
// query, not by grid column, so ResultField still counts ROWID.
void TF_PesquisaGlobal5::QueryAfterOpen(QObject *)
{
    for (int i = 0; i < Query->fieldCount(); ++i) {
        karvo::Field &field = Query->field(i);
        if (field.fieldName().toUpper() == kRowId)
            field.setVisible(false);
    }
}

void TF_PesquisaGlobal5::Pesquisar1Click(QObject *)
{
    clickControl(ui->B_Localiza);
}

void TF_PesquisaGlobal5::OK1Click(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal5::Cancela1Click(QObject *)
{
    clickControl(ui->B_Cancela);
}

// Searches as Pesquisar1Click does, then moves the focus to the grid so that a row can be picked
// from the keyboard.
void TF_PesquisaGlobal5::Localizar1Click(QObject *)
{
    clickControl(ui->B_Localiza);
    // A single match has confirmed it and ended the showing already.
    if (isVisible())
        setActiveControl(ui->DBGrid1);
}

TF_PesquisaGlobal5 *createPesquisaGlobal5(QObject *owner)
{
    TF_PesquisaGlobal5 *form = karvo::Form::create<TF_PesquisaGlobal5>();
    form->setOwner(owner);
    return form;
}
