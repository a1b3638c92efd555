#pragma once
// TF_Single_Form5: the single-record dialog window base. Adds to the tool-bar
// frame of TF_Global_Form5 the leave button B_Sair ("&Sair", hint "Fechar a
// tela"), the window's context menu PopupMenu3 with Sair1 (Escape), key
// preview, and the Enter-key rules:
//   - in a single-line field (anything but the cases below) Enter is swallowed
//     and the focus moves to the next control in tab order;
//   - in a data grid (QTableView) the selected column moves one to the right,
//     from the last back to the first, and the key goes on to the grid;
//   - a multi-line text and the data area of a control-library grid (an item
//     view named "cx...", or inside a control so named) get the key.
// The window is resizable, with the system menu and a minimise button.
// Deriving: see global_form5.h. A descendant that handles FormCreate,
// FormKeyPress, FormShow or FormDestroy itself calls the base's first.

#include "frame/bases/global_form5.h"

class QAction;
class QMenu;
class QToolButton;

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton *B_Sair = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *Sair1 = nullptr;

public Q_SLOTS:
    // Lets the application object process the messages that are waiting.
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    // Closes the window (a modal showing ends with mrCancel).
    void B_SairClick(QObject *Sender);
    // Clicks B_Sair.
    void Sair1Click(QObject *Sender);
};
