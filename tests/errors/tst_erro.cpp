// The message window: the translation of ordinary errors through the host's
// error catalogue, the accounting branch with its inconsistency list, and the
// technical information on the clipboard.

#include "errors/erro.h"
#include "errors/processarcontabilizacaoinconsistencia.h"
#include "errors/querypipeline.h"
#include "errorsfixture.h"

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"
#include "platform/db/querymodel.h"
#include "platform/office/workbook.h"
#include "platform/report/report.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using karvo::Form;

namespace {

// Every window shown modally while it lives, by class name.
class ModalLog {
public:
    explicit ModalLog(std::function<void(Form *)> drive = {})
    {
        Form::setModalDriver([this, drive](Form *shown) {
            windows << QString::fromLatin1(shown->metaObject()->className());
            if (drive)
                drive(shown);
        });
    }
    ~ModalLog() { Form::setModalDriver({}); }
    QStringList windows;
};

void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int listWindowsAlive()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
        n += qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w) != nullptr;
    return n;
}

QString clipboardLines(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

} // namespace

class TestErro : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ErrorsFixture> fx;

    void addPending(int rows)
    {
        for (int i = 0; i < rows; ++i)
            fx->exec(QStringLiteral("INSERT INTO KARVO_FIS.INCONSISTENCIA_PENDENTE "
                                    "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                    "VALUES (7, DATE '2024-05-10', :chave, 'NFE', '000123', 'Conta sem contrapartida')"),
                     {{QStringLiteral("chave"), 100 + i}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<ErrorsFixture>();
        karvo::MessageService::setResponder([](const karvo::MessageRecord &) { return karvo::mrOk; });
        QVERIFY(createErro(karvo::app()) == F_Erro);
        installErrorTranslation();
    }

    void init()
    {
        fx->reset();
        karvo::MessageService::clearLog();
    }

    void cleanup()
    {
        Form::setModalDriver({});
        processDeferredDeletes();
    }

    void cleanupTestCase()
    {
        karvo::app()->setOnException({});
        F_Erro->free();
        QVERIFY(F_Erro == nullptr);
        fx.reset();
    }

    // An accounting error records the inconsistencies, lists them only when
    // there are any, and clears them in every case; no message is shown and the
    // technical message of the last ordinary error stays.
    void accountingError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("pending");
        QTest::newRow("empty list: no window")
            << QStringLiteral("ORA-20100: CTB_ONLINE - lote rejeitado") << 0;
        QTest::newRow("rows: list shown")
            << QStringLiteral("ORA-20100: CTB_ONLINE - lote rejeitado") << 3;
        QTest::newRow("marker inside a word")
            << QStringLiteral("ORA-06512: at \"KARVO.XCTB_ONLINEX\", line 12") << 1;
    }

    void accountingError()
    {
        QFETCH(QString, message);
        QFETCH(int, pending);
        addPending(pending);
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");

        int rowsListed = -1;
        QString footer;
        QStringList callsWhileShown;
        QPointer<Form> list;
        ModalLog log([&](Form *shown) {
            auto *w = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(shown);
            if (!w)
                return;
            list = w;
            rowsListed = w->DS_Inconsistencia->rowCount();
            footer = w->cxGrid1DBTableView1Footer->text();
            callsWhileShown = fx->column(QStringLiteral("SELECT NOME FROM KARVO_FIS.CHAMADA ORDER BY N"));
            w->clickControl(QStringLiteral("B_Sair"));
        });

        karvo::app()->handleException(this, karvo::EDatabaseError(message));

        if (pending > 0) {
            QCOMPARE(log.windows, QStringList{QStringLiteral("TF_ProcessarContabilizacaoInconsistencia")});
            QCOMPARE(rowsListed, pending);
            QCOMPARE(footer, QStringLiteral("Total:%1").arg(pending));
            QCOMPARE(callsWhileShown, QStringList{QStringLiteral("GRAVA")});
        } else {
            QVERIFY(log.windows.isEmpty());
        }
        // Cleared whether or not the list was shown.
        QCOMPARE(fx->column(QStringLiteral("SELECT NOME FROM KARVO_FIS.CHAMADA ORDER BY N")),
                 (QStringList{QStringLiteral("GRAVA"), QStringLiteral("ZERA")}));
        QCOMPARE(fx->count(QStringLiteral("KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO")), 0);
        QCOMPARE(fx->count(QStringLiteral("KARVO_FIS.INCONSISTENCIA_PENDENTE")), 0);

        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
        QVERIFY(karvo::MessageService::log().isEmpty());
        // The list window is released once the current message is processed.
        processDeferredDeletes();
        QCOMPARE(listWindowsAlive(), 0);
        QVERIFY(list.isNull());
    }

    // A failure in the list window's creation handler is translated on its
    // own (the nested message comes first); the list is still shown and the
    // inconsistencies cleared.
    void listCreationHandlerFails()
    {
        addPending(2);
        QSqlQuery(fx->session->database()).exec(QStringLiteral(R"(DROP TABLE "KARVO_FIS.EMPRESA")"));
        QString nestedMessage;
        ModalLog log([&](Form *shown) {
            if (shown == F_Erro) {
                nestedMessage = F_Erro->Memo1->toPlainText();
                F_Erro->clickControl(QStringLiteral("SpeedButton1"));
            } else {
                shown->clickControl(QStringLiteral("B_Sair"));
            }
        });

        karvo::app()->handleException(this, karvo::EDatabaseError(QStringLiteral("CTB_ONLINE")));

        QCOMPARE(log.windows, (QStringList{QStringLiteral("TF_Erro"),
                                           QStringLiteral("TF_ProcessarContabilizacaoInconsistencia")}));
        // The engine's failure, worded for the user, with the Oracle text for support.
        QVERIFY2(nestedMessage.contains(QStringLiteral("\nPara o suporte técnico: ")), qPrintable(nestedMessage));
        QVERIFY2(nestedMessage.contains(QStringLiteral("ORA-00942")), qPrintable(nestedMessage));
        QCOMPARE(fx->column(QStringLiteral("SELECT NOME FROM KARVO_FIS.CHAMADA ORDER BY N")),
                 (QStringList{QStringLiteral("GRAVA"), QStringLiteral("ZERA")}));
        QCOMPARE(fx->count(QStringLiteral("KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO")), 0);
    }

    // Anything without the exact marker is translated by the catalogue and
    // shown: the windows' own failures, and the host's application errors
    // (ORA-20000 to ORA-20999), whose text is meant for the user.
    void ordinaryError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("database");
        QTest::newRow("Oracle text in a window's failure")
            << QStringLiteral("ORA-00001: unique constraint (KARVO.PK) violated") << false;
        QTest::newRow("marker in lower case") << QStringLiteral("ORA-20100: ctb_online - lote rejeitado") << true;
        QTest::newRow("marker in mixed case") << QStringLiteral("Ctb_Online") << false;
        QTest::newRow("quotes and colons") << QStringLiteral("Campo 'X': valor :1 inválido") << false;
    }

    void ordinaryError()
    {
        QFETCH(QString, message);
        QFETCH(bool, database);
        QString memoWhileShown;
        bool memoHasFocus = false;
        ModalLog log([&](Form *shown) {
            memoWhileShown = F_Erro->Memo1->toPlainText();
            memoHasFocus = shown->activeControl() == F_Erro->Memo1;
            F_Erro->clickControl(QStringLiteral("SpeedButton1"));
        });

        if (database)
            karvo::app()->handleException(this, karvo::EDatabaseError(message));
        else
            karvo::app()->handleException(this, karvo::Exception(message));

        QCOMPARE(log.windows, QStringList{QStringLiteral("TF_Erro")});
        QCOMPARE(memoWhileShown, QStringLiteral("Falha: ") + message);
        QVERIFY(memoHasFocus);
        QCOMPARE(F_Erro->modalResult(), int(karvo::mrOk));
        QCOMPARE(F_Erro->sMensagemTecnica, message);
        QVERIFY(!F_Erro->isVisible());
        // The accounting package is left alone.
        QCOMPARE(fx->count(QStringLiteral("KARVO_FIS.CHAMADA")), 0);
    }

    // Failures of the database engine, of the report engine and of an export,
    // and an exception of no known type, raised for real, reach the window in
    // the session's language: what the user can do, then the names of the
    // parts (and the Oracle text) for support; the raw text stays the
    // technical message.
    void failuresInSessionLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("databaseWording");
        QTest::addColumn<QString>("reportWording");
        QTest::addColumn<QString>("exportWording");
        QTest::addColumn<QString>("faultWording");
        QTest::addColumn<QString>("support");
        QTest::newRow("pt") << 1 << "Não foi possível obter os dados" << "O relatório não pôde ser montado"
                            << "Não foi possível imprimir ou gravar o relatório"
                            << "Ocorreu um erro interno do programa" << "Para o suporte técnico: ";
        QTest::newRow("es") << 2 << "No fue posible obtener los datos" << "No fue posible montar el informe"
                            << "No fue posible imprimir o grabar el informe"
                            << "Se produjo un error interno del programa" << "Para el soporte técnico: ";
        QTest::newRow("en") << 3 << "The data could not be read" << "The report could not be built"
                            << "The report could not be printed or saved"
                            << "An internal error occurred in the program" << "For support: ";
    }

    void failuresInSessionLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, databaseWording);
        QFETCH(QString, reportWording);
        QFETCH(QString, exportWording);
        QFETCH(QString, faultWording);
        QFETCH(QString, support);

        karvo::LanguageDispatcher dispatcher;
        QVERIFY(dispatcher.setActiveLanguage(language));
        karvo::LanguageDispatcher::setCurrent(&dispatcher);
        QStringList memos;
        QStringList technical;
        ModalLog log([&](Form *) {
            memos << F_Erro->Memo1->toPlainText();
            technical << F_Erro->sMensagemTecnica;
            F_Erro->clickControl(QStringLiteral("SpeedButton1"));
        });
        const auto handled = [this](const std::function<void()> &action) {
            try {
                action();
            } catch (...) {
                karvo::app()->handleCurrentException(this);
            }
        };

        karvo::Query geral(QStringLiteral("Data_Base"));
        geral.setObjectName(QStringLiteral("Q_Geral"));
        geral.setSqlText(QStringLiteral("select * from karvo_fis.v_nota_entrada_icms"));
        handled([&] { geral.open(); });

        // A layout that prints a field its pipeline's query does not select.
        karvo::Query empresa(QStringLiteral("Data_Base"));
        empresa.setSqlText(QStringLiteral("select codigo_empresa from karvo_fis.empresa"));
        empresa.open();
        karvo::report::QueryPipeline pipeline(&empresa);
        const auto report = karvo::report::Report::fromXml(R"(<report name="RB_Natureza" pipeline="Q_Empresa">
              <detail name="ppDetailBand1" height="5">
                <dbText name="ppDBText1" field="RAZAO_SOCIAL" left="0" top="0" width="40" height="4"/>
              </detail>
            </report>)");
        report->setPipeline(QStringLiteral("Q_Empresa"), &pipeline);
        handled([&] { report->generate(); });

        // A workbook exported into a folder that does not exist.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("sem_pasta/apuracao.xlsx"));
        handled([&] {
            karvo::office::Workbook book;
            book.addSheet(QStringLiteral("Relatório")).writeText(0, 0, QStringLiteral("CFOP"));
            book.save(target);
        });

        // Something thrown that is no exception at all.
        handled([] { throw 42; });
        karvo::LanguageDispatcher::setCurrent(nullptr);

        QCOMPARE(memos.size(), 4);
        for (const QString &memo : std::as_const(memos))
            QCOMPARE(memo.split(u'\n').size(), 2);

        QVERIFY2(technical[0].startsWith(QStringLiteral("ORA-00942")), qPrintable(technical[0]));
        QVERIFY2(memos[0].startsWith(databaseWording), qPrintable(memos[0]));
        QCOMPARE(memos[0].section(u'\n', 1), support + QStringLiteral("Q_Geral: ") + technical[0]);

        QCOMPARE(technical[1], QStringLiteral("Report 'RB_Natureza': field 'RAZAO_SOCIAL' is not in pipeline 'Q_Empresa'"));
        QVERIFY2(memos[1].startsWith(reportWording), qPrintable(memos[1]));
        QCOMPARE(memos[1].section(u'\n', 1), support + QStringLiteral("RB_Natureza, Q_Empresa, RAZAO_SOCIAL"));

        QVERIFY2(technical[2].contains(target), qPrintable(technical[2]));
        QVERIFY2(memos[2].startsWith(exportWording), qPrintable(memos[2]));
        QCOMPARE(memos[2].section(u'\n', 1), support + target);
        QVERIFY(!QFileInfo::exists(target));

        QCOMPARE(technical[3], QStringLiteral("Unknown exception"));
        QVERIFY2(memos[3].startsWith(faultWording), qPrintable(memos[3]));
        QCOMPARE(memos[3].section(u'\n', 1), support + QStringLiteral("Unknown exception"));
    }

    // An exception that is not the platform's own is not translated: the
    // plain box shows its raw text and the window keeps its texts.
    void foreignException()
    {
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");
        ModalLog log;
        karvo::app()->handleException(this, std::runtime_error("falha de leitura"));
        QVERIFY(log.windows.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
        const QList<karvo::MessageRecord> &boxes = karvo::MessageService::log();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().type, karvo::MsgType::Plain);
        QCOMPARE(boxes.first().text, QStringLiteral("falha de leitura"));
    }

    // The second error replaces the texts of the first; Enter in the text
    // closes the window through "Fechar"; copying yields only the second's lines.
    void twoErrorsInARow()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        QList<int> results;
        int showing = 0;
        ModalLog log([&](Form *) {
            if (++showing == 1) {
                QTest::keyClick(F_Erro->Memo1, Qt::Key_Return);
            } else {
                F_Erro->clickControl(QStringLiteral("Copiarinformaestcnicas1"));
                F_Erro->clickControl(QStringLiteral("Fechar1"));
            }
            results << F_Erro->modalResult();
        });

        karvo::app()->handleException(this, karvo::Exception(QStringLiteral("ORA-01400: primeiro erro")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        karvo::app()->handleException(this, karvo::Exception(QStringLiteral("ORA-02291: segundo erro")));

        QCOMPARE(showing, 2);
        QCOMPARE(results, (QList<int>{karvo::mrOk, karvo::mrOk}));
        QCOMPARE(F_Erro->Memo1->toPlainText(), QStringLiteral("Falha: ORA-02291: segundo erro"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 clipboardLines({QStringLiteral("****** Mensagem Exibida ******"),
                                 QStringLiteral("Falha: ORA-02291: segundo erro"), QString(),
                                 QStringLiteral("****** Mensagem Técnica ******"),
                                 QStringLiteral("ORA-02291: segundo erro")}));
    }

    // Line breaks of the shown text are copied as CR LF.
    void copyMultiLineMessage()
    {
        ModalLog log([](Form *) { F_Erro->clickControl(QStringLiteral("Copiarinformaestcnicas1")); });
        karvo::app()->handleException(this, karvo::Exception(QStringLiteral("linha 1\nlinha 2")));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 clipboardLines({QStringLiteral("****** Mensagem Exibida ******"),
                                 QStringLiteral("Falha: linha 1\r\nlinha 2"), QString(),
                                 QStringLiteral("****** Mensagem Técnica ******"),
                                 QStringLiteral("linha 1\nlinha 2")}));
    }

    // When the catalogue cannot be read the window is not shown, the raw text
    // is kept, the failure propagates, and the application's plain box shows it.
    void failingMessageQuery()
    {
        {
            ModalLog log;
            karvo::app()->handleException(this, karvo::Exception(QStringLiteral("primeiro")));
            QCOMPARE(log.windows.size(), 1);
        }
        QSqlQuery(fx->session->database()).exec(QStringLiteral(R"(DROP TABLE "KARVO.MENSAGEM_PREFIXO")"));

        ModalLog log;
        QVERIFY_THROWS_EXCEPTION(karvo::EDatabaseError,
                                 F_Erro->Translate(this, karvo::Exception(QStringLiteral("segundo"))));
        QVERIFY(log.windows.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("segundo"));
        QCOMPARE(F_Erro->Memo1->toPlainText(), QStringLiteral("Falha: primeiro"));

        karvo::app()->handleException(this, karvo::Exception(QStringLiteral("terceiro")));
        QVERIFY(log.windows.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("terceiro"));
        const QList<karvo::MessageRecord> &boxes = karvo::MessageService::log();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().type, karvo::MsgType::Plain);
        QVERIFY2(boxes.first().text.contains(QStringLiteral("\nPara o suporte técnico: ORA-00942")),
                 qPrintable(boxes.first().text));
    }

    // The silent abort never reaches the window.
    void silentAbort()
    {
        F_Erro->sMensagemTecnica = QStringLiteral("anterior");
        ModalLog log;
        karvo::app()->handleException(this, karvo::EAbort());
        QVERIFY(log.windows.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("anterior"));
    }
};

QTEST_MAIN(TestErro)
#include "tst_erro.moc"
