#pragma once
// The design texts (.sql) and layouts (.xml) of a report window, compiled in as
// Qt resources under ":/reports/<folder>/" (the window's own folder).

#include <QString>
#include <QStringList>

namespace karvo::reports {

// The design text of a query as lines, e.g. designSqlIn("apuracao_saida",
// "q_geral") reads ":/reports/apuracao_saida/q_geral.sql". Line ends are
// normalised and trailing empty lines dropped. Throws karvo::Exception for a
// resource that does not exist.
QStringList designSqlIn(const QString &folder, const QString &name);

// Resource path of a layout, e.g. layoutPathIn("apuracao_saida", "rb_geral") ->
// ":/reports/apuracao_saida/rb_geral.xml". Throws karvo::Exception for a
// resource that does not exist.
QString layoutPathIn(const QString &folder, const QString &name);

} // namespace karvo::reports
