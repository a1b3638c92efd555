// Shows the test report window, e.g. for a screenshot:
//   printform_show [milliseconds]
#include "testreport.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *window = karvo::Form::create<TF_TestReport>();
    window->ui.MemoEmpresa->setPlainText(QStringLiteral("1\n2"));
    window->ui.Edit_DataInicial->setDate(QDate(2025, 1, 1));
    window->ui.Edit_DataFinal->setDate(QDate(2025, 1, 31));
    window->ui.Edit_Livro->setText(QStringLiteral("1"));
    window->ui.Edit_Folha->setText(QStringLiteral("1"));
    window->show();
    // Without an argument the window stays until it is closed. A text that is not a number
    // converts to 0, so the application quits as soon as its event loop runs.
    if (argc > 1)
        QTimer::singleShot(QString::fromLocal8Bit(argv[1]).toInt(), &app, &QApplication::quit);
    const int result = app.exec();
    // Widgets must be deleted before the QApplication.
    delete window;
    return result;
}
