/*
 * Switches the texts of a running program between languages, numbered from 1. A LanguageDispatcher
 * holds the active number and weak references to its Translators, and each Translator holds a
 * table of texts for one window. Setting the language loads Qt's own catalogue if the dispatcher
 * is the current one, lets each translator write its texts into widget properties and message
 * dialog strings, and then emits the signal. The current dispatcher is shared by the process and
 * decides what sessionText returns. Dispatcher and translator each record the link, so link,
 * unlink and setDispatcher have to keep both sides in step.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace karvo {

namespace {

// The weak pointer turns null by itself when the current dispatcher is destroyed, so it cannot
// dangle.
QPointer<LanguageDispatcher> &currentDispatcher()
{
    static QPointer<LanguageDispatcher> current;
    return current;
}

// Qt's own texts (standard buttons, the print dialog, context menus) follow
// the library-wide language. One translator for the process; it is taken out
// of the application again before the library can go (see ~LanguageDispatcher).
std::unique_ptr<QTranslator> &qtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void removeQtTranslations()
{
    std::unique_ptr<QTranslator> &translator = qtTranslator();
    // The translator is taken out of the application before it is deleted. Without an application
    // object there is nothing to take it out of, and it is only freed.
    if (translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

// Qt's catalogue of a language: Brazilian Portuguese, Spanish; English is Qt's
// own language and needs none.
QString qtCatalogue(int language)
{
    switch (language) {
    case LanguageDispatcher::Portuguese: return QStringLiteral("qtbase_pt_BR");
    case LanguageDispatcher::Spanish: return QStringLiteral("qtbase_es");
    default: return QString();
    }
}

void installQtTranslations(int language)
{
    // The old catalogue goes first, even when the new language has none or fails to load;
    // otherwise Qt's texts would stay in the previous language.
    removeQtTranslations();
    const QString catalogue = qtCatalogue(language);
    if (catalogue.isEmpty() || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's translations %s are not installed; Qt's own texts stay in English.",
                 qPrintable(catalogue));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    // Ownership moves to the static holder, while the object installed just before keeps its
    // address.
    qtTranslator() = std::move(translator);
}

const QString kMessagePrefix = QStringLiteral("MessageDlg.");

// These names are part of the item keys in translation tables ("MessageDlg.Yes"), so changing one
// cuts off the tables that use it.
QString buttonKey(MsgButton button)
{
    switch (button) {
    case MsgButton::Yes: return QStringLiteral("Yes");
    case MsgButton::No: return QStringLiteral("No");
    case MsgButton::OK: return QStringLiteral("OK");
    case MsgButton::Cancel: return QStringLiteral("Cancel");
    case MsgButton::Abort: return QStringLiteral("Abort");
    case MsgButton::Retry: return QStringLiteral("Retry");
    case MsgButton::Ignore: return QStringLiteral("Ignore");
    case MsgButton::All: return QStringLiteral("All");
    case MsgButton::NoToAll: return QStringLiteral("NoToAll");
    case MsgButton::YesToAll: return QStringLiteral("YesToAll");
    case MsgButton::Help: return QStringLiteral("Help");
    }
    return QString();
}

// MsgType::Plain is left out because it has no title item; messageItem returns an empty text for
// it.
constexpr MsgType kTitledTypes[] = {MsgType::Warning, MsgType::Error, MsgType::Information,
                                    MsgType::Confirmation};

QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if (n == u'n') { out += u'\n'; ++i; continue; }
            if (n == u't') { out += u'\t'; ++i; continue; }
            if (n == u'\\') { out += u'\\'; ++i; continue; }
        }
        out += c;
    }
    return out;
}

} // namespace

// --- LanguageDispatcher -----------------------------------------------------

LanguageDispatcher::LanguageDispatcher(QObject *parent)
    : QObject(parent),
      m_names{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")}
{
}

LanguageDispatcher::~LanguageDispatcher()
{
    // The weak pointer still refers to this object here, because it is cleared only later, in the
    // QObject destructor.
    if (currentDispatcher().data() == this)
        removeQtTranslations();
    for (const QPointer<Translator> &t : std::as_const(m_translators))
        if (t && t->dispatcher() == this)
            t->m_dispatcher.clear();
}

LanguageDispatcher *LanguageDispatcher::current() { return currentDispatcher().data(); }

// Takes no ownership. Only Qt's own texts change here; the linked translators are not applied
// again.
void LanguageDispatcher::setCurrent(LanguageDispatcher *dispatcher)
{
    currentDispatcher() = dispatcher;
    if (dispatcher)
        installQtTranslations(dispatcher->activeLanguage());
    else
        removeQtTranslations();
}

int LanguageDispatcher::activeLanguage() const { return m_active; }

bool LanguageDispatcher::setActiveLanguage(int language)
{
    if (language < 1 || language > languageCount())
        return false;
    // Stored before the translators run, so that one linked during the loop gets the new language
    // from link. Choosing the language already active is not skipped and applies the texts again.
    m_active = language;
    if (currentDispatcher().data() == this)
        installQtTranslations(language);
    // Work on a copy: a translator's reaction may link or unlink others.
    const QList<QPointer<Translator>> translators = m_translators;
    // A translator deleted by an earlier one's reaction is null in the copy and is passed over.
    for (const QPointer<Translator> &t : translators)
        if (t)
            t->applyLanguage(language);
    Q_EMIT activeLanguageChanged(language);
    return true;
}

int LanguageDispatcher::languageCount() const { return int(m_names.size()); }

QStringList LanguageDispatcher::languageNames() const { return m_names; }

QString LanguageDispatcher::languageName(int language) const
{
    return language >= 1 && language <= languageCount() ? m_names[language - 1] : QString();
}

void LanguageDispatcher::link(Translator *translator)
{
    if (!translator)
        return;
    // A translator belonging elsewhere takes a round trip: setDispatcher leaves the old
    // dispatcher, records this one and calls link again, which then gets past this test.
    if (translator->dispatcher() != this) {
        translator->setDispatcher(this); // comes back here through setDispatcher
        return;
    }
    m_translators.removeAll(nullptr);
    // Linking twice adds no second entry, but the language is applied again.
    if (!m_translators.contains(translator))
        m_translators.append(translator);
    translator->applyLanguage(m_active);
}

void LanguageDispatcher::unlink(Translator *translator)
{
    m_translators.removeAll(translator);
    m_translators.removeAll(nullptr);
    // The back reference is cleared only if it still points here, so a translator that belongs to
    // another dispatcher keeps its link.
    if (translator && translator->dispatcher() == this)
        translator->m_dispatcher.clear();
}

QList<Translator *> LanguageDispatcher::translators() const
{
    QList<Translator *> out;
    for (const QPointer<Translator> &t : m_translators)
        if (t)
            out << t.data();
    return out;
}

// Without a current dispatcher the session is Portuguese, the language that textIn also falls back
// to for unknown numbers.
int sessionLanguage()
{
    const LanguageDispatcher *dispatcher = LanguageDispatcher::current();
    return dispatcher ? dispatcher->activeLanguage() : LanguageDispatcher::Portuguese;
}

QString textIn(int language, const char *portuguese, const char *spanish, const char *english)
{
    switch (language) {
    case LanguageDispatcher::Spanish: return QString::fromUtf8(spanish);
    case LanguageDispatcher::English: return QString::fromUtf8(english);
    default: return QString::fromUtf8(portuguese);
    }
}

QString sessionText(const char *portuguese, const char *spanish, const char *english)
{
    return textIn(sessionLanguage(), portuguese, spanish, english);
}

// --- Translator -------------------------------------------------------------

Translator::Translator(QWidget *window, LanguageDispatcher *dispatcher)
    : QObject(window), m_window(window)
{
    // The table is still empty at this point, so linking only takes over the language number.
    // Texts added later appear at the next applyLanguage.
    if (dispatcher)
        setDispatcher(dispatcher);
}

Translator::~Translator()
{
    if (m_dispatcher)
        m_dispatcher->unlink(this);
}

QWidget *Translator::window() const { return m_window.data(); }

void Translator::setDispatcher(LanguageDispatcher *dispatcher)
{
    if (m_dispatcher == dispatcher)
        return;
    if (m_dispatcher)
        m_dispatcher->unlink(this);
    // Has to be set before link is called: link compares it with itself and would otherwise call
    // back here again and again.
    m_dispatcher = dispatcher;
    if (dispatcher)
        dispatcher->link(this);
}

LanguageDispatcher *Translator::dispatcher() const { return m_dispatcher.data(); }

void Translator::setText(const QString &item, int language, const QString &text)
{
    m_table[item][language] = text;
}

void Translator::setItem(const QString &item, const QStringList &texts)
{
    QMap<int, QString> &entry = m_table[item];
    // The position gives the language: the first text is language 1. Languages beyond the end of
    // the list keep the text they had.
    for (qsizetype i = 0; i < texts.size(); ++i)
        entry[int(i) + 1] = texts[i];
}

// Puts the standard dialog titles and captions into the table, replacing entries already there.
// Texts of its own for these items must therefore be set after this call.
void Translator::addMessageStrings()
{
    for (int language = 1; language <= 3; ++language) {
        const MessageStrings s = MessageStrings::forLanguage(language);
        for (MsgType type : kTitledTypes)
            setText(messageItem(type), language, s.title(type));
        for (MsgButton button : allMsgButtons())
            setText(messageItem(button), language, s.caption(button));
    }
}

// Reads one item per line: the key, then its texts in language order, separated by tabs. Blank
// lines and lines starting with '#' are skipped. The first line without a key or a text ends the
// reading and is handed back in `error`; items read before it stay in the table.
bool Translator::loadTable(const QString &table, QString *error)
{
    const QStringList lines = table.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2 || fields[0].isEmpty()) {
            if (error)
                *error = line;
            return false;
        }
        QStringList texts;
        for (qsizetype i = 1; i < fields.size(); ++i)
            texts << unescape(fields[i]);
        setItem(fields[0], texts);
    }
    return true;
}

bool Translator::hasItem(const QString &item) const { return m_table.contains(item); }

QStringList Translator::items() const { return m_table.keys(); }

// An unknown item and a missing language both give an empty text; hasItem tells whether the item
// exists.
QString Translator::text(const QString &item, int language) const
{
    const auto it = m_table.constFind(item);
    return it == m_table.cend() ? QString() : it->value(language);
}

QString Translator::translate(const QString &item) const { return text(item, m_language); }

int Translator::language() const { return m_language; }

QObject *Translator::findTarget(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    // Items such as ".windowTitle" leave the object name empty and address the window itself.
    if (objectName.isEmpty() || objectName == m_window->objectName())
        return m_window.data();
    return m_window->findChild<QObject *>(objectName);
}

void Translator::applyLanguage(int language)
{
    m_language = language;
    // Starts from the strings now in use, so titles and captions that the table lacks keep their
    // present text.
    MessageStrings strings = MessageService::strings();
    bool hasMessageStrings = false;

    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        const auto textIt = it->constFind(language);
        // An item without a text in this language leaves its target as it was. A text that is
        // present but empty does get applied.
        if (textIt == it->cend())
            continue;
        const QString &item = it.key();
        if (item.startsWith(kMessagePrefix)) {
            for (MsgType type : kTitledTypes)
                if (item == messageItem(type)) {
                    strings.setTitle(type, *textIt);
                    hasMessageStrings = true;
                }
            for (MsgButton button : allMsgButtons())
                if (item == messageItem(button)) {
                    strings.setCaption(button, *textIt);
                    hasMessageStrings = true;
                }
            continue;
        }
        // The last dot separates the property, so object names may contain dots: "page.ok.text"
        // sets "text" on "page.ok".
        const qsizetype dot = item.lastIndexOf(u'.');
        if (dot < 0)
            continue; // a text kept for the window's own use
        QObject *target = findTarget(item.left(dot));
        if (!target)
            continue;
        const QByteArray property = item.mid(dot + 1).toLatin1();
        // setProperty returns false when the class declares no such property, which usually points
        // to a misspelt key in the table.
        if (!target->setProperty(property.constData(), *textIt))
            qWarning("karvo::Translator: %s has no property %s", qPrintable(item.left(dot)),
                     property.constData());
    }

    // Message strings go through MessageService and not through this window, so they are written
    // back only if the table supplied at least one.
    if (hasMessageStrings)
        MessageService::setStrings(strings);
    Q_EMIT languageApplied(language);
}

QString Translator::messageItem(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return kMessagePrefix + QStringLiteral("WarningTitle");
    case MsgType::Error: return kMessagePrefix + QStringLiteral("ErrorTitle");
    case MsgType::Information: return kMessagePrefix + QStringLiteral("InformationTitle");
    case MsgType::Confirmation: return kMessagePrefix + QStringLiteral("ConfirmationTitle");
    case MsgType::Plain: break;
    }
    return QString();
}

QString Translator::messageItem(MsgButton button) { return kMessagePrefix + buttonKey(button); }

} // namespace karvo
