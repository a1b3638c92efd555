#pragma once
// TF_PesquisaCategoria: picks several categories at once from a check list.
//
// `categoria` chooses the list (0: the entry-note categories, 1: the
// sales-order categories); each row reads "007 - Name" (the number padded
// with zeros to three characters, a longer number cut to its first three
// digits), in ascending number. The user checks rows (a click on the check
// box, or Space on the row that has the focus, after a click on its box or on
// its name; "Se&lecionar Todos" checks every row) and confirms with
// "&Ok": the modal result is OK and `Sequenciais` holds the numbers of the
// checked rows in list order, joined by ", " ("3, 12, 40"), or nothing when no
// row is checked. "&Sair" or Esc end with another result.
//
// The check marks live only in the dialog's rows (DS_Categoria); nothing is
// ever written to the database. A new showing starts with nothing checked.
//
// Callers normally go through karvo::pickCategories(), which also applies the
// memo rule of the assessment registers.

#include "frame/bases/single_form5.h"

#include <QString>
#include <memory>

class QAbstractItemModel;
class QPlainTextEdit;
class QTableView;
class QToolButton;
class QWidget;

namespace karvo {
class Query;
}

namespace Ui {
class TF_PesquisaCategoria;
}

class TF_PesquisaCategoria : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PesquisaCategoria(QWidget *parent = nullptr);
    ~TF_PesquisaCategoria() override;

    // Set by the caller before showing: 0 entry-note categories, 1 sales-order
    // categories.
    double categoria = 0;
    // The result after "&Ok": the checked numbers joined by ", ".
    QString Sequenciais;

    QToolButton *SpeedButton1 = nullptr;   // "Se&lecionar Todos"
    QToolButton *SpeedButton2 = nullptr;   // "&Ok"
    QWidget *cxGrid1 = nullptr;
    QTableView *cxGrid1DBTableView1 = nullptr;
    // The list: DESCRICAO, SEQUENCIAL_CATEGORIA, CHECADO (parameter CATEGORIA).
    karvo::Query *Q_Categoria = nullptr;
    // The grid's rows: column 0 the check mark (CHECADO, 1 or 0), column 1
    // DESCRICAO ("Categoria"). Check marks are Qt::CheckStateRole of column 0.
    QAbstractItemModel *DS_Categoria = nullptr;

    // Whether row `row` is checked.
    bool isChecked(int row) const;

public Q_SLOTS:
    // The base's show handler, then reopens the list for `categoria` and
    // empties Sequenciais.
    void FormShow(QObject *Sender);
    // Checks every row.
    void SpeedButton1Click(QObject *Sender);
    // Confirms: OK result and Sequenciais from the checked rows.
    void SpeedButton2Click(QObject *Sender);

private:
    class CheckModel;
    std::unique_ptr<Ui::TF_PesquisaCategoria> ui;
    CheckModel *m_rows = nullptr;
};

namespace karvo {

class Form;

// The assessment registers' category picker: creates a TF_PesquisaCategoria
// owned by `caller`, sets `categoria`, shows it modally and, after "&Ok",
// adds the returned list to `MemoCategorias`:
//   - a memo with text (other than blanks and line breaks) becomes its text
//     trimmed of blanks at both ends, ", " and the list ("3, 5" + "7" gives
//     "3, 5, 7"; a number picked twice is listed twice);
//   - an empty memo (or one holding only blanks) gets the list as its only line.
// An empty list (OK with nothing checked) and "&Sair"/Esc leave the memo as it
// was, so the memo never ends in ", " or holds an empty line that the
// registers' category filter could not read. The dialog is released
// afterwards, also when showing it fails.
void pickCategories(Form *caller, QPlainTextEdit *MemoCategorias, double categoria);

} // namespace karvo
