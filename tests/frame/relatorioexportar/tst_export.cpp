// The export service of the report window base and its dialog, driven as a
// user would, with the workbooks read back by an independent reader.

#include "common/formtest.h"
#include "common/xlsxreader.h"
#include "platform/db/hostfixture.h"

#include "frame/printform/printform5.h"
#include "frame/relatorioexportar/relatorioexportar.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/office/launcher.h"
#include "platform/office/workbook.h"
#include "platform/report/report.h"

#include <QComboBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using karvo::Form;
using karvo::MessageRecord;
using karvo::MessageService;

namespace {

// Exercises the export methods of TF_Print_Form5 and the dialog they serve against an SQLite file,
// then checks the workbooks, PDFs, logged boxes and launch requests that result. One fixture,
// session and database last for the whole run, while logs, answers and launcher results are reset
// between tests. Boxes are answered by a responder that looks up their text, and a launcher double
// records requests instead of starting programs. Tests of the dialog must install a modal driver
// before calling exportar_relatorio, since their checks run while it is open.
const QString kQuestion = QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
// Serves as a key of m_answers as well as an expected text, so it has to match the box character
// for character, including the space before the line break. With a mismatch the responder falls
// back to No.
const QString kOverwrite = QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kWriteError =
    QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.");
const QString kNoPath = QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");

// Notes of one test: codes of digits, amounts, counts, dates, date-times, and
// a row of nulls.
const char *const kNotes[] = {
    "CREATE TABLE NOTA(NUMERO INTEGER, CODIGO TEXT, NOME TEXT, VALOR REAL, QTD INTEGER, EMISSAO TEXT, ENTRADA TEXT)",
    "INSERT INTO NOTA VALUES (1, '00123', 'Fornecedor Exemplo Ltda', 1234.5, 7, '2024-01-15 00:00:00', "
    "'2024-02-29 18:00:00')",
    "INSERT INTO NOTA VALUES (2, '0456', 'B', -0.25, 0, '2024-12-31 00:00:00', '2025-01-01 06:00:00')",
    "INSERT INTO NOTA VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL)",
    "CREATE TABLE LONGA(TEXTO TEXT)",
};

} // namespace

// Qt Test treats the private slots as tests: initTestCase runs first and cleanupTestCase last,
// with init and cleanup around each data row. A slot ending in _data supplies the rows for the
// test that shares its name.
class TestExport : public QObject {
    Q_OBJECT

    std::unique_ptr<HostFixture> m_fixture;
    // Declared after the fixture and before the database, so that destruction in reverse order
    // also releases the database first, then the session, then the fixture, as cleanupTestCase
    // does explicitly.
    std::unique_ptr<karvo::HostSession> m_host;
    std::unique_ptr<karvo::Database> m_db;
    QTemporaryDir m_dir;
    QStringList m_errors;
    // QPointer becomes null when a form is destroyed elsewhere, so cleanup can delete the entries
    // without deleting a form twice.
    QList<QPointer<Form>> m_forms;
    // Answers of the questions, by their text (default: No).
    QHash<QString, int> m_answers;
    // What the opener double received.
    QStringList m_opened;
    // Return value of the double's openUrl; false pushes the export on to the programs, which
    // succeed only if listed in m_programsThatStart.
    bool m_desktopOpens = false;
    QStringList m_programsThatStart;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file that can't be opened reads as empty, so a check for its leading bytes fails instead
    // of passing.
    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Row order is fixed by NUMERO, which isn't selected itself: sheet row 2 holds note 1, row 4
    // the row of nulls, and columns A to F run from CODIGO to ENTRADA. The condition is inserted
    // before "order by", so it must be a complete where clause or empty.
    std::unique_ptr<karvo::Query> notes(const QString &where = QString())
    {
        auto q = std::make_unique<karvo::Query>(QStringLiteral("Data_Base"));
        q->setSqlText(QStringLiteral("select CODIGO, NOME, VALOR, QTD, EMISSAO, ENTRADA from NOTA ") + where
                      + QStringLiteral(" order by NUMERO"));
        q->open();
        // Gives one field a label that differs from its name, which shows that headers come from
        // the label: C1 must read "Valor (R$)", not VALOR.
        q->fieldByName(QStringLiteral("VALOR")).setDisplayLabel(QStringLiteral("Valor (R$)"));
        return q;
    }

    // Registers the form for deletion in cleanup, so a test that returns early from a failed check
    // doesn't leave its window to the next one.
    TF_Print_Form5 *window()
    {
        auto *w = Form::create<TF_Print_Form5>();
        m_forms << w;
        return w;
    }

    static std::unique_ptr<karvo::report::Report> report()
    {
        return karvo::report::Report::fromXml(
            "<report name=\"RB_Teste\"><page paper=\"A4\"/>"
            "<detail name=\"detail\" height=\"10\">"
            "<label name=\"ppLabel1\" left=\"0\" top=\"0\" width=\"40\" height=\"5\" caption=\"Exportado\"/>"
            "</detail></report>");
    }

    static QList<MessageRecord> boxes() { return MessageService::log(); }
    static QStringList texts()
    {
        QStringList t;
        for (const MessageRecord &r : MessageService::log())
            t << r.text;
        return t;
    }

    // Returns the book even when reading failed, after printing the reader's error; a caller has
    // to look at ok before relying on the contents.
    static xlsxtest::Book read(const QString &file)
    {
        xlsxtest::Book book = xlsxtest::readXlsx(file);
        if (!book.ok)
            qWarning("%s: %s", qPrintable(file), qPrintable(book.error));
        return book;
    }

private Q_SLOTS:
    // The tables are created through a separate connection that is closed and removed before
    // HostSession opens the same file. Responder, exception handler and launcher are installed
    // once here; they read the members when called, so a test only has to change those members.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<HostFixture>();
        {
            // The inner block ends the lifetime of db and its query before removeDatabase below,
            // because Qt warns that a connection is still in use while a copy of it exists.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export-setup"));
            db.setDatabaseName(m_fixture->path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const char *statement : kNotes)
                QVERIFY2(q.exec(QString::fromUtf8(statement)), statement);
            q.prepare(QStringLiteral("INSERT INTO LONGA VALUES (?)"));
            q.addBindValue(QString(40000, u'x'));   // more than a worksheet cell holds
            QVERIFY(q.exec());
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("export-setup"));
        m_host = karvo::HostSession::open(m_fixture->path);
        // The same name is passed to the Query objects in notes() and writeFailure.
        m_db = std::make_unique<karvo::Database>(QStringLiteral("Data_Base"));
        m_db->attach(m_host->handle());

        // Collects exceptions that reach the application's handler, so that tests can require
        // m_errors to be empty and print the messages if it isn't.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
        // A Yes button marks a box as a question, answered from m_answers by its whole text; the
        // others get OK. A test that wants Yes must insert the text before the export, and an
        // unforeseen question is declined.
        MessageService::setResponder([this](const MessageRecord &r) {
            if (r.buttons.testFlag(karvo::MsgButton::Yes))
                return m_answers.value(r.text, karvo::mrNo);
            return int(karvo::mrOk);
        });
        karvo::office::Launcher dbl;
        // Requests go into one flat list, with the word "desktop" marking this route. A failed
        // desktop attempt followed by soffice therefore gives four entries: desktop, file,
        // soffice, file.
        dbl.openUrl = [this](const QUrl &url) {
            m_opened << QStringLiteral("desktop") << url.toLocalFile();
            return m_desktopOpens;
        };
        dbl.startProgram = [this](const QString &program, const QStringList &arguments) {
            m_opened << program;
            m_opened += arguments;
            return m_programsThatStart.contains(program);
        };
        karvo::office::setLauncher(dbl);
    }

    // Runs before each data row too. Without clearing the message log, boxes()[0] and the box
    // counts would include those of the preceding row.
    void init()
    {
        m_errors.clear();
        m_answers.clear();
        m_opened.clear();
        m_desktopOpens = false;
        m_programsThatStart.clear();
        MessageService::clearLog();
    }

    void cleanup()
    {
        for (const QPointer<Form> &form : std::as_const(m_forms))
            delete form.data();
        m_forms.clear();
        // The drivers set by accessKeys and dialog capture local variables by reference, so they
        // must not survive the test that installed them.
        Form::setModalDriver({});
        // Carries out pending deleteLater calls now, so that forms closed by one test are gone
        // before the next starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        m_db.reset();
        m_host.reset();
        m_fixture.reset();
    }

    // exportar_excel2 types each cell by its field; exportar_excel by whether
    // the value's text reads as a number or a date.
    void typedCells_data()
    {
        QTest::addColumn<bool>("byField");
        QTest::addColumn<QString>("codigo");         // B? cells: the row with '00123'
        QTest::addColumn<QString>("nullCodigo");     // the row of nulls
        QTest::addColumn<QString>("nullValor");
        QTest::addColumn<QString>("nullEmissao");
        // exportar_excel2: by field type; a null reads as 0 in number and date
        // fields and as empty text otherwise.
        QTest::newRow("exportar_excel2") << true << "s:00123" << "" << "n:0" << "n:0 dd/mm/yyyy";
        // exportar_excel: the text "00123" reads as a number; a null is empty text.
        QTest::newRow("exportar_excel") << false << "n:123" << "" << "" << "";
    }

    // Sends the same three notes through one of the two methods and reduces cells to short texts,
    // so that kind, value and number format are compared together. Both variants share the
    // expected header, names, amounts and dates; they differ in the codes, the nulls and the
    // messages.
    void typedCells()
    {
        QFETCH(bool, byField);
        QFETCH(QString, codigo);
        QFETCH(QString, nullCodigo);
        QFETCH(QString, nullValor);
        QFETCH(QString, nullEmissao);
        const QString file = path(byField ? QStringLiteral("tipos2.xlsx") : QStringLiteral("tipos.xlsx"));
        auto q = notes();
        q->next();   // the export starts from the first row whatever the current one
        TF_Print_Form5 *w = window();
        if (byField)
            w->exportar_excel2(q.get(), file);
        else
            w->exportar_excel(q.get(), file, 0);
        // Both methods leave the query past its last row; they don't restore the position it had
        // before the call.
        QVERIFY(q->eof());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));

        const xlsxtest::Book book = read(file);
        // Has to come before the calls to first() below, which require a list that isn't empty.
        QVERIFY(book.ok);
        QCOMPARE(book.sheetNames().first(), byField ? QStringLiteral("Relatório") : QStringLiteral("Planilha1"));
        const xlsxtest::Sheet &s = book.sheets.first();
        // A cell as "kind:value[ format]" ("" when there is none or it is empty).
        auto show = [&](const QString &ref) -> QString {
            if (!s.has(ref) || s.at(ref).value.isEmpty())
                return QString();
            const xlsxtest::Cell c = s.at(ref);
            QString text = (c.isNumber() ? QStringLiteral("n:") : QStringLiteral("s:")) + c.value;
            const QString format = book.format(c);
            // General is the format of a cell without one of its own, so leaving it out keeps
            // plain numbers and texts short, as in "n:7".
            if (format != QLatin1String("General"))
                text += u' ' + format;
            return text;
        };
        QCOMPARE((QStringList{show("A1"), show("B1"), show("C1"), show("D1"), show("E1"), show("F1")}),
                 (QStringList{"s:CODIGO", "s:NOME", "s:Valor (R$)", "s:QTD", "s:EMISSAO", "s:ENTRADA"}));
        QCOMPARE(show("A2"), codigo);
        // The leading zero survives only when the field type decides: '0456' stays text in
        // exportar_excel2, while exportar_excel turns it into the number 456.
        QCOMPARE(show("A3"), byField ? QStringLiteral("s:0456") : QStringLiteral("n:456"));
        QCOMPARE(show("B2"), QStringLiteral("s:Fornecedor Exemplo Ltda"));
        QCOMPARE(show("C2"), QStringLiteral("n:1234.5"));
        QCOMPARE(show("C3"), QStringLiteral("n:-0.25"));
        QCOMPARE(show("D2"), QStringLiteral("n:7"));
        // Spreadsheet dates count days from 1899-12-30, which makes 2024-01-15 day 45306.
        QCOMPARE(show("E2"), QStringLiteral("n:45306 dd/mm/yyyy"));
        // 2024-02-29 is day 45351 and 18:00 is three quarters of a day, hence .75. This cell's
        // format includes the time, while the midnight value in E2 shows only the date.
        QCOMPARE(show("F2"), QStringLiteral("n:45351.75 dd/mm/yyyy hh:mm:ss"));
        QCOMPARE(show("A4"), nullCodigo);
        QCOMPARE(show("B4"), QString());
        QCOMPARE(show("C4"), nullValor);
        QCOMPARE(show("E4"), nullEmissao);
        // The row of nulls: numbers and dates of exportar_excel2 read as 0;
        // empty texts leave no cell.
        QCOMPARE(s.lastRow(), byField ? 4 : 3);

        if (byField) {
            // Saved without a question; then the offer to open it (answered No).
            QCOMPARE(boxes().size(), 1);
            QCOMPARE(boxes()[0].title, QStringLiteral(".:: Processo Concluído ::."));
            QCOMPARE(boxes()[0].text, kQuestion);
            QCOMPARE(boxes()[0].type, karvo::MsgType::Confirmation);
            QVERIFY(m_opened.isEmpty());
        } else {
            // Widths: a header longer than the default takes its length + 3,
            // a longer value its length + 10 (the file adds the padding).
            QCOMPARE(s.widths.value(2), 23 + 10 + 0.7109375);
            // Column 3 is sized by its header: "Valor (R$)" has 10 characters, giving 10 + 3 = 13
            // plus padding, and the shorter value 1234.5 doesn't widen it.
            QCOMPARE(s.widths.value(3), 10 + 3 + 0.7109375);
            // A single box: tipos.xlsx didn't exist before, so there is no overwrite question, and
            // exportar_excel reports success without offering to open the file.
            QCOMPARE(texts(), QStringList{kExported});
        }
    }

    void emptyQuery()
    {
        // exportar_excel2 writes the header row; exportar_excel writes the
        // header with the first row, so nothing at all.
        TF_Print_Form5 *w = window();
        auto q = notes(QStringLiteral("where NUMERO > 99"));
        w->exportar_excel2(q.get(), path(QStringLiteral("vazia2.xlsx")));
        w->exportar_excel(q.get(), path(QStringLiteral("vazia.xlsx")), 0);
        const xlsxtest::Book byField = read(path(QStringLiteral("vazia2.xlsx")));
        QCOMPARE(byField.sheets.value(0).lastRow(), 1);
        QCOMPARE(byField.sheets.value(0).at("F1").value, QStringLiteral("ENTRADA"));
        const xlsxtest::Book byText = read(path(QStringLiteral("vazia.xlsx")));
        // Separates a valid workbook with an empty sheet from one that couldn't be read, since
        // value(0) on a missing sheet would also show no cells.
        QVERIFY(byText.ok);
        QCOMPARE(byText.sheets.value(0).cells.size(), 0);
    }

    void columnCount()
    {
        // exportar_excel writes the first NumeroTotalColunas fields only.
        auto q = notes();
        // A count of 2 keeps CODIGO and NOME; typedCells passes 0 and gets all six columns.
        window()->exportar_excel(q.get(), path(QStringLiteral("colunas.xlsx")), 2);
        const xlsxtest::Sheet s = read(path(QStringLiteral("colunas.xlsx"))).sheets.value(0);
        QCOMPARE(s.at("B1").value, QStringLiteral("NOME"));
        QVERIFY(!s.has("C1") && !s.has("C2"));
    }

    // A failed write gives the one message and leaves the earlier workbook.
    void writeFailure()
    {
        const QString file = path(QStringLiteral("falha.xlsx"));
        TF_Print_Form5 *w = window();
        auto q = notes();
        w->exportar_excel2(q.get(), file);
        const QByteArray before = bytes(file);
        // Drops the offer to open the first workbook, so that the comparison below sees only the
        // boxes of the failing export.
        MessageService::clearLog();

        karvo::Query longa(QStringLiteral("Data_Base"));
        longa.setSqlText(QStringLiteral("select TEXTO from LONGA"));
        longa.open();
        // Writes to the path that already holds a good workbook. The text of 40000 characters
        // exceeds the 32767 a worksheet cell can hold, which makes the export fail.
        w->exportar_excel2(&longa, file);
        QCOMPARE(texts(), QStringList{kWriteError});
        QCOMPARE(boxes()[0].type, karvo::MsgType::Information);
        QCOMPARE(bytes(file), before);
        // The failure ends in the message box alone; no exception gets as far as the application's
        // handler.
        QVERIFY(m_errors.isEmpty());
    }

    // The overwrite question of exportar_pdf and exportar_excel: No writes
    // nothing, Yes replaces the file.
    void overwrite_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<int>("answer");
        QTest::newRow("pdf, No") << true << int(karvo::mrNo);
        QTest::newRow("pdf, Yes") << true << int(karvo::mrYes);
        QTest::newRow("spreadsheet, No") << false << int(karvo::mrNo);
        QTest::newRow("spreadsheet, Yes") << false << int(karvo::mrYes);
    }

    void overwrite()
    {
        QFETCH(bool, pdf);
        QFETCH(int, answer);
        // Has no extension, and the results are read back from this same path, so both methods
        // must write to the name exactly as given.
        const QString file = path(QStringLiteral("existente"));
        QFile old(file);
        // Rewritten for each row, so a Yes row that replaced the file doesn't affect the row after
        // it.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("antigo");
        old.close();
        m_answers.insert(kOverwrite, answer);

        TF_Print_Form5 *w = window();
        auto rb = report();
        auto q = notes();
        if (pdf)
            w->exportar_pdf(rb.get(), file);
        else
            w->exportar_excel(q.get(), file, 0);

        // value(0) yields a default record when no box was shown, so the comparison fails cleanly
        // instead of indexing an empty list.
        QCOMPARE(boxes().value(0).text, kOverwrite);
        QCOMPARE(boxes().value(0).type, karvo::MsgType::Warning);
        if (answer == karvo::mrNo) {
            QCOMPARE(bytes(file), QByteArray("antigo"));
            QCOMPARE(boxes().size(), 1);
        } else {
            // An .xlsx file is a ZIP archive and starts with "PK", a PDF with "%PDF"; either shows
            // that "antigo" was replaced by the right kind of file.
            QVERIFY(bytes(file).startsWith(pdf ? QByteArray("%PDF") : QByteArray("PK")));
            QCOMPARE(texts(), (QStringList{kOverwrite, kExported}));
        }
        if (pdf && answer == karvo::mrYes) {
            // The device and print dialog settings made for the export are still on the report
            // after exportar_pdf returns.
            QCOMPARE(rb->deviceType(), QStringLiteral("PDFFile"));
            QVERIFY(!rb->showPrintDialog());
        }
    }

    // "Deseja visualizar a planilha?" Yes: the desktop's handler, else
    // LibreOffice with the file as one argument, else the warning.
    void openAfterExport_data()
    {
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QStringList>("programsThatStart");
        QTest::addColumn<QStringList>("opened");   // "<file>" stands for the workbook
        QTest::addColumn<bool>("warned");
        QTest::newRow("desktop") << true << QStringList{} << QStringList{"desktop", "<file>"} << false;
        QTest::newRow("LibreOffice") << false << QStringList{"soffice"}
                                     << QStringList{"desktop", "<file>", "soffice", "<file>"} << false;
        QTest::newRow("nothing") << false << QStringList{}
                                 << QStringList{"desktop", "<file>", "soffice", "<file>", "libreoffice", "<file>"}
                                 << true;
    }

    void openAfterExport()
    {
        QFETCH(bool, desktopOpens);
        QFETCH(QStringList, programsThatStart);
        QFETCH(QStringList, opened);
        QFETCH(bool, warned);
        m_desktopOpens = desktopOpens;
        m_programsThatStart = programsThatStart;
        m_answers.insert(kQuestion, karvo::mrYes);
        // A name a shell would split or read as an option.
        const QString file = path(QStringLiteral("-n planilha; $(x) 'a b'.xlsx"));
        auto q = notes();
        window()->exportar_excel2(q.get(), file);
        QVERIFY(QFileInfo::exists(file));
        // The temporary directory is known only at run time, so the placeholder in the data rows
        // is filled in here.
        opened.replaceInStrings(QStringLiteral("<file>"), file);
        // Comparing the whole list checks the order of attempts, that they stop at the first
        // success, and that the file name arrives undivided: splitting it at a space would add
        // entries.
        QCOMPARE(m_opened, opened);
        const MessageRecord last = boxes().last();
        // Checks both directions: without a warning the last box is the question itself, which has
        // a different title.
        QCOMPARE(last.title == QStringLiteral(".:: Advertência ::."), warned);
        if (warned) {
            QCOMPARE(last.type, karvo::MsgType::Warning);
            QCOMPARE(last.text, QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                                               "Verifique se algum destes softwares estão instalado!"));
        }
    }

    // Each tool-bar button of the dialog has an Alt key of its own: "&Sair"
    // keeps Alt+S, as in every window, and "Sa&lvar" takes Alt+L.
    void accessKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("leave") << "B_Sair" << QKeySequence(Qt::ALT | Qt::Key_S);
        QTest::newRow("save") << "B_Localiza" << QKeySequence(Qt::ALT | Qt::Key_L);
    }

    // The button texts can be read only while the dialog exists, so the driver stores what it
    // finds and the comparisons follow after the call. If the dialog didn't appear, shown would
    // stay empty and the first comparison would fail.
    void accessKeys()
    {
        QFETCH(QString, button);
        QFETCH(QKeySequence, key);
        TF_Print_Form5 *w = window();
        auto rb = report();
        QKeySequence shown;
        QStringList sharing;
        Form::setModalDriver([&](Form *form) {
            auto *d = qobject_cast<TF_RelatorioExportar *>(form);
            if (!d)
                return;
            shown = QKeySequence::mnemonic(d->findChild<QToolButton *>(button)->text());
            // Hidden buttons are skipped, as their keys can't clash with one the user can see.
            for (QAbstractButton *other : d->findChildren<QAbstractButton *>())
                if (other->isVisible() && other->objectName() != button && QKeySequence::mnemonic(other->text()) == key)
                    sharing << other->objectName();
        });
        w->exportar_relatorio(nullptr, rb.get(), 0);
        QCOMPARE(shown, key);
        QCOMPARE(sharing, QStringList());
    }

    // The dialog as a user works it: "Excel" on showing, the empty path
    // message, a file chosen in the save dialog, "PDF" appending ".pdf", two
    // saves adding one empty worksheet each, the dialog staying open.
    void dialog()
    {
        TF_Print_Form5 *w = window();
        auto q = notes();
        auto rb = report();
        QStringList steps;
        // Runs while exportar_relatorio is showing the dialog. A failed QCOMPARE or QVERIFY in
        // here returns from the lambda only, so the test continues after the call and the steps
        // list comes out shorter than expected.
        Form::setModalDriver([&](Form *form) {
            auto *d = qobject_cast<TF_RelatorioExportar *>(form);
            if (!d)
                return;
            QCOMPARE(F_RelatorioExportar, d);
            QVERIFY(F_Print_Form5 && !F_Print_Form5->isVisible());
            QCOMPARE(d->windowTitle(), QStringLiteral("Exportar"));
            QCOMPARE(d->B_Localiza->text(), QStringLiteral("Sa&lvar"));
            QVERIFY(!d->b_detalhe->isVisible() && !d->b_imprime->isVisible() && !d->b_grafico->isVisible());
            QCOMPARE(d->cxComboFormaExportar->currentText(), QStringLiteral("Excel"));
            QCOMPARE(d->Q_Registro, q.get());
            QCOMPARE(d->ppRelatorio, rb.get());
            QCOMPARE(d->NumeroTotalColunas, 4);

            // "Sa&lvar" without a path.
            QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
            QCOMPARE(texts(), QStringList{kNoPath});
            QCOMPARE(boxes()[0].type, karvo::MsgType::Information);
            QCOMPARE(d->focusWidget(), d->caminho);
            QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("escolhida*")}, QDir::Files), QStringList());

            // The file chosen in the save dialog gets the default extension.
            QTimer::singleShot(0, d, [&] {
                // Scheduled before the click because the click blocks while the save dialog is
                // open; the zero timer fires inside that dialog's event loop and closes it.
                QFileDialog *save = d->SaveDialog1();
                save->selectFile(path(QStringLiteral("escolhida")));
                // QFileDialog declares accept() protected, so it is called through QDialog, where
                // it is public; being virtual, it still runs the file dialog's version.
                static_cast<QDialog *>(save)->accept();   // the dialog's "Save"
            });
            QTest::mouseClick(d->b_arquivo, Qt::LeftButton);
            QCOMPARE(d->caminho->text(), path(QStringLiteral("escolhida.xlsx")));

            // Two saves: one more empty worksheet each time.
            MessageService::clearLog();
            QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
            steps << read(d->caminho->text()).sheetNames().join(u',');
            QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
            steps << read(d->caminho->text()).sheetNames().join(u',');
            // Two offers to open and nothing else: the second save replaces the existing workbook
            // without an overwrite question.
            QCOMPARE(texts(), (QStringList{kQuestion, kQuestion}));

            // "PDF" with the chosen .xlsx path.
            d->cxComboFormaExportar->setCurrentIndex(d->cxComboFormaExportar->findText(QStringLiteral("PDF")));
            QTest::mouseClick(d->B_Localiza, Qt::LeftButton);
            // The extension is added to the full name rather than replacing .xlsx, hence
            // escolhida.xlsx.pdf.
            steps << (QFileInfo::exists(path(QStringLiteral("escolhida.xlsx.pdf"))) ? "pdf" : "no pdf");
            QVERIFY(bytes(path(QStringLiteral("escolhida.xlsx.pdf"))).startsWith("%PDF"));
            QCOMPARE(texts().last(), kExported);
            QVERIFY(d->isVisible());
            steps << QStringLiteral("open");
        });
        w->exportar_relatorio(q.get(), rb.get(), 4);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        // Four entries also prove that the driver ran to its end, as a missing dialog or an early
        // return would leave some out.
        QCOMPARE(steps, (QStringList{"Relatório,Planilha2", "Relatório,Planilha2,Planilha3", "pdf", "open"}));
        // The dialog and its hidden instance go together.
        QPointer<TF_Print_Form5> exporter = F_Print_Form5;
        // The pointer is copied while the global is still set; it later shows that the object
        // itself was destroyed, not merely that F_Print_Form5 was cleared.
        QVERIFY(exporter);
        // The objects are deleted through deferred events, which are sent here by hand; the second
        // pass takes up deletions still pending after the first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(F_RelatorioExportar, nullptr);
        QCOMPARE(F_Print_Form5, nullptr);
        QVERIFY(!exporter);
    }
};

// Supplies a main with the QApplication that widgets need. The .moc include has to follow because
// a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
