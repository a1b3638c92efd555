#pragma once
// The one message-box service of the library.
//
// Every message box goes through MessageService: the typed boxes (error,
// warning, information, confirmation), boxes with a title of their own, and the
// plain box that shows a raw text (the default display of an uncaught
// exception). The service
//   - takes the titles and button captions from the active MessageStrings,
//     which the language translators replace when the language changes;
//   - keeps a log of the boxes it showed (type, title, text, buttons, answer);
//   - lets a responder answer the boxes instead of a user (tests, scripted runs);
//   - in batch mode writes each box as one line on stderr and answers with the
//     default button (also the fallback when there is no QApplication, since no
//     box can be shown then).
// Everything runs on the user-interface thread; the service is not thread-safe.

#include "modalresult.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace karvo {

// Kind of a box: decides its title and its icon. Plain has no icon and the
// plain title (see MessageService::setPlainTitle).
enum class MsgType { Warning, Error, Information, Confirmation, Plain };

// Buttons, in the order in which a box shows them.
enum class MsgButton : unsigned {
    Yes = 0x001,
    No = 0x002,
    OK = 0x004,
    Cancel = 0x008,
    Abort = 0x010,
    Retry = 0x020,
    Ignore = 0x040,
    All = 0x080,
    NoToAll = 0x100,
    YesToAll = 0x200,
    Help = 0x400,
};
Q_DECLARE_FLAGS(Buttons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

inline constexpr Buttons ButtonsOK{MsgButton::OK};
inline constexpr Buttons ButtonsYesNo = MsgButton::Yes | MsgButton::No;
inline constexpr Buttons ButtonsOKCancel = MsgButton::OK | MsgButton::Cancel;

// Every button in display order.
const std::array<MsgButton, 11> &allMsgButtons();
// The modal result a button answers with (Help answers mrNone).
int modalResultOf(MsgButton button);

// Titles per box type and captions per button. The defaults are the English
// texts, which language 1 also keeps.
class MessageStrings {
public:
    MessageStrings();
    // The strings of the message boxes for language 1 (Portuguese), 2 (Spanish)
    // or 3 (English); any other number gives the defaults.
    static MessageStrings forLanguage(int language);

    QString title(MsgType type) const;           // Plain: empty (see setPlainTitle)
    void setTitle(MsgType type, const QString &title);
    QString caption(MsgButton button) const;
    void setCaption(MsgButton button, const QString &caption);

    bool operator==(const MessageStrings &other) const = default;

private:
    std::array<QString, 4> m_titles;
    std::array<QString, 11> m_captions;
};

// One shown box as the log and a responder see it.
struct MessageRecord {
    MsgType type = MsgType::Plain;
    QString title;
    QString text;
    Buttons buttons;
    MsgButton defaultButton = MsgButton::OK;
    QStringList captions;   // captions of the buttons, in display order
    int result = mrNone;    // the answer (set once the box is closed)
};

class MessageService {
public:
    // Answers a box instead of the user; returns a modal result (mrYes, mrOk ...).
    using Responder = std::function<int(const MessageRecord &)>;

    // Shows one box and returns the modal result of the button that closed it.
    // Without a default button the first of OK, Yes, Cancel, No ... in display
    // order that is present is the default. Buttons empty means OK.
    static int show(MsgType type, const QString &title, const QString &text, Buttons buttons,
                    MsgButton defaultButton);

    static void setResponder(Responder responder);   // an empty function removes it
    static bool hasResponder();

    static void setBatchMode(bool on);
    static bool batchMode();

    // The strings used for titles and captions of every box from now on.
    static void setStrings(const MessageStrings &strings);
    static const MessageStrings &strings();

    // Title of the plain box; by default the application's name.
    static void setPlainTitle(const QString &title);
    static QString plainTitle();

    // The boxes shown so far (the most recent 500), oldest first.
    static const QList<MessageRecord> &log();
    static void clearLog();
};

// A typed box: its title follows the type and the active language.
int messageDlg(const QString &text, MsgType type, Buttons buttons = ButtonsOK);
int messageDlg(const QString &text, MsgType type, Buttons buttons, MsgButton defaultButton);
// A box with a title of its own and the icon of `type`
// (e.g. ".:: Advertência ::." with the warning icon).
int messageBox(const QString &text, const QString &title, MsgType type, Buttons buttons = ButtonsOK);
// The plain box: the raw text, the plain title, one OK button, no icon.
void showMessage(const QString &text);

} // namespace karvo
