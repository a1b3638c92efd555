/*
 * Parses a sectioned translation file into two parallel lists, the language names and one table of
 * texts per language, and looks texts up in the selected table. Loading works on local lists and
 * replaces the members only at the end, so a failed open or read leaves the previous translations
 * in place. A load also clears the selection, so setLanguageIndex has to follow it before text()
 * can return anything but the fallback.
 */
#include "data/localizer.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace karvo {

namespace {
Localizer *g_current = nullptr;
}

Localizer *Localizer::current() { return g_current; }
void Localizer::setCurrent(Localizer *localizer) { g_current = localizer; }

void Localizer::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(sessionText("Não foi possível abrir o arquivo \"%1\". %2",
                                    "No fue posible abrir el archivo \"%1\". %2", "Cannot open file \"%1\". %2")
                            .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(sessionText("Não foi possível ler o arquivo \"%1\". %2",
                                    "No fue posible leer el archivo \"%1\". %2", "Cannot read file \"%1\". %2")
                            .arg(path, file.errorString()));

    // Old translation files are often Latin-1; take UTF-8 when it decodes cleanly.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString content = utf8(bytes);
    if (utf8.hasError())
        content = QString::fromLatin1(bytes);

    QStringList languages;
    QVector<QHash<QString, QString>> texts;
    const QStringList lines = content.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            languages << line.mid(1, line.size() - 2).trimmed();
            texts.append(QHash<QString, QString>());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips a line with no "=" or no identifier before it, and any text ahead of the first
        // section, where texts.last() would have no table.
        if (eq <= 0 || texts.isEmpty())
            continue;
        // Only the identifier is trimmed here: "A = B" stores " B" under "A". A repeated
        // identifier keeps its last text.
        texts.last().insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    m_languages = languages;
    m_texts = texts;
    m_languageIndex = -1;
}

void Localizer::setLanguageIndex(int index)
{
    // Out of range becomes -1, so text() can index m_texts without a range check of its own.
    m_languageIndex = (index >= 0 && index < m_languages.size()) ? index : -1;
}

QString Localizer::text(const QString &id, const QString &fallback) const
{
    if (!m_active || m_languageIndex < 0)
        return fallback;
    return m_texts.at(m_languageIndex).value(id, fallback);
}

} // namespace karvo
