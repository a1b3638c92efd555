#pragma once
// The older pick-one-row dialog over the caller's statement.
//
// Open() wraps the caller's SELECT statement as an inline view with the two
// markers (lookup/pesquisaglobal5/searchtext.h) and shows its rows; the user
// narrows them with one condition (field, comparison, word, letter case) and
// re-orders them by clicking a column title, and confirms a row. Unlike
// TF_PesquisaGlobal5 it has no initial order, keeps a ROWID column, never
// confirms a single match by itself, and the search row is one unit: Enter in
// any of its controls (the lists, the word, the radio buttons) searches and
// then moves the focus to the grid. Enter in the grid confirms, F3 searches and
// Esc cancels from every control; Shift/Ctrl/Alt+Enter search in the word and
// confirm in the grid.
//
// One instance lives from the library's start-up to its shutdown
// (F_PesquisaGlobal2). The search word and the letter case survive between
// calls; field and comparison are preselected by each call.

#include "platform/forms/form.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace karvo {
class Query;
class QueryModel;
}

namespace Ui {
class TF_PesquisaGlobal2;
}

class TF_PesquisaGlobal2 : public karvo::Form {
    Q_OBJECT
public:
    // Style of a call of Open.
    enum pgStyle : unsigned char {
        pgSingle = 0,       // browse and pick only
        pgWordSearch = 1,   // browse, search and pick
    };

    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    // Shows the rows of `SQL` modally and returns the value of column
    // `ResultField` (1-based) of the row the user confirms; Null when the user
    // cancels, closes the window or confirms with no row. `DefaultField`
    // (1-based) and `DefaultOperator` (1-based: "Contendo", "Iniciado",
    // "Finalizado", "=", "<", "<=", ">", ">=", "<>") preselect the search. A
    // database error while the statement opens leaves Open as
    // karvo::EDatabaseError before the dialog is shown.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    // The comparison part of a search condition (see karvo::lookup::comparison).
    Q_INVOKABLE static QString Predicado(const QString &operador, const QString &valor);

    karvo::Query *Query = nullptr;              // on the alias "Data_Base"
    karvo::QueryModel *DataSource1 = nullptr;   // the grid's rows

    void setVisible(bool visible) override;

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void B_OKClick(QObject *Sender);
    void B_CancelaClick(QObject *Sender);
    void B_PesquisaClick(QObject *Sender);
    void Word_SearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void DBGrid1DblClick(QObject *Sender);
    void DBGrid1TitleClick(QObject *Sender, int Column);
    void Pesquisar1Click(QObject *Sender);
    void OK1Click(QObject *Sender);
    void Cancela1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_PesquisaGlobal2> ui;
};

// The library-wide instance (set while it exists).
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;

// Creates the dialog (bindings included) as a shared object freed with `owner`.
// The caller keeps the returned pointer in F_PesquisaGlobal2; the reference is
// cleared when the dialog is destroyed.
TF_PesquisaGlobal2 *createPesquisaGlobal2(QObject *owner);
