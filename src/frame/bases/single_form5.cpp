/*
 * Sets up a dialog on top of TF_Global_Form5 by merging its own fragment into the frame the base
 * constructor has built, and supplies the handlers for its key, button and menu events.
 */
#include "frame/bases/single_form5.h"

#include "frame/bases/toolbarframe.h"
#include "platform/app/application.h"
#include "ui_tf_single_form5.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

TF_Single_Form5::TF_Single_Form5(QWidget *parent) : TF_Global_Form5(parent)
{
    setResizable(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto *fragment = new QWidget;
    Ui::TF_Single_Form5 ui;
    ui.setupUi(fragment);
    // The pointers outlive the local ui because mergeFragment() moves the button, menu and action
    // to the window before it deletes the fragment.
    B_Sair = ui.B_Sair;
    PopupMenu3 = ui.PopupMenu3;
    Sair1 = ui.Sair1;
    karvo::frame::mergeFragment(this, fragment);
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::FormCreate(QObject *)
{
    karvo::app()->processMessages();
}

void TF_Single_Form5::FormShow(QObject *) {}

void TF_Single_Form5::FormDestroy(QObject *) {}

void TF_Single_Form5::FormKeyPress(QObject *, QChar &Key)
{
    karvo::frame::enterKeyPress(this, Key);
}

void TF_Single_Form5::B_SairClick(QObject *)
{
    close();
}

void TF_Single_Form5::Sair1Click(QObject *)
{
    clickControl(B_Sair);
}
