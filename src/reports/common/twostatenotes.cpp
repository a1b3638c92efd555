/*
 * Replaces one particular database error with a message the user can act on.
 * openNamingTwoStateNotes opens the caller's query and, only when that fails with code 1427, has
 * twoStateNotes run a second query over the same dates. twoStateNotesMessage turns the rows found
 * into text, and an empty text tells the caller to let the first error through.
 */
#include "reports/common/twostatenotes.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/query.h"
#include "reports/common/designresource.h"

#include <QStringList>

namespace karvo::reports {

namespace {

// More than this many notes are summed up as "and N more".
constexpr int kNotesNamed = 5;

// Keeps the message readable when a number or series is blank: "  " gives "-" and " 12 " gives
// "12".
QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text.trimmed();
}

} // namespace

QList<TwoStateNote> twoStateNotes(const QDate &from, const QDate &to)
{
    // The query lives only for this call, so its rows are copied into the list before it goes.
    Query q(karvo::kDataBase);
    q.setSql(designSqlIn(QStringLiteral("common"), QStringLiteral("twostatenotes")));
    q.paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(from);
    q.paramByName(QStringLiteral("DATA_FINAL")).setAsDate(to);
    q.open();
    QList<TwoStateNote> notes;
    // Fields are read by name: the column order of the design SQL is free, but its column names
    // must match these.
    for (q.first(); !q.eof(); q.next())
        notes.append({q.fieldByName(QStringLiteral("DOCUMENTO")).asString(),
                      q.fieldByName(QStringLiteral("SERIE")).asString(),
                      q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                      q.fieldByName(QStringLiteral("UF_1")).asString(),
                      q.fieldByName(QStringLiteral("UF_2")).asString()});
    return notes;
}

QString twoStateNotesMessage(const QList<TwoStateNote> &notes)
{
    if (notes.isEmpty())
        return QString();
    QStringList named;
    for (qsizetype i = 0; i < notes.size() && i < kNotesNamed; ++i) {
        const TwoStateNote &n = notes[i];
        // All five values are strings passed to a single arg call, so a "%1" inside a document
        // number is not taken for a placeholder.
        named << sessionText("nota %1, série %2, empresa %3 (%4 e %5)", "nota %1, serie %2, empresa %3 (%4 y %5)",
                             "note %1, series %2, company %3 (%4 and %5)")
                     .arg(orDash(n.documento), orDash(n.serie), QString::number(n.empresa), n.uf1, n.uf2);
    }
    QString list = named.join(QStringLiteral("; "));
    // Seven notes give five named and "and 2 more"; exactly five give no suffix.
    if (notes.size() > kNotesNamed)
        list += sessionText(" e mais %1", " y %1 más", " and %1 more").arg(notes.size() - kNotesNamed);
    return sessionText("Nota de saída com propriedades rurais em dois estados: %1. A propriedade da nota e a da "
                       "venda no PDV que a emitiu devem estar no mesmo estado; corrija a nota e emita o relatório "
                       "de novo.",
                       "Nota de salida con propiedades rurales en dos estados: %1. La propiedad de la nota y la de "
                       "la venta en el PDV que la emitió deben estar en el mismo estado; corrija la nota y emita el "
                       "informe de nuevo.",
                       "Exit note with rural properties in two states: %1. The note's property and that of the "
                       "point-of-sale sale that issued it must lie in the same state; correct the note and run the "
                       "report again.")
        .arg(list);
}

void openNamingTwoStateNotes(Query *query, const QDate &from, const QDate &to)
{
    try {
        query->open();
    } catch (const Exception &failure) {
        // A bare throw passes on the exception being handled, with its own type and content.
        if (EDatabaseError::oracleCodeIn(failure.message()) != 1427)
            throw;
        const QString message = twoStateNotesMessage(twoStateNotes(from, to));
        if (message.isEmpty())
            throw;
        // The components of the first failure are carried over, so only its kind and text change.
        Exception named(ErrorKind::General, message, failure.components());
        throw named;
    }
}

} // namespace karvo::reports
