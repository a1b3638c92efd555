#pragma once
// TF_Erro: the library's message window and the handler of every uncaught
// exception.
//
// One instance, F_Erro, lives from the library's start-up to LibExit and is
// reused for every error. installErrorTranslation() makes its Translate the
// application object's exception handler (the session hand-over does this).
//
// Translate does not interpret an error itself: the host's function
// karvo.pkg_erro.mensagem_erro turns the raw text into the message to show,
// and the raw text is kept as the technical message that the user can copy
// from the context menu of the text. An error of the host's online accounting
// (its text holds "CTB_ONLINE") lists the recorded accounting inconsistencies
// instead (TF_ProcessarContabilizacaoInconsistencia) and shows no message.
// A failure of the database or report engine (an exception whose kind is not
// General) is shown in the user's wording of its kind, in the session's
// language, with the details for support on a second line (usermessage.h); the
// catalogue is still asked, and a failure to ask it still propagates.

#include "platform/forms/form.h"

#include <QString>
#include <exception>
#include <memory>

namespace Ui {
class TF_Erro;
}

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

class TF_Erro : public karvo::Form {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);
    ~TF_Erro() override;

    // Raw message of the last error shown; empty until the first one.
    QString sMensagemTecnica;

    // The application's exception handler. Returns when the user has closed
    // whatever window it showed. A failure of its own database work propagates
    // (the application object then shows it in its plain box).
    void Translate(QObject *Sender, const std::exception &E);

    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Copiarinformaestcnicas1 = nullptr;
    QAction *Fechar1 = nullptr;

public Q_SLOTS:
    // SpeedButton1 and Fechar1: ends the modal showing with mrOk.
    void SpeedButton1Click(QObject *Sender);
    // Puts the shown and the technical message on the clipboard.
    void Copiarinformaestcnicas1Click(QObject *Sender);

private:
    void translateAccountingError();
    void translateMessage(const std::exception &error);

    std::unique_ptr<Ui::TF_Erro> ui;
};

// The library-wide message window (created at start-up, freed by LibExit).
extern TF_Erro *F_Erro;

// Creates the message window owned by `owner` (the application object at
// start-up), sets F_Erro to it and returns it. F_Erro goes back to nullptr when
// the window is destroyed.
TF_Erro *createErro(QObject *owner);

// Makes F_Erro->Translate the application object's exception handler for the
// platform's exceptions (karvo::Exception and its descendants). Any other
// exception, and every exception while F_Erro does not exist, is shown in the
// plain message box with its raw text, as the application's default does.
void installErrorTranslation();
