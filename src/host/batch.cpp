/*
 * Produces one report without showing its window, by driving the window as a user would.
 * renderReport guards the run and runWindow does the steps: stage the output files, create the
 * window, run its OnShow, apply the settings, click B_Imprime and sign the PDF if asked. Errors
 * arrive in two ways, as exceptions and through the application's hook, and either way the run
 * fails. The outputs are written under staging names held in StagedOutputs, and they replace the
 * requested files only after every check has passed.
 */
#include "host/batch.h"

#include "frame/datebox/datebox.h"
#include "frame/numedit/numedit.h"
#include "frame/printform/printform5.h"
#include "host/library.h"
#include "host/outputfiles.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"
#include "platform/app/usermessage.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/forms/form.h"
#include "platform/sign/pdfsignature.h"
#include "reports/common/bookterms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace karvo {

namespace {

// One line on stderr, in the form the message service uses in batch mode.
void writeError(const QString &text)
{
    QString oneLine = text;
    // A run of line breaks becomes one blank, so that each error stays on one line: "A\r\nB" is
    // written as "A B".
    oneLine.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    std::fputs((QStringLiteral("Error: ") + oneLine + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void writeError(const std::exception &error) { writeError(userMessage(error)); }

// An output the run should have written and did not.
void writeMissing(const QString &text) { writeError(Exception(ErrorKind::ReportOutput, text)); }

// A fault of the program, as one line on stderr.
void writeFault(const char *text) { writeError(Exception(ErrorKind::ProgramFault, QString::fromLatin1(text))); }

// Never returns, which lets the parsing functions below end with a call to it instead of a return
// value.
[[noreturn]] void badValue(const QString &name, const QString &problem)
{
    throw Exception(sessionText("Controle \"%1\": %2", "Control \"%1\": %2", "Control \"%1\": %2").arg(name, problem));
}

// Finds a control by its object name at any depth of the window. An exact match wins at once;
// otherwise upper and lower case are ignored, and then the name must fit exactly one control.
// Never returns null: an unknown or ambiguous name throws.
QWidget *findControl(Form *window, const QString &name)
{
    if (QWidget *exact = window->findChild<QWidget *>(name))
        return exact;
    QList<QWidget *> matches;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            matches << w;
    if (matches.size() == 1)
        return matches.first();
    if (matches.size() > 1)
        throw Exception(sessionText("O nome de controle \"%1\" é ambíguo em %2.",
                                    "El nombre de control \"%1\" es ambiguo en %2.",
                                    "Control name \"%1\" is ambiguous in %2.")
                            .arg(name, QString::fromLatin1(window->metaObject()->className())));
    throw Exception(sessionText("Controle desconhecido \"%1\" em %2.", "Control desconocido \"%1\" en %2.",
                                "Unknown control \"%1\" in %2.")
                        .arg(name, QString::fromLatin1(window->metaObject()->className())));
}

// Blanks around the value and its case do not matter, so " TRUE " is true. An empty value is an
// error, not false.
bool parseBool(const QString &name, const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v == u"1" || v == u"true")
        return true;
    if (v == u"0" || v == u"false")
        return false;
    badValue(name, sessionText("'%1' não é 1, 0, true nem false", "'%1' no es 1, 0, true ni false",
                               "'%1' is not 1, 0, true or false")
                       .arg(value));
}

// A number with "." or "," as its decimal separator and no grouping.
double parseNumber(const QString &name, const QString &value)
{
    QString t = value.trimmed();
    const QChar sep = formatSettings().decimalSeparator;
    double number = 0;
    // With more than one separator the value is refused, because grouping cannot be told from
    // decimals: "1.234,56" fails. A single separator is taken as the decimal one, so "1.234" is a
    // little over one, not a thousand.
    if (t.count(u'.') + t.count(u',') <= 1) {
        // Both signs are turned into the one tryStrToFloat expects under the current settings;
        // with a comma there, "1.5" is read as "1,5".
        t.replace(u'.', sep).replace(u',', sep);
        if (tryStrToFloat(t, number))
            return number;
    }
    badValue(name, sessionText("'%1' não é um número", "'%1' no es un número", "'%1' is not a number").arg(value));
}

QDate parseDate(const QString &name, const QString &value)
{
    const QString t = value.trimmed();
    QDate date;
    // The format of the current settings is tried first and the ISO form second, so a value that
    // both could read follows the settings. The caller gets a valid date or an exception.
    if (!tryStrToDate(t, date) || !date.isValid())
        date = QDate::fromString(t, Qt::ISODate);
    if (!date.isValid())
        badValue(name, sessionText("'%1' não é uma data (dd/mm/aaaa ou aaaa-mm-dd)",
                                   "'%1' no es una fecha (dd/mm/aaaa o aaaa-mm-dd)",
                                   "'%1' is not a date (dd/mm/yyyy or yyyy-mm-dd)")
                           .arg(value));
    return date;
}

// The 0-based index named by `value` among `items`: an item's text (without
// '&', any case), or else a number.
int pickItem(const QString &name, const QStringList &items, const QString &value)
{
    // Texts are compared before the value is read as a number. With the items "10" and "20", the
    // value "10" picks index 0 by its text, while "1" matches no text and picks index 1, which is
    // "20". Of several equal texts the first is taken.
    const QString wanted = value.trimmed();
    for (int i = 0; i < items.size(); ++i) {
        QString item = items[i];
        item.remove(u'&');
        if (item.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    bool ok = false;
    const int index = wanted.toInt(&ok);
    // A number outside the list, negative ones included, is refused rather than moved to the
    // nearest item.
    if (ok && index >= 0 && index < items.size())
        return index;
    badValue(name, sessionText("'%1' não é nenhum de %2", "'%1' no es ninguno de %2", "'%1' is none of %2")
                       .arg(value, u'"' + items.join(QStringLiteral("\", \"")) + u'"'));
}

QString radioCannotBeUnchecked()
{
    return sessionText("um botão de opção não pode ser desmarcado; marque outro do seu grupo",
                       "un botón de opción no se puede desmarcar; marque otro de su grupo",
                       "a radio button cannot be unchecked; check another one of its group");
}

// Sets one control from text according to its type and throws through badValue when the value does
// not take. The branches run from particular types to general ones: the number and date boxes are
// tested before QLineEdit, so that their values get parsed and not just typed in, and the
// container of radio buttons comes last. Most branches read the control back, because a widget may
// silently round, cut or refuse a value.
void fillControl(QWidget *control, const QString &name, const QString &value)
{
    // A user could not fill in a disabled control either. Settings that enable another control
    // must therefore come before the setting for that control.
    if (!control->isEnabled())
        badValue(name, sessionText("o controle está desabilitado", "el control está deshabilitado",
                                   "the control is disabled"));
    if (auto *edit = qobject_cast<TNumEdit *>(control)) {
        const double number = parseNumber(name, value);
        edit->setValue(number);
        // Catches a value the box rounded or limited. The tolerance is 1e-9, growing with the size
        // of the number above 1: for 1000000 it is 0.001. If a box with two decimals is given
        // 1.005, it differs by about 0.005 and the value is refused.
        if (std::abs(edit->value() - number) > 1e-9 * std::max(1.0, std::abs(number)))
            badValue(name, sessionText("'%1' não cabe (%2 casas decimais)", "'%1' no cabe (%2 decimales)",
                                       "'%1' does not fit (%2 decimals)")
                               .arg(value)
                               .arg(edit->decimals()));
        return;
    }
    if (auto *box = qobject_cast<TcxDateEdit *>(control)) {
        // An empty value is a legitimate setting here and means no date; it must be handled before
        // parseDate, which would reject it.
        if (value.trimmed().isEmpty()) {
            box->clear();
            return;
        }
        const QDate date = parseDate(name, value);
        box->setDate(date);
        // The box may hold another date than the one it was given, for example because of its own
        // limits; the run must not go on with a date nobody asked for.
        if (box->date() != date)
            badValue(name, sessionText("'%1' não cabe na caixa de data", "'%1' no cabe en la caja de fecha",
                                       "'%1' does not fit the date box")
                               .arg(value));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // As typed: the box's validator may change the text (a box that takes
        // upper case only). What does not fit is what its length cuts off.
        edit->setText(value);
        // setText cuts a long text without a sign: with a maximum of 5, a value of 7 characters
        // would lose its last two. With an input mask the mask governs the length, so this test is
        // left out and the next one decides.
        if (edit->inputMask().isEmpty() && value.size() > edit->maxLength())
            badValue(name, sessionText("'%1' não cabe (no máximo %2 caracteres)", "'%1' no cabe (como máximo %2 caracteres)",
                                       "'%1' does not fit (at most %2 characters)")
                               .arg(value)
                               .arg(edit->maxLength()));
        // Asks the validator and the mask, which setText itself does not enforce.
        if (!edit->hasAcceptableInput())
            badValue(name, sessionText("'%1' não é aceito", "'%1' no es aceptado", "'%1' is not accepted").arg(value));
        return;
    }
    if (qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)) {
        QString text = value;
        // The two characters backslash and n stand for a line break, so that a setting written on
        // one line can fill several lines of a memo.
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        text.remove(u'\r');
        if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
            memo->setPlainText(text);
        else
            static_cast<QTextEdit *>(control)->setPlainText(text);
        return;
    }
    // Only check boxes and radio buttons are handled here; a push button falls through and ends in
    // the error at the bottom.
    if (auto *button = qobject_cast<QAbstractButton *>(control);
        button && (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control))) {
        // Clicked as a user would, so that its OnClick runs.
        // A user cannot uncheck a radio button by clicking it, only by checking
        // another one of its group.
        const bool on = parseBool(name, value);
        if (!on && button->isChecked() && qobject_cast<QRadioButton *>(control))
            badValue(name, radioCannotBeUnchecked());
        // A button already in the wanted state is not clicked, so its OnClick does not run in that
        // case.
        if (button->isChecked() != on)
            button->click();
        // The state is read again because a click does not guarantee it: a handler may have set
        // the button back.
        if (button->isChecked() != on)
            badValue(name, radioCannotBeUnchecked());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // pickItem either gives an index within the list or throws, so the box never ends up
        // without a selection through this call.
        combo->setCurrentIndex(pickItem(name, items, value));
        return;
    }
    // Radio groups: a control with an item index, or a container of radio buttons.
    const QMetaObject *meta = control->metaObject();
    // Recognised by its properties and not by its class. If the control also has "Items", its
    // texts or an index may be given; without them only an index is accepted.
    if (meta->indexOfProperty("ItemIndex") >= 0) {
        const QStringList items = control->property("Items").toStringList();
        int index = 0;
        if (meta->indexOfProperty("Items") >= 0) {
            index = pickItem(name, items, value);
        } else {
            bool ok = false;
            index = value.trimmed().toInt(&ok);
            if (!ok)
                badValue(name, sessionText("'%1' não é o índice de um item", "'%1' no es el índice de un elemento",
                                           "'%1' is not an item index")
                                   .arg(value));
        }
        // Here the control itself is the judge of the range: an index it refuses or changes shows
        // up in the value read back.
        if (!control->setProperty("ItemIndex", index) || control->property("ItemIndex").toInt() != index)
            badValue(name, sessionText("'%1' não é um item do grupo", "'%1' no es un elemento del grupo",
                                       "'%1' is not an item of the group")
                               .arg(value));
        return;
    }
    // The numbers accepted by pickItem follow the order in which findChildren lists the buttons,
    // so naming a button by its text is clearer where that order is not obvious.
    const QList<QRadioButton *> radios = control->findChildren<QRadioButton *>();
    if (!radios.isEmpty()) {
        QStringList items;
        for (QRadioButton *r : radios)
            items << r->text();
        QRadioButton *radio = radios[pickItem(name, items, value)];
        if (!radio->isEnabled())
            badValue(name, sessionText("'%1' está desabilitado", "'%1' está deshabilitado", "'%1' is disabled").arg(value));
        // As with single buttons, one that is already checked is left alone and its click handler
        // does not run.
        if (!radio->isChecked())
            radio->click();
        return;
    }
    badValue(name, sessionText("um %1 não pode ser preenchido", "un %1 no se puede rellenar", "a %1 cannot be set")
                       .arg(QString::fromLatin1(meta->className())));
}

// Where the window writes during the run: temporary names beside the targets
// (OutputFiles), moved over them when the run has succeeded. An output the
// library adds gets its line here, in the window's batchOutput and in the
// checks of renderReport.
struct StagedOutputs {
    // Empty until runWindow stages the outputs. An error before that point has no staging names to
    // translate, and there is nothing to commit or discard.
    std::optional<OutputFiles> files;
    QString pdf;
    QString rows;
    QString rowsDir;
    QString xlsx;
    QStringList rowsFiles;   // written into rowsDir
};

// A failure as the user reads it, naming the user's files where its text
// names their staging entries.
void writeError(const std::exception &error, const StagedOutputs &out)
{
    const QString text = userMessage(error);
    writeError(out.files ? out.files->withFinalPaths(text) : text);
}

// Restores the message service's mode and the exception hook on every way out.
class BatchScope {
public:
    // The hook keeps a reference to `out`, so the outputs must outlive this object; renderReport
    // declares them first for that reason.
    explicit BatchScope(const StagedOutputs &out)
        : m_batchMode(MessageService::batchMode()), m_hook(app()->onException())
    {
        MessageService::setBatchMode(true);
        app()->setOnException([this, &out](QObject *, const std::exception &error) {
            // Written as soon as it arrives and then recorded, because the exception itself goes
            // no further. The list is how the run learns that a handler has failed.
            writeError(error, out);
            errors << errorText(error);
        });
    }
    ~BatchScope()
    {
        app()->setOnException(m_hook);
        MessageService::setBatchMode(m_batchMode);
    }
    // A copy would put the old mode and hook back a second time, possibly while the first object
    // is still in use.
    BatchScope(const BatchScope &) = delete;
    BatchScope &operator=(const BatchScope &) = delete;

    QStringList errors;   // exceptions that reached the application's hook

private:
    bool m_batchMode;
    Application::ExceptionHandler m_hook;
};

// The file of the database the library reads: a run must never write over it.
QString hostDatabaseFile()
{
    // Gives an empty text when no such database is registered or its connection can no longer
    // answer.
    Database *db = Database::byName(karvo::kDataBase);
    if (!db)
        return QString();
    // An open connection knows the file really in use; before connecting, only the configured
    // parameter is available.
    if (db->isConnected()) {
        try {
            return db->connection().databaseName();
        } catch (const EDatabaseError &) {
            return QString(); // the host session is gone: the run fails on its first query
        }
    }
    return db->paramValue(QStringLiteral("SERVER NAME"));
}

bool written(const QString &path)
{
    const QFileInfo info(path);
    // An empty file counts as not written, so an output that was created but never filled fails
    // the run.
    return info.isFile() && info.size() > 0;
}

// An error that has already been written to stderr.
struct AlreadyReported {};

// Carries out the steps of the run and leaves their results in `window` and `out`. Both belong to
// the caller, so that after an exception at any step the window can still be freed and the staged
// files removed.
void runWindow(const BatchRequest &request, QPointer<Form> &window, const QStringList &hookErrors, StagedOutputs &out)
{
    // An error that a control's handler handed to the application object ends
    // the run after the step that raised it.
    auto stopOnHookError = [&hookErrors] {
        if (!hookErrors.isEmpty())
            throw AlreadyReported();
    };

    startUp();
    // A refused password or PIN ends the run before anything is staged.
    const std::unique_ptr<sign::Signer> signer = request.sign.isSet() ? sign::Signer::open(request.sign) : nullptr;
    // The database file is handed over before any output is named, since no output may be staged
    // over it. From here on the report code sees only staging names, never the requested paths.
    out.files.emplace(hostDatabaseFile());
    out.pdf = out.files->file(request.pdfPath);
    if (!request.rowsPath.isEmpty())
        out.rows = out.files->file(request.rowsPath);
    if (!request.rowsDir.isEmpty())
        out.rowsDir = out.files->folder(request.rowsDir);
    if (!request.xlsxPath.isEmpty())
        out.xlsx = out.files->file(request.xlsxPath);
    // Held in a QPointer, which turns null if the window is deleted during the run; renderReport
    // then does not free it again.
    window = createReportWindow(request.exportName, app());
    auto *reportWindow = qobject_cast<TF_Print_Form5 *>(window.data());
    if (!reportWindow)
        throw Exception(ErrorKind::ProgramFault,
                        QStringLiteral("The window of \"%1\" is no report window.").arg(request.exportName));

    // What showing would run (the window itself stays hidden).
    if (const NotifyEvent onShow = window->eventHandler(window, QStringLiteral("OnShow")))
        onShow(window);
    stopOnHookError();

    // Applied in the order given, with the handlers of one control run before the next is filled.
    // A handler that enables or changes another control thus takes effect in time, and a hook
    // error stops the run before the following setting.
    for (const QString &setting : request.settings) {
        const auto [name, value] = splitSetting(setting);
        applyControlSetting(window, name, value);
        stopOnHookError();
    }

    // Has to happen before the click below, which produces the whole report.
    if (signer) {
        const sign::SignerIdentity holder = signer->identity();
        reports::setBookSigner(window, {holder.name, holder.documentKind, holder.document});
    }
    // A PDF path makes batchOutput.isSet() true, which turns the print run into one that writes
    // files. All of these fields must be set before the click.
    reportWindow->batchOutput.pdfPath = out.pdf;
    reportWindow->batchOutput.rowsPath = out.rows;
    reportWindow->batchOutput.rowsDir = out.rowsDir;
    reportWindow->batchOutput.xlsxPath = out.xlsx;
    reportWindow->batchOutput.terms = request.terms;
    reportWindow->batchOutput.pdfa = request.pdfa;
    reportWindow->batchOutput.progress = request.progress;
    // Goes through the same guarded run as a user's click. An error of the run handler therefore
    // ends in the hook's list and not as an exception here, which is why the list is consulted
    // again before signing.
    window->clickControl(QStringLiteral("B_Imprime"));
    out.rowsFiles = reportWindow->batchOutput.rowsFiles;
    // Signs the staged file, before it is moved to its final name: if signing throws, the file of
    // an earlier run stays as it was. An empty or missing PDF is skipped here and reported by
    // renderReport.
    if (signer && hookErrors.isEmpty() && written(out.pdf))
        sign::signPdfFile(out.pdf, *signer);
}

} // namespace

void writeBatchError(const std::exception &error) { writeError(error); }

std::pair<QString, QString> splitSetting(const QString &setting)
{
    // Splits at the first equals sign, so the value may contain more of them: "Memo=a=b" gives the
    // name "Memo" and the value "a=b".
    const qsizetype eq = setting.indexOf(u'=');
    if (eq < 0)
        throw Exception(sessionText("O valor \"%1\" não tem a forma NOME=VALOR.", "El valor \"%1\" no tiene la forma NOMBRE=VALOR.",
                                    "Setting \"%1\" is not NAME=VALUE.")
                            .arg(setting));
    const QString name = setting.left(eq).trimmed();
    if (name.isEmpty())
        throw Exception(sessionText("O valor \"%1\" não nomeia um controle.", "El valor \"%1\" no nombra ningún control.",
                                    "Setting \"%1\" names no control.")
                            .arg(setting));
    // The name was trimmed but the value is passed on as it stands, blanks included; it may also
    // be empty, which clears a date box or a text box.
    return {name, setting.mid(eq + 1)};
}

// Imitates a user who enters the control, fills it and leaves it, so that calculations and checks
// bound to OnEnter and OnExit run too. If the value is refused, the exception skips OnExit.
void applyControlSetting(Form *window, const QString &name, const QString &value)
{
    QWidget *control = findControl(window, name);
    if (const NotifyEvent onEnter = window->eventHandler(control, QStringLiteral("OnEnter")))
        onEnter(control);
    fillControl(control, name, value);
    if (const NotifyEvent onExit = window->eventHandler(control, QStringLiteral("OnExit")))
        onExit(control);
}

// Runs a request from start to end and reports the result as a status; errors of the run are
// written to stderr, not thrown. Written means that every requested output exists and has been
// moved into place, CheckFailed that the window itself stopped the run with an abort, and Failed
// covers the rest.
BatchStatus renderReport(const BatchRequest &request)
{
    // The report windows are widgets, and Qt allows those only inside a QApplication; a plain
    // QCoreApplication is refused here.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        writeFault("A report can only be rendered inside a QApplication.");
        return BatchStatus::Failed;
    }
    if (request.pdfPath.isEmpty()) {
        writeError(sessionText("Nenhum arquivo PDF foi informado.", "No se informó ningún archivo PDF.",
                               "No PDF file was given."));
        return BatchStatus::Failed;
    }

    // Destroyed in reverse order, so the scope takes its hook away while the outputs it refers to
    // still exist.
    StagedOutputs out;
    BatchScope scope(out);
    QPointer<Form> window;
    BatchStatus status = BatchStatus::Written;
    try {
        runWindow(request, window, scope.errors, out);
    } catch (const AlreadyReported &) {
        status = BatchStatus::Failed;
    } catch (const EAbort &) {
        // Caught ahead of std::exception so that an abort is not written out as one more error.
        status = BatchStatus::CheckFailed;   // the check has written its message
    } catch (const std::exception &error) {
        writeError(error, out);
        status = BatchStatus::Failed;
    } catch (...) {
        writeFault("Unknown exception");
        status = BatchStatus::Failed;
    }

    // Freed before the outputs are checked and committed, while the hook is still installed: an
    // error raised as the window closes can still fail the run and keep the old files.
    if (window) {
        try {
            window->free();
        } catch (const std::exception &error) {
            writeError(error, out);
            status = BatchStatus::Failed;
        } catch (...) {
            writeFault("Unknown exception while freeing the window");
            status = BatchStatus::Failed;
        }
    }

    // An error that a handler's dispatch handed to the application object
    // (already written to stderr) fails the run as well.
    if (!scope.errors.isEmpty())
        status = BatchStatus::Failed;
    // Each check applies only while the status is still Written, so the first missing output is
    // reported and the later ones are not. The messages name the requested paths, not the staging
    // ones.
    if (status == BatchStatus::Written && !written(out.pdf)) {
        writeMissing(sessionText("O relatório não foi gravado em \"%1\".", "El informe no se grabó en \"%1\".",
                                 "The report was not written to \"%1\".")
                         .arg(request.pdfPath));
        status = BatchStatus::Failed;
    }
    if (status == BatchStatus::Written && !out.rows.isEmpty() && !written(out.rows)) {
        writeMissing(sessionText("As linhas não foram gravadas em \"%1\".", "Las líneas no se grabaron en \"%1\".",
                                 "The rows were not written to \"%1\".")
                         .arg(request.rowsPath));
        status = BatchStatus::Failed;
    }
    // The folder is judged by the list of files the window wrote into it. A single listed file is
    // enough, whatever its size.
    if (status == BatchStatus::Written && !out.rowsDir.isEmpty() && out.rowsFiles.isEmpty()) {
        writeMissing(sessionText("Nenhuma linha foi gravada em \"%1\".", "No se grabó ninguna línea en \"%1\".",
                                 "No rows were written to \"%1\".")
                         .arg(request.rowsDir));
        status = BatchStatus::Failed;
    }
    if (status == BatchStatus::Written && !out.xlsx.isEmpty() && !written(out.xlsx)) {
        writeMissing(sessionText("A pasta de trabalho não foi gravada em \"%1\".", "El libro no se grabó en \"%1\".",
                                 "The workbook was not written to \"%1\".")
                         .arg(request.xlsxPath));
        status = BatchStatus::Failed;
    }
    // Only a complete run replaces the files of an earlier one; a failed run
    // leaves them as they were and takes its own temporary files away.
    if (out.files) {
        try {
            // The last step that can fail. It is caught here so that the caller gets the status
            // Failed and the cleanup below still runs.
            if (status == BatchStatus::Written)
                out.files->commit();
        } catch (const std::exception &error) {
            writeError(error, out);
            status = BatchStatus::Failed;
        }
        // Reached after success and failure alike; after a failed run it removes the staged files.
        out.files->discard();
    }
    return status;
}

} // namespace karvo
