#include "errors/erro.h"

#include "errors/processarcontabilizacaoinconsistencia.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/messages.h"
#include "platform/app/usermessage.h"
#include "platform/db/query.h"
#include "ui_tf_erro.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

TF_Erro *F_Erro = nullptr;

namespace {

const QString kNavy = QStringLiteral("#000080");

// The marker of the host's online accounting errors (exact, case-sensitive).
const QString kAccountingMarker = QStringLiteral("CTB_ONLINE");

// The anonymous blocks of the inconsistency package. The lines are joined with
// nothing in between, as the host has always received them.
QString block(const QStringList &lines) { return lines.join(QString()); }

QString recordInconsistencies()
{
    return block({QStringLiteral("BEGIN"),
                  QStringLiteral("  KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"),
                  QStringLiteral("END;")});
}

QString clearInconsistencies()
{
    return block({QStringLiteral("BEGIN"),
                  QStringLiteral("  KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"),
                  QStringLiteral("  DELETE KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO;"),
                  QStringLiteral("END;")});
}

void runBlock(const QString &text)
{
    karvo::Query q(karvo::kDataBase);
    q.setSqlText(text);
    q.execSql();
}

// Background of the box: white, a light band at the top, a thin navy frame.
QPixmap backgroundPicture(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 90);
    band.setColorAt(0.0, QColor(0xE8, 0xEE, 0xF8));
    band.setColorAt(1.0, Qt::white);
    p.fillRect(QRect(0, 0, size.width(), 90), band);
    p.setPen(QPen(QColor(kNavy), 1));
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    p.setPen(QPen(QColor(0xC8, 0xD2, 0xE6), 1));
    p.drawLine(QPointF(12, size.height() - 48.5), QPointF(size.width() - 12, size.height() - 48.5));
    return pixmap;
}

QPixmap iconPicture(QWidget *window, const QSize &size)
{
    const QIcon icon = window->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, window);
    const int side = qMin(size.width(), size.height()) - 9;
    return icon.pixmap(side, side);
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent) : karvo::Form(parent), ui(std::make_unique<Ui::TF_Erro>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    Image1 = ui->Image1;
    Image2 = ui->Image2;
    Memo1 = ui->Memo1;
    SpeedButton1 = ui->SpeedButton1;
    PopupMenu1 = ui->PopupMenu1;
    Copiarinformaestcnicas1 = ui->Copiarinformaestcnicas1;
    Fechar1 = ui->Fechar1;

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Image1->setPixmap(backgroundPicture(Image1->size()));
    Image1->lower();
    Image2->setPixmap(iconPicture(this, Image2->size()));

    QPalette text = Memo1->palette();
    text.setColor(QPalette::Text, QColor(kNavy));
    text.setColor(QPalette::Base, Qt::transparent);
    Memo1->setPalette(text);
    Memo1->viewport()->setAutoFillBackground(false);

    QPalette button = SpeedButton1->palette();
    button.setColor(QPalette::ButtonText, QColor(kNavy));
    SpeedButton1->setPalette(button);

    // The text holds the focus (the button takes none), so Enter reaches Fechar1.
    Memo1->setFocus();
}

TF_Erro::~TF_Erro()
{
    if (F_Erro == this)
        F_Erro = nullptr;
}

void TF_Erro::Translate(QObject *, const std::exception &E)
{
    if (karvo::errorText(E).contains(kAccountingMarker, Qt::CaseSensitive))
        translateAccountingError();
    else
        translateMessage(E);
}

void TF_Erro::translateAccountingError()
{
    // A failure here propagates at once: nothing was created yet.
    runBlock(recordInconsistencies());

    TF_ProcessarContabilizacaoInconsistencia *list = nullptr;
    const auto cleanUp = [&list] {
        if (list)
            list->release();
        list = nullptr;
        runBlock(clearInconsistencies());
    };
    try {
        list = karvo::Form::create<TF_ProcessarContabilizacaoInconsistencia>();
        list->setOwner(karvo::app());
        list->Q_Inconsistencia->close();
        list->Q_Inconsistencia->open();
        if (!list->Q_Inconsistencia->isEmpty())
            list->showModal();
    } catch (...) {
        // The list and the recorded rows go in any case; the original failure
        // is the one worth reporting, so a failure of the clearing is dropped.
        try {
            cleanUp();
        } catch (...) {
        }
        throw;
    }
    cleanUp();
}

void TF_Erro::translateMessage(const std::exception &error)
{
    const QString message = karvo::errorText(error);
    sMensagemTecnica = message;
    QString shown;
    {
        karvo::Query q(karvo::kDataBase, this);
        q.setSql({QStringLiteral("select karvo.pkg_erro.mensagem_erro(:1) mensagem from dual")});
        q.paramByName(QStringLiteral("1")).setAsString(message);
        q.open();
        shown = q.fieldByName(QStringLiteral("mensagem")).asString();
    }
    // A failure of the database or report engine: the catalogue knows at best
    // its Oracle code, in the host's language and without a way out; the user
    // reads what happened and what to do in the session's language, and the
    // details for support on a second line.
    if (karvo::hasUserWording(error))
        shown = karvo::userMessage(error);
    Memo1->setPlainText(shown);
    Memo1->setFocus();
    showModal();
}

void TF_Erro::SpeedButton1Click(QObject *)
{
    setModalResult(karvo::mrOk);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject *)
{
    QString shown = Memo1->toPlainText();
    shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QStringList lines = {
        QStringLiteral("****** Mensagem Exibida ******"),
        shown,
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(text);
}

TF_Erro *createErro(QObject *owner)
{
    auto *window = karvo::Form::create<TF_Erro>();
    if (owner)
        window->setOwner(owner);
    F_Erro = window;
    return window;
}

void installErrorTranslation()
{
    // Only the platform's own exceptions are translated; anything else (a
    // failure of the standard library or of Qt) keeps the plain box with its
    // raw text, as the application object shows it without a handler.
    karvo::app()->setOnException([](QObject *sender, const std::exception &error) {
        if (F_Erro && dynamic_cast<const karvo::Exception *>(&error))
            F_Erro->Translate(sender, error);
        else
            karvo::showMessage(karvo::userMessage(error));
    });
}
