#pragma once
// TF_Global_Form5: the root of the dialog window bases. It gives a window the
// white tool-bar frame (Panel_ToolBar with Panel_TopToolBar, ToolBar1 and
// Bevel_Panel) and nothing else: no handlers.
//
// Deriving (see frame/bases/toolbarframe.h for the whole mechanism):
//
//   class TF_Foo : public TF_Single_Form5 {          // or TF_Global_Form5 ...
//       Q_OBJECT
//   public:
//       explicit TF_Foo(QWidget *parent = nullptr) : TF_Single_Form5(parent)
//       {
//           ui.setupUi(this);       // tf_foo.ui: root QDialog "TF_Foo" with
//                                   // only this window's controls and a layout
//       }
//   public Q_SLOTS:
//       void FormCreate(QObject *Sender);   // calls TF_Single_Form5::FormCreate first
//   private:
//       Ui::TF_Foo ui;
//   };
//   auto *f = karvo::Form::create<TF_Foo>();
//
// In tf_foo.ui:
//   - the caption and the window's bindings as usual (they replace the base's);
//   - tool-bar buttons inside a container widget named "ToolBar1_Buttons"
//     (QToolButtons and QFrame dividers, in order; they follow the base's
//     buttons, e.g. ToolButton1 and B_Imprime after B_Sair);
//   - settings of the base's controls as window dynamic properties
//     "<control>.<property>" ("B_Sair.toolTip", "B_Sair.OnClick" ...).
// The window's content moves into "Panel_Client" under the tool bar before the
// window is first shown (or when the constructor calls arrangeFrame()).
//
// Window: caption "<Inserir um Título>" (every descendant replaces it), fixed
// border (TF_Single_Form5 makes it resizable), centred on the screen, font
// "MS Sans Serif" 8 pt.

#include "platform/forms/form.h"

class QEvent;

class TF_Global_Form5 : public karvo::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);
    ~TF_Global_Form5() override;

    // Moves the window's content under the tool bar; runs once (see above).
    void arrangeFrame();
    // Appends a button or divider to ToolBar1 (buttons get the tool-bar look).
    void addToToolBar(QWidget *control);

    // The frame's controls (children of the window, found by these names too).
    QWidget *Panel_ToolBar = nullptr;
    QWidget *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QWidget *Panel_Separator_1 = nullptr;
    QWidget *Bevel_Panel = nullptr;

protected:
    bool event(QEvent *event) override;
    // Whether the user can resize the window (fixed border when false).
    void setResizable(bool on) { m_resizable = on; }

private:
    bool m_resizable = false;
};
