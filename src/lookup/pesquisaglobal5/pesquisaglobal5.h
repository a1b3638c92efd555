#pragma once
// The library's general pick-one-row dialog.
//
// A caller hands Open() any SELECT statement; the dialog shows its rows in a
// read-only grid, lets the user narrow them with a one-column condition
// (pgWordSearch) and re-order them by clicking a column title, and returns one
// column of the row the user confirms, or Null when the user cancels.
//
// The caller's statement is wrapped as an inline view, so conditions and
// orders name the caller's columns or aliases as quoted identifiers:
//
//   SELECT * FROM (
//   <the caller's statement>
//   )
//   /* Clausula WHERE */
//   WHERE Upper("Razão Social") LIKE '%ABC%'      <- written by the search
//   /* Clausula ORDER BY */
//   ORDER BY "Razão Social"                       <- written by a title click
//
// The two comment lines are markers: a search replaces what lies between
// them, a title click what follows the second one. The search word enters the
// text only as one string literal with its quotes doubled.
//
// One instance lives from the library's start-up to its shutdown
// (F_PesquisaGlobal5); every Open() reuses it. The search word and the case
// option survive between calls; the rest is set anew by each call.

#include "platform/forms/form.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace karvo {
class Query;
class QueryModel;
}

namespace Ui {
class TF_PesquisaGlobal5;
}

// Style of a call of TF_PesquisaGlobal5::Open.
enum pgStyle : unsigned char {
    pgSingle = 0,       // browse and pick only
    pgWordSearch = 1,   // browse, search and pick
};

class TF_PesquisaGlobal5 : public karvo::Form {
    Q_OBJECT
    // Style of the current call: 1 for pgWordSearch, 0 otherwise.
    Q_PROPERTY(int Tag MEMBER Tag)

public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Shows the rows of `SQL` modally and returns the value of column
    // `ResultField` (1-based) of the row the user confirms; Null when the user
    // cancels, closes the window or confirms with no row. `DefaultField`
    // (1-based, counted among all the statement's columns, ROWID included) and
    // `DefaultOperator` (1-based, "Iniciado" .. "<>") preselect the search;
    // `OrderField` names a column to order by at first (empty: the statement's
    // own order). A database error while the statement opens leaves Open as
    // karvo::EDatabaseError before the dialog is shown.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString &OrderField);

    // The comparison part of a search condition for the comparison text
    // `operador` ("Contendo", "Iniciado", "Finalizado", "=", "<", ...) and the
    // value `valor` (trimmed, single quotes doubled):
    //   Predicado("Contendo", " O'Neil ") == "LIKE '%O''Neil%' "
    Q_INVOKABLE static QString Predicado(const QString &operador, const QString &valor);

    // A column name as a quoted identifier: "name" with embedded " doubled.
    static QString quotedIdentifier(const QString &name);

    // The markers of the query text.
    static const QString WhereMarker;     // "/* Clausula WHERE */"
    static const QString OrderByMarker;   // "/* Clausula ORDER BY */"

    karvo::Query *Query = nullptr;              // on the alias "Data_Base"
    karvo::QueryModel *DataSource1 = nullptr;   // the grid's rows
    int Tag = 0;

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void B_LocalizaClick(QObject *Sender);
    void Word_SearchChange(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1DblClick(QObject *Sender);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void QueryAfterOpen(QObject *Sender);
    void Pesquisar1Click(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_PesquisaGlobal5> ui;
};

// The library-wide instance (set while it exists).
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;

// Creates the dialog (bindings included) as a shared object freed with `owner`.
// The caller keeps the returned pointer in F_PesquisaGlobal5; the reference
// is cleared when the dialog is destroyed.
TF_PesquisaGlobal5 *createPesquisaGlobal5(QObject *owner);
