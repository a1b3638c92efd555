// Shows the entries-by-state window on a demo database until it is closed (or
// for the given number of milliseconds), after writing its report by CFOP to
// the given PDF file; for looking at the window and the page, not a test.
//   show_bystate <pdf> [milliseconds]

#include "hostdb/hostdb.h"
#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "platform/app/application.h"
#include "platform/db/database.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/hostsession.h"
#include "reports/detalhamento_uf/rel_detalhamento_entrada_uf.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("host.sqlite"));
    karvo::hostdb::CreateOptions opts;
    opts.rolePassword = QStringLiteral("SHOWROLEPASSWORD0123456789");
    karvo::hostdb::createDatabase(path, opts);
    karvo::hostdb::generateDemo(path, 1, 400);
    auto session = karvo::HostSession::open(path);
    karvo::sql::OracleEngine::execute(session->database(), QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
    karvo::Database dataBase(QStringLiteral("Data_Base"));
    dataBase.attach(session->handle());

    auto *w = karvo::Form::create<TF_Rel_Detalhamento_Entrada_UF>();
    w->show();
    w->AdrockDateTimeEdit1->setText(QStringLiteral("01/01/2000"));
    w->AdrockDateTimeEdit2->setText(QStringLiteral("31/12/2030"));
    w->Edit_Folha_Inicial->setValue(2);
    w->Edit_Livro_Inicial->setValue(7);
    w->RadioButton4->setChecked(true);
    if (args.size() > 1) {
        w->batchOutput.pdfPath = args[1];
        karvo::Form::dispatch(w->B_Imprime, [w] { w->clickControl(w->B_Imprime); });
        w->batchOutput = {};
    }
    if (args.size() > 2)
        QTimer::singleShot(args[2].toInt(), &application, &QApplication::quit);
    const int rc = application.exec();
    delete w;
    dataBase.detach();
    return rc;
}
