/*
 * Gives a dialog window its tool-bar frame by building it in the constructor, finding its parts by
 * object name and forwarding the later work to karvo::frame.
 */
#include "frame/bases/global_form5.h"

#include "frame/bases/toolbarframe.h"

#include <QEvent>
#include <QFont>

TF_Global_Form5::TF_Global_Form5(QWidget *parent) : karvo::Form(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    karvo::frame::applyWindowFrame(this);

    Panel_ToolBar = karvo::frame::buildToolBarFrame(this);
    Panel_TopToolBar = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("Panel_TopToolBar"));
    ToolBar1 = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("ToolBar1"));
    Panel_Separator_1 = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("Panel_Separator_1"));
    Bevel_Panel = Panel_ToolBar->findChild<QWidget *>(QStringLiteral("Bevel_Panel"));
}

TF_Global_Form5::~TF_Global_Form5() = default;

void TF_Global_Form5::arrangeFrame()
{
    karvo::frame::arrangeFrame(this);
}

void TF_Global_Form5::addToToolBar(QWidget *control)
{
    karvo::frame::addToToolBar(this, control);
}

bool TF_Global_Form5::event(QEvent *event)
{
    // The flag is read at each event, not in the constructor, so a descendant's later setResizable
    // still counts; it is passed negated, as "fixed border".
    karvo::frame::frameEvent(this, event, !m_resizable);
    return karvo::Form::event(event);
}
