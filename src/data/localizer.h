#pragma once
// The localizer of the control texts: a translation file with one section per
// language, each holding "identifier=text" lines, e.g.
//
//   [Portuguese (Brazil)]
//   DateEditToday=Hoje
//   DateEditClear=Limpar
//   [English]
//   DateEditToday=Today
//
// The library's own controls (date boxes, grids) ask it for their built-in
// texts; while it is inactive they keep their defaults.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace karvo {

class Localizer {
public:
    // Reads the file; throws karvo::Exception when it cannot be opened or read.
    void loadFromFile(const QString &path);

    QStringList languages() const { return m_languages; }
    // Index into languages(), -1 for none.
    int languageIndex() const { return m_languageIndex; }
    void setLanguageIndex(int index);

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // The text of `id` in the selected language while active; `fallback`
    // otherwise or when the language has no such text.
    QString text(const QString &id, const QString &fallback) const;

    // The library-wide localizer (the data module's), or null.
    static Localizer *current();
    static void setCurrent(Localizer *localizer);

private:
    QStringList m_languages;
    QVector<QHash<QString, QString>> m_texts;
    int m_languageIndex = -1;
    bool m_active = false;
};

} // namespace karvo
