#pragma once
// The books a company keeps and how far each has been printed, in the host
// database (KARVO_FIS.LIVRO_FISCAL), where every run of every user sees them.
//
// A books run holds the table from before it plans its sheets until it has
// written what it printed (BookLedger::lock ... commit): a second run waits
// for it (the busy timeout, then it fails) instead of handing out the same
// sheets. On a file that is SQLite's write lock (BEGIN IMMEDIATE), on a
// server a table lock that plain readers pass (LOCK TABLE ... IN EXCLUSIVE
// MODE); the report processes only read.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace karvo::hostapp::books {

// How far one book of one company has been printed.
struct BookState {
    qint64 company = 0;
    QString book;            // "apuracao-entradas-icms"
    qint64 number = 0;       // the book's number
    qint64 lastSheet = 0;    // the last sheet printed (the closing term's when closed)
    bool closed = false;     // closed with its terms
    QDate from, to;          // the period of its last run
    QDateTime updated;
};

// Where a book's next run starts.
struct BookStart {
    qint64 number = 1;
    qint64 firstSheet = 2;
};

// The numbering rules. Sheet 1 of a book is its opening term, so its register
// sheets start at 2. No book yet: book 1 from sheet 2. A closed book: the next
// book from sheet 2. An open one goes on at the sheet after its last, unless
// the run closes it with its terms: a book with terms is whole in one file
// (its opening term is the sheet before its first), so a run with terms after
// sheets were printed starts the next book.
BookStart nextStart(const std::optional<BookState> &state, bool withTerms);

// What a finished run leaves: its last sheet (the closing term's with terms).
BookState afterRun(qint64 company, const QString &book, const BookStart &start, int registerPages, bool withTerms,
                   const QDate &from, const QDate &to, const QDateTime &when);

class BookLedger {
public:
    // Opens its own session on the host database (file or server address)
    // and creates the books table when the database has none.
    explicit BookLedger(const QString &database);
    ~BookLedger();
    BookLedger(const BookLedger &) = delete;
    BookLedger &operator=(const BookLedger &) = delete;

    QSqlDatabase database() const;

    // Takes the table for this run (see above); throws karvo::Exception when
    // another run keeps it past the busy timeout.
    void lock();
    std::optional<BookState> state(qint64 company, const QString &book) const;
    QList<BookState> all() const;
    // Inside lock(): writes the state of a book.
    void record(const BookState &state);
    void commit();
    void rollback();

private:
    QString m_connection;
    bool m_locked = false;
};

} // namespace karvo::hostapp::books
