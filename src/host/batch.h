#pragma once
// Batch mode: a report window run without a display, writing its report to a
// PDF file (and optionally the printed rows to a CSV file).
//
// One batch run, in order:
//   1. start-up; the outputs are staged (OutputFiles: temporary files beside
//      the targets; a target that is the database file, an existing target
//      that is no regular file, and two outputs naming one file are refused); the
//      message service goes into batch mode (every message box
//      becomes one line on stderr, answered with its default button) and the
//      application's exception hook is replaced by one that writes the error to
//      stderr and remembers it (no message window can appear); both are put
//      back at the end;
//   2. the window of the export is created (not shown) and its OnShow handler
//      runs as a showing would (the current company goes into MemoEmpresa);
//   3. the settings are applied, each as a user would fill the control: its
//      OnEnter handler, the new value, its OnExit handler;
//   4. the window's batchOutput is set and B_Imprime is clicked through the
//      window's guarded run: the run handler writes the files;
//   4a. with a signer (request.sign), its credential is opened before any
//      output is staged (a missing or refused password or PIN ends the run
//      with nothing written), its holder goes to the closing term's
//      signature line, and the PDF is signed (platform/sign/pdfsignature.h)
//      once the window has written it, before it replaces its target;
//   5. the window is freed; the PDF (and the rows file, when asked for) must
//      have been written; with rowsDir, the folder holds "<query name>.csv" for
//      every query of the window that was open once the report was produced.
//      Then, and only then, the outputs replace their targets, all or none.
//      A message that names a staged file names its target instead. An error that a
//      handler hands to the application object ends the run after the step
//      that raised it; a failed run leaves every earlier file untouched and
//      none of its own.
//
// Settings are "NAME=VALUE", NAME the control's object name (exact, or else
// the only control whose name matches without regard to case). By the kind of
// control:
//   TNumEdit             a number, "." or "," as decimal separator, no grouping
//                        ("1234.5", "1234,5")
//   TcxDateEdit          "dd/mm/yyyy" or "yyyy-mm-dd"; empty clears the box
//   QLineEdit            the text as it is
//   QPlainTextEdit,      the lines; the two characters "\n" (backslash, n) or a
//   QTextEdit            newline end a line: "MemoEmpresa=1\n2" gives 1 and 2
//   QCheckBox,           "1"/"0" or "true"/"false" (any case); clicked when its
//   QRadioButton         state differs (its OnClick runs); a radio button
//                        cannot be set to "0" while it is checked in its group
//                        (check another one instead)
//   QComboBox            an item's text, or else its 0-based index
//   radio group          a widget with an int property ItemIndex (and, if it has
//                        one, a QStringList property Items), or a widget holding
//                        radio buttons: an item's text (without '&') or its
//                        0-based index
// A setting without "=", an unknown or disabled control, a value that does not
// fit its control or a control of another kind is an error (status Failed)
// that names the control.

#include "platform/sign/signer.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <utility>

namespace karvo {

class Form;

enum class BatchStatus : int {
    Written = 0,       // the report was written
    CheckFailed = 1,   // a check of the window failed; its message went to stderr
    Failed = 2,        // any other error; its text went to stderr
};

struct BatchRequest {
    QString exportName;          // e.g. "Ex_F_Rel_Detalhamento_Entrada_UF"
    QStringList settings;        // "NAME=VALUE", applied in this order
    QString pdfPath;             // required
    QString rowsPath;            // optional
    QString rowsDir;             // optional: one CSV per open query, named after it
    // Optional: a workbook of the queries the report printed. It is written
    // beside this path and moved there only when the whole run succeeded, so a
    // failed run leaves an earlier file as it was.
    QString xlsxPath;
    bool terms = false;          // the book's opening and closing terms around its pages
    bool pdfa = false;           // the PDF as PDF/A-1b
    sign::SignerSource sign;     // optional: the PDF signed with this credential
    std::function<void(int pages)> progress;   // optional
};

// Runs one batch request (see above). Never throws: every failure is written to
// stderr as "Error: <text>" (writeBatchError) and reported by the status. Needs a
// QApplication.
BatchStatus renderReport(const BatchRequest &request);

// Writes a failure of a batch run to stderr as one line "Error: <text>", the
// text as the user reads it (usermessage.h) in the session's language, which
// is the language handed over to the library (DBSync).
void writeBatchError(const std::exception &error);

// Splits "NAME=VALUE" at the first "="; throws karvo::Exception for a text
// without "=" or with an empty name.
std::pair<QString, QString> splitSetting(const QString &setting);

// Fills one control of `window` from text, as a user would (OnEnter, value,
// OnExit). Throws karvo::Exception naming the control when it is unknown or the
// value does not fit; the handlers' own exceptions (EAbort after a failed
// check) reach the caller.
void applyControlSetting(Form *window, const QString &name, const QString &value);

} // namespace karvo
