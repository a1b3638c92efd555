/*
 * Extends the tool-bar window with consultation buttons, a printer dialog made on demand and
 * sorting by column title. The buttons come from a separate fragment that the constructor merges
 * into the window.
 */
#include "frame/bases/consult_form5.h"

#include "frame/bases/toolbarframe.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/db/querymodel.h"
#include "ui_tf_consult_form5.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

TF_Consult_Form5::TF_Consult_Form5(QWidget *parent) : TF_Single_Form5(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *fragment = new QWidget;
    Ui::TF_Consult_Form5 ui;
    ui.setupUi(fragment);
    ToolButton1 = ui.ToolButton1;
    B_Localiza = ui.B_Localiza;
    b_detalhe = ui.b_detalhe;
    b_imprime = ui.b_imprime;
    b_grafico = ui.b_grafico;
    karvo::frame::mergeFragment(this, fragment);
}

TF_Consult_Form5::~TF_Consult_Form5()
{
    // The dialog uses the printer, so it goes first. Deleting it here also takes it off the
    // window's children, so it is not deleted twice; both pointers are null if PrintDialog1 was
    // never called.
    delete m_printDialog;
    delete m_printer;
}

QPrintDialog *TF_Consult_Form5::PrintDialog1()
{
    if (!m_printDialog) {
        m_printer = new QPrinter;
        m_printDialog = new QPrintDialog(m_printer, this);
        m_printDialog->setObjectName(QStringLiteral("PrintDialog1"));
    }
    return m_printDialog;
}

void TF_Consult_Form5::B_LocalizaClick(QObject *)
{
    setActiveControl(nullptr);
}

void TF_Consult_Form5::CliqueTitulo(QObject *Sender, int Column)
{
    karvo::SqlWaitCursor wait;
    auto *view = qobject_cast<QAbstractItemView *>(Sender);
    // Column goes in by address because a proxy model can number its columns differently; from
    // here on it counts in the query model.
    auto *queryModel = karvo::QueryModel::behind(view ? view->model() : nullptr, &Column);
    if (!queryModel || !queryModel->query())
        throw karvo::Exception(karvo::ErrorKind::ProgramFault, QStringLiteral("CliqueTitulo: %1 shows no query")
                                   .arg(Sender ? Sender->objectName() : QString()));
    const int field = queryModel->fieldIndex(Column);
    // A column with no field behind it leaves the ordering as it is.
    if (field < 0)
        return;
    karvo::Query *query = queryModel->query();
    karvo::frame::setOrderBy(*query, query->field(field).fieldName());
    query->open();
}
