#pragma once
// TF_ConsultaCFOPs: picks several CFOPs at once from the list of the active
// natures of operation (codes above 1000, the decimal sub-levels of a code
// collapsed into one row, "Entrada", "Saida" or nothing beside each).
//
// The caller hands over the box to fill (Edit2) before showing. The user
// selects rows (click, Ctrl+click, Shift+click, Shift+arrows; "Selecionar
// &Tudo" selects every row) and confirms with "&Ok", which writes the selected
// codes in list order joined by "," ("5101,5102,6101") into Edit2, also when
// nothing is selected (the box is then emptied), and closes the dialog.
// "&Sair" or Esc leave the box as it was. A showing starts with the codes
// already in the box selected (entries that are no code of the list select
// nothing).
//
// Callers normally go through karvo::pickCFOPs().

#include "frame/bases/single_form5.h"

#include <QPointer>
#include <QString>
#include <memory>

class QAbstractItemModel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace karvo {
class Query;
class QueryModel;
}

namespace Ui {
class TF_ConsultaCFOPs;
}

class TF_ConsultaCFOPs : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsultaCFOPs(QWidget *parent = nullptr);
    ~TF_ConsultaCFOPs() override;

    // The box that "&Ok" fills; set by the caller before showing. Without one,
    // "&Ok" only closes the dialog.
    QPointer<QLineEdit> Edit2;

    QToolButton *SpeedButton1 = nullptr;   // "Selecionar &Tudo"
    QToolButton *SpeedButton2 = nullptr;   // "&Ok"
    QTableView *DBGrid1 = nullptr;
    // The list: CFOPS, OPERACAO.
    karvo::Query *Q_CFOPs = nullptr;
    // The grid's rows ("CFOPs", "Decrição").
    QAbstractItemModel *DS_CFOPs = nullptr;

    // The codes of the selected rows, in list order, joined by ",".
    QString selectedCodes() const;

public Q_SLOTS:
    // The base's show handler, then opens the list and selects the box's codes.
    void FormShow(QObject *Sender);
    // Selects every row.
    void SpeedButton1Click(QObject *Sender);
    // Writes the selected codes into Edit2 and closes.
    void SpeedButton2Click(QObject *Sender);

private:
    void selectCodesOfTheBox();

    std::unique_ptr<Ui::TF_ConsultaCFOPs> ui;
    karvo::QueryModel *m_rows = nullptr;
};

namespace karvo {

class Form;

// The rate-by-CFOP window's CFOP picker: creates a TF_ConsultaCFOPs owned by
// `caller` with `Edit2` as its target, shows it modally and releases it (also
// when showing it fails).
void pickCFOPs(Form *caller, QLineEdit *Edit2);

} // namespace karvo
