#pragma once
// TF_Consult_Form5: the consultation window base. Adds to TF_Single_Form5 a
// divider and the buttons B_Localiza ("&Localizar", B_LocalizaClick),
// b_detalhe ("&Detalhes"), b_imprime ("&Imprime") and the hidden b_grafico
// ("&Gráfico") — the last three without handlers of the base —, the printer
// dialog PrintDialog1 for descendants, a maximise button, and sorting a grid
// by a column title:
//
//   <property name="OnTitleClick" stdset="0"><string notr="true">CliqueTitulo</string></property>
//
// on a QTableView whose model is a karvo::QueryModel (possibly behind proxy
// models). Each title click rewrites the end of the query's statement (see
// karvo::frame::setOrderBy: one marker pair and one ORDER BY line, naming the
// clicked column's field) and opens the query again under the database-wait
// cursor. An error while opening propagates (the cursor is restored first);
// the statement then keeps the new ordering.
// Deriving: see global_form5.h.

#include "frame/bases/single_form5.h"

class QFrame;
class QPrintDialog;
class QPrinter;

class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget *parent = nullptr);
    ~TF_Consult_Form5() override;

    QFrame *ToolButton1 = nullptr;
    QToolButton *B_Localiza = nullptr;
    QToolButton *b_detalhe = nullptr;
    QToolButton *b_imprime = nullptr;
    QToolButton *b_grafico = nullptr;

    // The printer selection dialog, made at first use.
    QPrintDialog *PrintDialog1();

public Q_SLOTS:
    // Sets the window's active control to none (the focused control's exit
    // handler runs). Descendants call it first, then search.
    void B_LocalizaClick(QObject *Sender);
    // Sorts the query behind the grid `Sender` by the field of `Column`.
    void CliqueTitulo(QObject *Sender, int Column);

private:
    QPrinter *m_printer = nullptr;
    QPrintDialog *m_printDialog = nullptr;
};
