/*
 * Shows a message box or has it answered without a user, and returns the modal result of the
 * chosen button. The free functions at the end settle title and default button and pass them to
 * MessageService::show(), which builds a MessageRecord and logs it. It then asks for an answer
 * from the responder if there is one, else from the unattended path, else from a real dialog, and
 * writes the answer back into the log entry. Settings, strings and log live in one ServiceState
 * shared by all callers. The order of allMsgButtons() ties buttons, captions and answers together.
 */
#include "messages.h"
#include "application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <cstdio>

namespace karvo {

namespace {

// Upper bound of the log: show() drops the oldest entry before it appends to a list of this size.
constexpr int kLogLimit = 500;

// Turns a button's flag bit into its position in allMsgButtons(), which is also its index in the
// caption array: OK has the value 0x004 but position 2. A value that is not in the list gives 0,
// so the result can be used as an index without a check.
int buttonIndex(MsgButton button)
{
    const auto &all = allMsgButtons();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == button)
            return int(i);
    return 0;
}

struct ServiceState {
    MessageService::Responder responder;
    bool batch = false;
    MessageStrings strings;
    QString plainTitle;
    // Tells a title that was set, even to an empty text, from one that was never set; only the
    // latter falls back to the application name.
    bool plainTitleSet = false;
    QList<MessageRecord> log;
    // Added to an index in the log, this gives an entry a number that stays the same while older
    // entries are removed.
    qint64 dropped = 0; // entries removed from the front of the log so far
};

ServiceState &state()
{
    // Built on first use, so a call made during static initialization elsewhere still finds a
    // constructed state.
    static ServiceState s;
    return s;
}

QString typeName(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Warning");
    case MsgType::Error: return QStringLiteral("Error");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Confirmation");
    case MsgType::Plain: break;
    }
    return QStringLiteral("Message");
}

// Also covers an empty set, for which no test matches and OK is returned.
MsgButton defaultButtonOf(Buttons buttons)
{
    // The box's natural default: OK, then Yes, then the first button shown.
    if (buttons.testFlag(MsgButton::OK))
        return MsgButton::OK;
    if (buttons.testFlag(MsgButton::Yes))
        return MsgButton::Yes;
    for (MsgButton b : allMsgButtons())
        if (buttons.testFlag(b))
            return b;
    return MsgButton::OK;
}

// Answer of a box that nobody can see: its default button.
int answerUnattended(const MessageRecord &record)
{
    QString oneLine = record.text;
    // A run of line breaks becomes one space, so "A\r\n\r\nB" is written as "A B" and each box
    // stays on one line of stderr.
    oneLine.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    const QString line = typeName(record.type) + QStringLiteral(": ") + oneLine + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return modalResultOf(record.defaultButton);
}

// The width a title bar needs for the whole title: the text in a bold face (as
// title bars show it; a quarter more for a wider face of the window manager)
// and room for the window's icon and its buttons. A box narrower than that has
// its title cut ("Proc… uído").
int titleBarWidth(const QMessageBox &box, const QString &title)
{
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Multiplying before dividing keeps the integer arithmetic accurate. A title 200 pixels wide
    // in a font 16 pixels high needs 200 * 5 / 4 + 8 * 16 = 378 pixels.
    return metrics.horizontalAdvance(title) * 5 / 4 + 8 * metrics.height();
}

int answerWithDialog(const MessageRecord &record)
{
    QMessageBox box(QApplication::activeWindow());
    box.setFont(uiFont());
    box.setWindowTitle(record.title);
    box.setText(record.text);

    switch (record.type) {
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgType::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }

    // Pairs each button with its modal result, since the answer is looked up by button pointer
    // after the box closes. The box owns the buttons, so the pointers hold only while it exists.
    QList<QPair<QAbstractButton *, int>> answers;
    QAbstractButton *escape = nullptr;
    int i = 0;
    for (MsgButton b : allMsgButtons()) {
        if (!record.buttons.testFlag(b))
            continue;
        // The role guides where Qt places the button on the platform; it does not decide the
        // returned answer.
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        switch (b) {
        case MsgButton::No:
        case MsgButton::NoToAll: role = QMessageBox::NoRole; break;
        case MsgButton::Yes:
        case MsgButton::YesToAll:
        case MsgButton::All: role = QMessageBox::YesRole; break;
        case MsgButton::Cancel:
        case MsgButton::Abort: role = QMessageBox::RejectRole; break;
        case MsgButton::Help: role = QMessageBox::HelpRole; break;
        default: break;
        }
        // The counter advances only for buttons that are present, just as show() filled the
        // captions. With No and Cancel, No takes caption 0 and Cancel caption 1.
        QPushButton *button = box.addButton(record.captions.value(i++), role);
        answers.append({button, modalResultOf(b)});
        if (b == record.defaultButton)
            box.setDefaultButton(button);
        // Escape answers Cancel when there is one, otherwise No. No comes first in the loop, so a
        // later Cancel has to replace it, while No never replaces a button already chosen.
        if (b == MsgButton::Cancel || (b == MsgButton::No && !escape))
            escape = button;
    }
    // A lone button also answers Escape, so a box with just OK returns mrOk however it is
    // dismissed.
    if (!escape && answers.size() == 1)
        escape = answers.first().first;
    if (escape)
        box.setEscapeButton(escape);

    // QMessageBox sizes itself from its layout (which setIcon builds anew): a
    // spacer as wide as the title needs keeps the whole title in view.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(box, record.title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());

    // The return value of exec() is ignored because Qt gives no meaningful code for custom
    // buttons; clickedButton() identifies the answer.
    box.exec();
    for (const auto &answer : answers)
        if (answer.first == box.clickedButton())
            return answer.second;
    // Reached when the clicked button is none of those added above.
    return mrCancel;
}

} // namespace

// The MessageStrings constructor lists its captions in this same order. Moving an entry in one
// place alone would put captions on the wrong buttons.
const std::array<MsgButton, 11> &allMsgButtons()
{
    static const std::array<MsgButton, 11> all = {
        MsgButton::Yes,   MsgButton::No,    MsgButton::OK,      MsgButton::Cancel,
        MsgButton::Abort, MsgButton::Retry, MsgButton::Ignore,  MsgButton::All,
        MsgButton::NoToAll, MsgButton::YesToAll, MsgButton::Help,
    };
    return all;
}

int modalResultOf(MsgButton button)
{
    switch (button) {
    case MsgButton::Yes: return mrYes;
    case MsgButton::No: return mrNo;
    case MsgButton::OK: return mrOk;
    case MsgButton::Cancel: return mrCancel;
    case MsgButton::Abort: return mrAbort;
    case MsgButton::Retry: return mrRetry;
    case MsgButton::Ignore: return mrIgnore;
    case MsgButton::All: return mrAll;
    case MsgButton::NoToAll: return mrNoToAll;
    case MsgButton::YesToAll: return mrYesToAll;
    // This is also the initial result of a MessageRecord, so in the log a box answered with Help
    // looks like one not yet answered.
    case MsgButton::Help: return mrNone;
    }
    return mrNone;
}

// --- MessageStrings ---------------------------------------------------------

MessageStrings::MessageStrings()
    : m_titles{QStringLiteral("Warning"), QStringLiteral("Error"), QStringLiteral("Information"),
               QStringLiteral("Confirm")},
      m_captions{QStringLiteral("&Yes"),   QStringLiteral("&No"),     QStringLiteral("OK"),
                 QStringLiteral("Cancel"), QStringLiteral("&Abort"),  QStringLiteral("&Retry"),
                 QStringLiteral("&Ignore"), QStringLiteral("&All"),   QStringLiteral("N&o to All"),
                 QStringLiteral("Yes to &All"), QStringLiteral("&Help")}
{
}

MessageStrings MessageStrings::forLanguage(int language)
{
    MessageStrings s;
    if (language != 2)
        return s; // Portuguese keeps the English texts, like English itself.
    // Every title and caption is replaced here; one left out would keep its English default.
    s.setTitle(MsgType::Warning, QStringLiteral("Advertencia"));
    s.setTitle(MsgType::Error, QStringLiteral("Error"));
    s.setTitle(MsgType::Information, QStringLiteral("Información"));
    s.setTitle(MsgType::Confirmation, QStringLiteral("Confirmar"));
    s.setCaption(MsgButton::Yes, QStringLiteral("&Sí"));
    s.setCaption(MsgButton::No, QStringLiteral("&No"));
    s.setCaption(MsgButton::OK, QStringLiteral("OK"));
    s.setCaption(MsgButton::Cancel, QStringLiteral("Cancelar"));
    s.setCaption(MsgButton::Abort, QStringLiteral("&Abortar"));
    s.setCaption(MsgButton::Retry, QStringLiteral("&Reintente"));
    s.setCaption(MsgButton::Ignore, QStringLiteral("&Pasar por alto"));
    s.setCaption(MsgButton::All, QStringLiteral("&Todo"));
    s.setCaption(MsgButton::NoToAll, QStringLiteral("N&o a todo"));
    s.setCaption(MsgButton::YesToAll, QStringLiteral("Sí &a todo"));
    s.setCaption(MsgButton::Help, QStringLiteral("&Ayudar"));
    return s;
}

QString MessageStrings::title(MsgType type) const
{
    // Plain has the value 4, one past the end of the four titles, so it must be caught before
    // indexing; setTitle() ignores it for the same reason.
    return type == MsgType::Plain ? QString() : m_titles[size_t(type)];
}

void MessageStrings::setTitle(MsgType type, const QString &title)
{
    if (type != MsgType::Plain)
        m_titles[size_t(type)] = title;
}

QString MessageStrings::caption(MsgButton button) const
{
    return m_captions[size_t(buttonIndex(button))];
}

void MessageStrings::setCaption(MsgButton button, const QString &caption)
{
    m_captions[size_t(buttonIndex(button))] = caption;
}

// --- MessageService ---------------------------------------------------------

int MessageService::show(MsgType type, const QString &title, const QString &text, Buttons buttons,
                         MsgButton defaultButton)
{
    ServiceState &s = state();
    // The empty set has to become OK before the default is checked, so that the default is a
    // button the box really has. Yes and No with a default of Cancel, for example, ends up with
    // Yes.
    if (!buttons)
        buttons = ButtonsOK;
    if (!buttons.testFlag(defaultButton))
        defaultButton = defaultButtonOf(buttons);

    MessageRecord record;
    record.type = type;
    record.title = title;
    record.text = text;
    record.buttons = buttons;
    record.defaultButton = defaultButton;
    // Captions are copied into the record now, so changing the strings while the box is open does
    // not alter it or its log entry.
    for (MsgButton b : allMsgButtons())
        if (buttons.testFlag(b))
            record.captions << s.strings.caption(b);

    // Log the box before it is answered, so that a box that never returns
    // (a responder that throws) is still on record.
    if (s.log.size() >= kLogLimit) {
        s.log.removeFirst();
        ++s.dropped;
    }
    s.log.append(record);
    // Numbers the entry independently of later removals. With a full log and nothing dropped
    // before, one entry goes, dropped becomes 1 and the position is 1 + 500 - 1 = 500.
    const qint64 position = s.dropped + s.log.size() - 1;

    int result;
    if (s.responder) {
        // Calling a copy keeps the running function alive if it calls setResponder(), which would
        // otherwise destroy it in the middle of the call.
        Responder responder = s.responder; // the responder may replace itself
        result = responder(record);
    } else if (s.batch || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        result = answerUnattended(record);
    } else {
        result = answerWithDialog(record);
    }
    // Boxes shown meanwhile (from inside the responder) may have pushed this
    // entry out of the log, or the log may have been cleared.
    const qint64 index = position - s.dropped;
    // If three nested boxes push out three entries, position 500 with dropped now 4 gives index
    // 496, still the same box. A negative index means the entry is gone, and only the return value
    // carries the answer.
    if (index >= 0 && index < s.log.size())
        s.log[index].result = result;
    return result;
}

void MessageService::setResponder(Responder responder) { state().responder = std::move(responder); }
bool MessageService::hasResponder() { return bool(state().responder); }

void MessageService::setBatchMode(bool on) { state().batch = on; }
bool MessageService::batchMode() { return state().batch; }

// Affects boxes shown from now on; records already logged keep their own titles and captions.
void MessageService::setStrings(const MessageStrings &strings) { state().strings = strings; }
const MessageStrings &MessageService::strings() { return state().strings; }

void MessageService::setPlainTitle(const QString &title)
{
    state().plainTitle = title;
    state().plainTitleSet = true;
}

QString MessageService::plainTitle()
{
    const ServiceState &s = state();
    return s.plainTitleSet ? s.plainTitle : QCoreApplication::applicationName();
}

// The reference is to the live list, which the next box or clearLog() changes; copy it to keep a
// snapshot.
const QList<MessageRecord> &MessageService::log() { return state().log; }
void MessageService::clearLog()
{
    ServiceState &s = state();
    // Counting the cleared entries as dropped keeps a box that is still open from writing its
    // answer into a newer entry. After clearing three entries, position 2 becomes index -1, and
    // the next box gets position 3.
    s.dropped += s.log.size();
    s.log.clear();
}

// --- free functions ---------------------------------------------------------

int messageDlg(const QString &text, MsgType type, Buttons buttons)
{
    return messageDlg(text, type, buttons, defaultButtonOf(buttons ? buttons : ButtonsOK));
}

int messageDlg(const QString &text, MsgType type, Buttons buttons, MsgButton defaultButton)
{
    // The title is read at the moment of the call, so it follows the strings set last.
    const QString title = type == MsgType::Plain ? MessageService::plainTitle()
                                                 : MessageService::strings().title(type);
    return MessageService::show(type, title, text, buttons, defaultButton);
}

// The type given here affects the icon and the log, not the title, so this title is not translated
// with the message strings.
int messageBox(const QString &text, const QString &title, MsgType type, Buttons buttons)
{
    return MessageService::show(type, title, text, buttons,
                                defaultButtonOf(buttons ? buttons : ButtonsOK));
}

void showMessage(const QString &text)
{
    MessageService::show(MsgType::Plain, MessageService::plainTitle(), text, ButtonsOK, MsgButton::OK);
}

} // namespace karvo
