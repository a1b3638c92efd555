/*
 * Runs a query prepared by the caller in a modal grid and hands back values of the row the user
 * confirms. Open shows the dialog, FormShow opens the query during that call, and the row is read
 * before the query is closed again. A search refills the word parameter and reopens the same
 * statement, while the menu and double-click handlers press the matching button instead of
 * repeating its work.
 */
#include "lookup/pesquisaglobal/pesquisaglobal.h"

#include "ui_pesquisaglobal.h"

#include "lookup/pesquisaglobal/splicegridorder.h"
#include "lookup/pesquisaglobal5/searchtext.h"
#include "platform/app/exception.h"
#include "platform/app/modalresult.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent)
    : Form(parent), ui(std::make_unique<Ui::TF_PesquisaGlobal>())
{
    ui->setupUi(this);
    ui->N1->setSeparator(true);

    karvo::lookup::setUpSearchGrid(this, ui->DBGrid1, Query, DataSource1);
    karvo::lookup::styleSearchButtons(this);
}

TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    // Destroying another instance must not clear the reference to the one still registered.
    if (F_PesquisaGlobal == this)
        F_PesquisaGlobal = nullptr;
}

QVariant TF_PesquisaGlobal::Open()
{
    // Set up before showing, so the query is also closed after a cancel or an exception. The
    // values are copied into result and Results before it runs.
    const auto closeQuery = qScopeGuard([this] { Query->close(); });
    QVariant result;
    // A failed search leaves the query closed; confirming then picks nothing.
    if (showModal() == karvo::mrOk && Query->isActive()) {
        result = Query->field(ResultField - 1).asVariant();
        Results.clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            Results << Query->field(i).asVariant();
    }
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // With three columns 1 to 3 are valid and map to entries 0 to 2. Before the first confirmation
    // Results is empty, so every index throws.
    if (index < 1 || index > Results.size())
        throw karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("GetResults: no column %1 in the row last confirmed").arg(index));
    return Results.at(index - 1);
}

// A typed " ana " becomes "%ANA%", "ANA%" or "%ANA"; an empty word leaves "%%" or "%".
void TF_PesquisaGlobal::setWordSearchParam()
{
    const QString word = ui->Word_Search->text().toUpper().trimmed();
    QString pattern;
    if (ui->RadioButton1->isChecked())
        pattern = QLatin1Char('%') + word + QLatin1Char('%');
    else if (ui->RadioButton2->isChecked())
        pattern = word + QLatin1Char('%');
    else
        pattern = QLatin1Char('%') + word;
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(pattern);
}

void TF_PesquisaGlobal::FormShow(QObject *)
{
    ui->Pesquisar1->setEnabled(WordSearch);
    // Cleared before the parameter is built, so the opening below doesn't filter by the word of an
    // earlier showing.
    ui->Word_Search->clear();
    if (WordSearch) {
        ui->Panel1->setVisible(true);
        setActiveControl(ui->Word_Search);
        setWordSearchParam();
    } else {
        ui->Panel1->setVisible(false);
    }
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_OKClick(QObject *)
{
    setModalResult(karvo::mrOk);
}

void TF_PesquisaGlobal::B_CancelaClick(QObject *)
{
    setModalResult(karvo::mrCancel);
}

void TF_PesquisaGlobal::B_PesquisaClick(QObject *)
{
    setWordSearchParam();
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::DBGrid1DblClick(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal::DBGrid1TitleClick(QObject *, int Column)
{
    // The new order stays in the query's statement, so a later showing keeps it until the caller
    // sets another text.
    SpliceGridOrder(ui->DBGrid1, Column);
}

void TF_PesquisaGlobal::Pesquisar1Click(QObject *)
{
    clickControl(ui->B_Pesquisa);
}

void TF_PesquisaGlobal::Pesquisar2Click(QObject *)
{
    clickControl(ui->B_Pesquisa);
    setActiveControl(ui->DBGrid1);
}

void TF_PesquisaGlobal::OK1Click(QObject *)
{
    clickControl(ui->B_OK);
}

void TF_PesquisaGlobal::Cancela1Click(QObject *)
{
    clickControl(ui->B_Cancela);
}

TF_PesquisaGlobal *createPesquisaGlobal(QObject *owner)
{
    TF_PesquisaGlobal *form = karvo::Form::create<TF_PesquisaGlobal>();
    form->setOwner(owner);
    return form;
}
