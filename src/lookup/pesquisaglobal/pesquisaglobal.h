#pragma once
// The oldest pick-one-row dialog: the caller prepares the dialog's query.
//
//   F_PesquisaGlobal->Query->close();
//   F_PesquisaGlobal->Query->setSqlText(
//       "SELECT CODIGO, NOME FROM PRODUTO WHERE UPPER(NOME) LIKE :WordSearch");
//   F_PesquisaGlobal->ResultField = 1;
//   F_PesquisaGlobal->WordSearch = true;
//   const QVariant code = F_PesquisaGlobal->Open();       // Null: cancelled
//   const QVariant name = F_PesquisaGlobal->GetResults(2);
//
// With WordSearch the search row is offered: the typed word, in upper case and
// trimmed, goes into the string parameter "WordSearch" as "%W%" ("Conteúdo"),
// "W%" ("Iniciado por") or "%W" ("Finalizado por"); the statement decides how
// it is compared. Each showing starts with an empty word, so every row that
// the comparison lets through is listed. A statement without that parameter
// fails when the dialog is shown with WordSearch (the failure goes to the
// application's exception handler).
//
// Keys: in the grid F3 searches, Enter confirms and Esc cancels; in the search
// row Enter searches and moves the focus to the grid, Esc does nothing. A
// title click orders the rows by that column (SpliceGridOrder), alternating
// ascending and descending.
//
// One instance lives from the library's start-up to its shutdown
// (F_PesquisaGlobal). The values of the row last confirmed stay readable
// through GetResults, also after a later call is cancelled.

#include "platform/forms/form.h"

#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace karvo {
class Query;
class QueryModel;
}

namespace Ui {
class TF_PesquisaGlobal;
}

class TF_PesquisaGlobal : public karvo::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal() override;

    // 1-based position of the column whose value Open returns.
    int ResultField = 1;
    // Whether the search row is offered (the statement then has :WordSearch).
    bool WordSearch = false;
    // Not used by the dialog.
    QPointer<QWidget> TableForm;

    // Shows the query's rows modally. On OK returns the value of column
    // ResultField of the current row and keeps the values of all its columns
    // for GetResults; otherwise returns Null and keeps the values held. The
    // query is closed afterwards.
    QVariant Open();

    // The value of column `index` (1-based) of the row last confirmed. Throws
    // karvo::Exception for an index outside that row.
    QVariant GetResults(int index) const;

    karvo::Query *Query = nullptr;              // on the alias "Data_Base"; the caller's statement
    karvo::QueryModel *DataSource1 = nullptr;   // the grid's rows

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void B_PesquisaClick(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void Pesquisar1Click(QObject *Sender);
    void Pesquisar2Click(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);

private:
    // Sets the parameter "WordSearch" from the word and the search mode.
    void setWordSearchParam();

    std::unique_ptr<Ui::TF_PesquisaGlobal> ui;
    QVariantList Results;
};

// The library-wide instance (set while it exists).
extern TF_PesquisaGlobal *F_PesquisaGlobal;

// Creates the dialog (bindings included) as a shared object freed with `owner`.
// The caller keeps the returned pointer in F_PesquisaGlobal; the reference is
// cleared when the dialog is destroyed.
TF_PesquisaGlobal *createPesquisaGlobal(QObject *owner);
