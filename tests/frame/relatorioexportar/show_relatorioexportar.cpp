// Shows the export dialog through exportar_relatorio, e.g. for a screenshot:
//   relatorioexportar_show [milliseconds]
#include "frame/printform/printform5.h"
#include "frame/relatorioexportar/relatorioexportar.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

// Registers a modal driver, then lets exportar_relatorio bring up the dialog; the driver fills in
// a path and holds it in a local event loop until a timer fires.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *window = karvo::Form::create<TF_Print_Form5>();
    karvo::Form::setModalDriver([&](karvo::Form *form) {
        auto *dialog = qobject_cast<TF_RelatorioExportar *>(form);
        if (!dialog)
            return;
        dialog->caminho->setText(QStringLiteral("/home/fiscal/relatorios/entradas_uf.xlsx"));
        QEventLoop loop;
        // Without an argument, 600000 ms is ten minutes; non-numeric text converts to 0 and ends
        // it immediately.
        QTimer::singleShot(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 600000, &loop, &QEventLoop::quit);
        loop.exec();
    });
    window->exportar_relatorio(nullptr, nullptr, 0);
    delete window;
    return 0;
}
