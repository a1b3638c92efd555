/*
 * Gives the batch tests a report window that prints its own settings, so that what reached each
 * control can be read back from the PDF. Showing, leaving, clicking or changing a control fires a
 * slot, and what the slots leave in lbNatureza and m_divergencias is printed later by
 * EmitirRelatorio. That handler checks the dates, fills an in-memory pipeline, binds it to an
 * inline layout, prints to the path in batchOutput and then writes the CSV from the same rows. The
 * static ending selects the point where this sequence stops or fails, and the static alive counts
 * the windows not yet destroyed.
 */
#pragma once
// A small report window for the batch path: the parameter controls of the real
// windows (company memo, period, numeric fields, check box, radio buttons, a
// radio group, a combo box) and a run handler that checks the period, prints
// one line per company (times the number of copies in Edit_Folha_Inicial) from
// a MemoryPipeline and, in batch, writes the PDF and the rows CSV itself.

#include "frame/printform/printform5.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/messages.h"
#include "platform/report/report.h"
#include "ui_tf_batchreport.h"

#include "common/filesizelimit.h"

#include <QFile>
#include <QValidator>

class TF_BatchReport : public TF_Print_Form5 {
    Q_OBJECT

    class UpperCase : public QValidator {
    public:
        using QValidator::QValidator;
        // Rewrites the text in place and accepts whatever it is given, so "pr" ends up as "PR" and
        // no input is refused here.
        State validate(QString &input, int &) const override
        {
            input = input.toUpper();
            return Acceptable;
        }
    };

public:
    explicit TF_BatchReport(QWidget *parent = nullptr) : TF_Print_Form5(parent)
    {
        // Creates the controls, so it has to come before the validator line, which dereferences
        // ui.Edit_Natureza.
        ui.setupUi(this);
        // The nature box takes what is typed in upper case, as the state box of
        // the rate by CFOP does.
        ui.Edit_Natureza->setValidator(new UpperCase(ui.Edit_Natureza));
        ++alive;
    }
    ~TF_BatchReport() override { --alive; }

    Ui::TF_BatchReport ui;
    static inline int alive = 0;
    // What the run does when it is otherwise fine.
    enum class Ending { Writes, Throws, WritesNothing, WritesThenThrows, WritesNoRows, DiskFills };
    // Static because the window is built by a registered factory during the run, when a test holds
    // no instance to configure. The value stays until it is changed, so TestBatch::init sets it
    // back to Writes.
    static inline Ending ending = Ending::Writes;

public Q_SLOTS:
    void FormShow(QObject *Sender)
    {
        TF_Print_Form5::FormShow(Sender);
        ui.MemoEmpresa->setPlainText(QStringLiteral("1"));   // the current company
    }
    void Edit_NaturezaExit(QObject *)
    {
        ui.lbNatureza->setText(ui.Edit_Natureza->text().isEmpty() ? QStringLiteral("< Todas >")
                                                                  : QStringLiteral("Natureza ") + ui.Edit_Natureza->text());
    }
    // The report prints this copy and not the box itself, so it says "sim" only if the click
    // handler ran after the box was checked.
    void CheckBox3Click(QObject *) { m_divergencias = ui.CheckBox3->isChecked(); }
    void Edit_FalhaChange(QObject *)
    {
        if (!ui.Edit_Falha->text().isEmpty())
            throw karvo::Exception(QStringLiteral("Falha ao alterar: ") + ui.Edit_Falha->text());
    }

    void EmitirRelatorio(QObject *)
    {
        // Both dates must be valid. The tests expect this path to end as CheckFailed with one
        // message, unlike the exceptions below, which end as Failed.
        if (!ui.AdrockDateTimeEdit1->isValidDate() || !ui.AdrockDateTimeEdit2->isValidDate()) {
            karvo::messageDlg(QStringLiteral("Período inválido."), karvo::MsgType::Error);
            karvo::Abort();
        }
        if (ending == Ending::Throws)
            throw karvo::Exception(QStringLiteral("ORA-00942: table or view does not exist"));
        if (ending == Ending::WritesNothing)
            return;

        karvo::report::MemoryPipeline rows({QStringLiteral("EMPRESA"), QStringLiteral("COPIA"), QStringLiteral("VALOR")});
        // A value of 0 still gives one copy. With companies 3 and 4 and 30 copies, the loops below
        // add 60 rows: first the 30 of company 3, then the 30 of company 4.
        const int copies = qMax(1, int(ui.Edit_Folha_Inicial->value()));
        for (const QString &line : ui.MemoEmpresa->toPlainText().split(u'\n', Qt::SkipEmptyParts))
            for (int c = 1; c <= copies; ++c)
                rows.addRow({line.trimmed(), c, ui.Edit_Valor->value()});

        auto report = karvo::report::Report::fromXml(
            "<report name=\"RB_Lote\" pipeline=\"BDE_Lote\"><page paper=\"A4\"/>"
            "<pageHeader name=\"ppHeaderBand1\" height=\"30\">"
            "<label name=\"ppLabelPeriodo\" left=\"0\" top=\"0\" width=\"150\" height=\"5\"/>"
            "<label name=\"ppLabelOpcoes\" left=\"0\" top=\"6\" width=\"190\" height=\"5\"/>"
            "<label name=\"ppLabelNatureza\" left=\"0\" top=\"12\" width=\"150\" height=\"5\"/>"
            "</pageHeader>"
            "<detail name=\"ppDetailBand1\" height=\"20\">"
            "<label name=\"ppLabelEmpresa\" caption=\"Empresa\" left=\"0\" top=\"0\" width=\"20\" height=\"5\"/>"
            "<dbText name=\"ppDBTextEmpresa\" field=\"EMPRESA\" left=\"22\" top=\"0\" width=\"20\" height=\"5\"/>"
            "<dbText name=\"ppDBTextValor\" field=\"VALOR\" format=\"#,0.00;-#,0.00\" left=\"50\" top=\"0\" "
            "width=\"40\" height=\"5\"/>"
            "</detail></report>");
        // The name must match the pipeline attribute in the layout. The report is given the
        // address of rows, which is declared first and therefore outlives it.
        report->setPipeline(QStringLiteral("BDE_Lote"), &rows);
        report->element<karvo::report::Label>(QStringLiteral("ppLabelPeriodo"))
            ->setCaption(karvo::formatDate(QStringLiteral("dd/mm/yyyy"), ui.AdrockDateTimeEdit1->date()) +
                         QStringLiteral(" a ") +
                         karvo::formatDate(QStringLiteral("dd/mm/yyyy"), ui.AdrockDateTimeEdit2->date()));
        report->element<karvo::report::Label>(QStringLiteral("ppLabelOpcoes"))
            ->setCaption(QStringLiteral("Opcao %1 Tipo %2 Ordem %3 Divergencias %4")
                             .arg(ui.RadioButton3->isChecked() ? QStringLiteral("Geral") : QStringLiteral("Natureza"),
                                  ui.RadioIcms->isChecked() ? QStringLiteral("ICMS") : QStringLiteral("IPI"),
                                  ui.ComboOrdem->currentText(),
                                  m_divergencias ? QStringLiteral("sim") : QStringLiteral("nao")));
        report->element<karvo::report::Label>(QStringLiteral("ppLabelNatureza"))->setCaption(ui.lbNatureza->text());

        if (!batchOutput.isSet())
            throw karvo::Exception(QStringLiteral("this test window only writes files"));
        report->setDeviceType(QStringLiteral("PDFFile"));
        report->setTextFileName(batchOutput.pdfPath);
        report->setShowPrintDialog(false);
        report->setProgressCallback(batchOutput.progress);
        // The limit is a local of this block, so it covers print() and not the CSV written further
        // down.
        if (ending == Ending::DiskFills) {
            // No file may grow past 1 KB while the report is written (as when
            // the disk fills): the write fails part way.
            const testfiles::FileSizeLimit full(1024);
            report->print();
        } else {
            report->print();
        }
        if (!batchOutput.rowsPath.isEmpty() && ending != Ending::WritesNoRows) {
            QFile csv(batchOutput.rowsPath);
            if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw karvo::Exception(QStringLiteral("cannot write ") + batchOutput.rowsPath);
            csv.write("EMPRESA,COPIA\n");
            // Goes back to the first row, since printing has already read through the same
            // pipeline.
            for (rows.first(); !rows.eof(); rows.next())
                csv.write((rows.value(QStringLiteral("EMPRESA")).toString() + u',' +
                           rows.value(QStringLiteral("COPIA")).toString() + u'\n')
                              .toUtf8());
        }
        // Comes after both files are complete, so the run fails with nothing left to write.
        if (ending == Ending::WritesThenThrows)
            throw karvo::Exception(QStringLiteral("ORA-03113: end-of-file on communication channel"));
    }

private:
    bool m_divergencias = false;
};
