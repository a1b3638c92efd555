#pragma once
// Exit notes that lie in two states.
//
// The exits' by-state queries read a note's state from its rural property and
// from the property of the point-of-sale sale that issued it, as one scalar
// value. When the two name different states the database refuses the whole
// query with ORA-01427, a text that tells the user nothing about the data to
// mend. openNamingTwoStateNotes() opens such a query and, on that refusal,
// looks up the notes of the run (the companies under key 1 of
// KARVO.CLAUSULA_IN, issued or leaving within the period) whose properties
// lie in two states, and fails with a message naming each note (number,
// series, company) and its two states. Any other failure, and a refusal whose
// notes cannot be found, passes on as it came.

#include <QDate>
#include <QList>
#include <QString>

namespace karvo {
class Query;
}

namespace karvo::reports {

struct TwoStateNote {
    QString documento;
    QString serie;
    qint64 empresa = 0;
    QString uf1, uf2;   // the two states ("-" for a property without one)
};

// The notes of the run in two states, ordered by company, series and number.
QList<TwoStateNote> twoStateNotes(const QDate &from, const QDate &to);

// The message that names them (empty list: empty text), in the session's language.
QString twoStateNotesMessage(const QList<TwoStateNote> &notes);

// Opens `query`; see above.
void openNamingTwoStateNotes(karvo::Query *query, const QDate &from, const QDate &to);

} // namespace karvo::reports
