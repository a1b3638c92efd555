#pragma once
// Language switching of the windows.
//
// Languages are numbered from 1: 1 Portuguese, 2 Spanish, 3 English.
//
// A LanguageDispatcher holds the active language of the library. Each window
// that takes part in language switching owns a Translator, which holds the
// window's texts per language and is linked to a dispatcher. Setting the
// dispatcher's active language re-applies every linked translator at once.
//
// Items of a translator's table:
//   "<objectName>.<property>"  a property of the window or of one of its
//                              descendants, found by object name; e.g.
//                              "B_Visualiza.text", "B_Visualiza.toolTip",
//                              "GroupBox1.title", "Action1.text".
//   ".<property>"              a property of the window itself, e.g.
//                              ".windowTitle" (the window caption); the window's
//                              own object name may be used instead of the empty
//                              name.
//   "MessageDlg.<key>"         the strings of the message boxes, applied to the
//                              MessageService: keys "WarningTitle", "ErrorTitle",
//                              "InformationTitle", "ConfirmationTitle" and the
//                              buttons "Yes", "No", "OK", "Cancel", "Abort",
//                              "Retry", "Ignore", "All", "NoToAll", "YesToAll",
//                              "Help" (see messageItem()).
// Any other item is only kept (read it with text()/translate(), e.g. to fill a
// report label when it prints). An item without a text for the language being
// applied is left as it is; an item whose object does not exist is skipped.

#include "messages.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace karvo {

class Translator;

class LanguageDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int Portuguese = 1;
    static constexpr int Spanish = 2;
    static constexpr int English = 3;

    // Three languages ("Portuguese", "Spanish", "English"), language 1 active.
    explicit LanguageDispatcher(QObject *parent = nullptr);
    ~LanguageDispatcher() override;

    // The library-wide dispatcher (the data module's siLangDispatcher_Main once
    // it exists), or null. A dispatcher that is destroyed stops being current.
    // The current dispatcher's language also chooses Qt's own translations
    // (standard buttons, print dialog, context menus): Portuguese (Brazil),
    // Spanish, or Qt's English.
    static LanguageDispatcher *current();
    static void setCurrent(LanguageDispatcher *dispatcher);

    int activeLanguage() const;
    // Makes `language` active and applies it to every linked translator.
    // A number outside 1..languageCount() is refused: returns false, nothing changes.
    bool setActiveLanguage(int language);

    int languageCount() const;
    QStringList languageNames() const;
    QString languageName(int language) const;   // empty for an unknown number

    // Linking applies the active language to the translator at once.
    void link(Translator *translator);
    void unlink(Translator *translator);
    QList<Translator *> translators() const;

Q_SIGNALS:
    void activeLanguageChanged(int language);

private:
    int m_active = 1;
    QStringList m_names;
    QList<QPointer<Translator>> m_translators;
};

// The language of the session (1 Portuguese, 2 Spanish, 3 English): the
// library-wide dispatcher's active language; 1 without a dispatcher.
int sessionLanguage();

// One of three texts (UTF-8) by language: 2 Spanish, 3 English, any other
// number Portuguese. For the library's own texts that are not captions of a
// window (messages composed in code); windows use their Translator.
QString textIn(int language, const char *portuguese, const char *spanish, const char *english);
// The same in the session's language.
QString sessionText(const char *portuguese, const char *spanish, const char *english);

class Translator : public QObject {
    Q_OBJECT
public:
    // A translator of `window`, owned by it. It links itself to `dispatcher`
    // when one is given; pass LanguageDispatcher::current() for the library's.
    // Linking applies the dispatcher's language, so fill the table first and
    // link afterwards (setDispatcher), or call applyLanguage(language()).
    explicit Translator(QWidget *window, LanguageDispatcher *dispatcher = nullptr);
    ~Translator() override;

    QWidget *window() const;

    // Links to another dispatcher (null unlinks) and applies its language.
    void setDispatcher(LanguageDispatcher *dispatcher);
    LanguageDispatcher *dispatcher() const;

    // Table: text of an item in one language; setItem sets the languages 1, 2, 3
    // ... from the list in order.
    void setText(const QString &item, int language, const QString &text);
    void setItem(const QString &item, const QStringList &texts);
    // Adds the standard titles and captions of the message boxes for the three
    // languages (language 1 keeps the English texts).
    void addMessageStrings();
    // Loads a table in text form: one item per line, the item and its texts for
    // languages 1, 2, 3 ... separated by tabs; blank lines and lines starting
    // with '#' are skipped; "\n" and "\t" in a text stand for a line break and
    // a tab. Returns false (and the line in `error`) for a line without text.
    bool loadTable(const QString &table, QString *error = nullptr);

    bool hasItem(const QString &item) const;
    QStringList items() const;
    // The text of `item` in `language`; empty when it has none.
    QString text(const QString &item, int language) const;
    // The text of `item` in the language applied last.
    QString translate(const QString &item) const;

    // The language applied last (1 until the first application).
    int language() const;
    // Re-captions the window and, when the table has message-box strings, sets
    // them on the MessageService. Emits languageApplied.
    void applyLanguage(int language);

    static QString messageItem(MsgType type);     // e.g. "MessageDlg.WarningTitle"
    static QString messageItem(MsgButton button); // e.g. "MessageDlg.Yes"

Q_SIGNALS:
    // After the window has been re-captioned; windows translate their other
    // texts (e.g. report labels) here.
    void languageApplied(int language);

private:
    friend class LanguageDispatcher;
    QObject *findTarget(const QString &objectName) const;

    QPointer<QWidget> m_window;
    QPointer<LanguageDispatcher> m_dispatcher;
    QMap<QString, QMap<int, QString>> m_table;
    int m_language = 1;
};

} // namespace karvo
