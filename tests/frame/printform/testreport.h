#pragma once
// A small report window on the report window base: a company memo, a period
// in two date boxes, book and page fields, and one run handler bound to both
// buttons. The run can be made to fail, to let waiting messages be processed
// while a second click arrives, or to preview a one-page report.

#include "frame/printform/printform5.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/report/report.h"
#include "ui_tf_testreport.h"

#include <QStringList>
#include <QTimer>
#include <QToolButton>

class TF_TestReport : public TF_Print_Form5 {
    Q_OBJECT
public:
    explicit TF_TestReport(QStringList *log = nullptr) : m_log(log) { ui.setupUi(this); }

    Ui::TF_TestReport ui;
    bool failExit = false;
    bool failRun = false;
    bool secondClickDuringRun = false;
    bool preview = false;

public Q_SLOTS:
    void EmitirRelatorio(QObject *Sender)
    {
        note(QStringLiteral("run:%1:%2").arg(Sender->objectName()).arg(BotaoClicado));
        if (secondClickDuringRun) {
            secondClickDuringRun = false;   // one second click only
            QTimer::singleShot(0, this, [this] { B_Visualiza->click(); });
            karvo::app()->processMessages();
            note(QStringLiteral("after"));
        }
        if (failRun)
            throw karvo::Exception(QStringLiteral("run failed"));
        if (preview) {
            auto report = karvo::report::Report::fromXml(
                "<report name=\"RB_Teste\"><page paper=\"A4\"/>"
                "<detail name=\"detail\" height=\"10\">"
                "<label name=\"ppLabel1\" left=\"0\" top=\"0\" width=\"40\" height=\"5\" caption=\"Teste\"/>"
                "</detail></report>");
            report->setDeviceType(QStringLiteral("Screen"));
            Preview(Sender, report.get());
        }
    }
    void Edit_LivroExit(QObject *)
    {
        note(QStringLiteral("Edit_LivroExit"));
        if (failExit)
            throw karvo::Exception(QStringLiteral("exit failed"));
    }

private:
    void note(const QString &text)
    {
        if (m_log)
            m_log->append(text);
    }
    QStringList *m_log;
};
