/*
 * Keeps how far each book has been printed in one table, over a database session of its own, and
 * holds the sheet-numbering arithmetic. A run calls lock(), reads state(), turns that into a start
 * with nextStart(), and after printing passes the result of afterRun() to record() and ends with
 * commit(). m_locked tells whether a transaction is open, and the destructor rolls back one that
 * was not committed. Transaction statements go straight to the driver through runRaw(), while the
 * table's own reads and writes go through sql::OracleEngine.
 */
#include "bookledger.h"

#include "hostdb/hostdb.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/engine/oracleengine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace karvo::hostapp::books {

namespace {

// QPSQL is Qt's PostgreSQL driver; with another driver lock() takes the SQLite path.
bool onServer(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

// Turns a driver error into EDatabaseError, the type lock() catches to report that the books are
// in use.
void runRaw(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw EDatabaseError(sql::OracleEngine::oracleErrorText(q.lastError().databaseText()));
}

// A NULL column gives a null QDate. The time part is dropped because record() stores dates as
// midnight timestamps.
QDate dateOf(const QVariant &v) { return v.isNull() ? QDate() : v.toDateTime().date(); }

} // namespace

// With book 3 open at sheet 11, a run without terms gets book 3 from sheet 12, and one with terms
// gets book 4 from sheet 2.
BookStart nextStart(const std::optional<BookState> &state, bool withTerms)
{
    if (!state)
        return {};
    if (state->closed || withTerms)
        return {state->number + 1, 2};
    return {state->number, state->lastSheet + 1};
}

BookState afterRun(qint64 company, const QString &book, const BookStart &start, int registerPages, bool withTerms,
                   const QDate &from, const QDate &to, const QDateTime &when)
{
    BookState s;
    s.company = company;
    s.book = book;
    s.number = start.number;
    // Starting at sheet 2 with 10 register pages ends at 2 + 10 - 1 = 11, or at 12 when a closing
    // term follows. Zero pages from sheet 12 give 11, so the next run starts at 12 again.
    s.lastSheet = start.firstSheet + registerPages - 1 + (withTerms ? 1 : 0);
    s.closed = withTerms;
    s.from = from;
    s.to = to;
    s.updated = when;
    return s;
}

// The random part of the connection name keeps two ledgers in one process from sharing a Qt
// connection.
BookLedger::BookLedger(const QString &database)
    : m_connection(QStringLiteral("karvo-books-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    try {
        hostdb::openSession(database, m_connection);
        // The parameter hides the method of the same name, hence this->.
        hostdb::ensureBooksTable(this->database());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is unregistered
        // here.
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

BookLedger::~BookLedger()
{
    // A ledger dropped without commit() gives up its transaction. A destructor must not throw, so
    // a failing rollback is swallowed.
    if (m_locked) {
        try {
            rollback();
        } catch (...) {
        }
    }
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
        // removeDatabase() is called. The false argument keeps Qt from reopening the session.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase BookLedger::database() const { return QSqlDatabase::database(m_connection, false); }

void BookLedger::lock()
{
    const QSqlDatabase db = database();
    try {
        if (onServer(db)) {
            runRaw(db, QStringLiteral("BEGIN"));
            // Set as soon as the transaction is open, so that a LOCK TABLE that times out is
            // rolled back in the handler. Both SET LOCAL and LOCK TABLE need the transaction: the
            // timeout lasts until its end, and so does the lock.
            m_locked = true;
            runRaw(db, QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(sql::OracleEngine::busyTimeoutMs()));
            runRaw(db, QStringLiteral("LOCK TABLE \"KARVO_FIS.LIVRO_FISCAL\" IN EXCLUSIVE MODE"));
        } else {
            // Opens the transaction and takes the write lock in one statement; if it fails there
            // is no transaction and m_locked stays false.
            runRaw(db, QStringLiteral("BEGIN IMMEDIATE"));
            m_locked = true;
        }
    } catch (const EDatabaseError &e) {
        if (m_locked)
            rollback();
        throw Exception(sessionText("os livros estão em uso por outra execução de \"books\" (%1); tente de novo quando ela terminar",
                                    "los libros están en uso por otra ejecución de \"books\" (%1); intente de nuevo cuando termine",
                                    "the books are in use by another \"books\" run (%1); try again when it has finished")
                            .arg(e.message()));
    }
}

std::optional<BookState> BookLedger::state(qint64 company, const QString &book) const
{
    QSqlQuery q = sql::OracleEngine::execute(
        database(),
        QStringLiteral("SELECT numero_livro, ultima_folha, encerrado, data_inicial, data_final, atualizado_em "
                       "FROM karvo_fis.livro_fiscal WHERE codigo_empresa = :c AND livro = :l"),
        {{QStringLiteral("C"), company}, {QStringLiteral("L"), book}});
    if (!q.next())
        return std::nullopt;
    BookState s;
    s.company = company;
    s.book = book;
    s.number = q.value(0).toLongLong();
    s.lastSheet = q.value(1).toLongLong();
    s.closed = q.value(2).toInt() != 0;
    s.from = dateOf(q.value(3));
    s.to = dateOf(q.value(4));
    s.updated = q.value(5).toDateTime();
    return s;
}

QList<BookState> BookLedger::all() const
{
    QSqlQuery q = sql::OracleEngine::execute(
        database(), QStringLiteral("SELECT codigo_empresa, livro, numero_livro, ultima_folha, encerrado, data_inicial, "
                                   "data_final, atualizado_em FROM karvo_fis.livro_fiscal ORDER BY codigo_empresa, livro"));
    QList<BookState> states;
    while (q.next()) {
        BookState s;
        s.company = q.value(0).toLongLong();
        s.book = q.value(1).toString();
        s.number = q.value(2).toLongLong();
        s.lastSheet = q.value(3).toLongLong();
        s.closed = q.value(4).toInt() != 0;
        s.from = dateOf(q.value(5));
        s.to = dateOf(q.value(6));
        s.updated = q.value(7).toDateTime();
        states << s;
    }
    return states;
}

void BookLedger::record(const BookState &s)
{
    const sql::Params binds = {
        {QStringLiteral("C"), s.company},
        {QStringLiteral("L"), s.book},
        {QStringLiteral("N"), s.number},
        {QStringLiteral("F"), s.lastSheet},
        {QStringLiteral("E"), s.closed ? 1 : 0},
        {QStringLiteral("DI"), QDateTime(s.from, QTime(0, 0))},
        {QStringLiteral("DF"), QDateTime(s.to, QTime(0, 0))},
        {QStringLiteral("U"), s.updated},
    };
    // Looks for the row first to choose between UPDATE and INSERT. The lock held since lock()
    // keeps another run from adding the same book in between.
    if (state(s.company, s.book)) {
        sql::OracleEngine::execute(
            database(),
            QStringLiteral("UPDATE karvo_fis.livro_fiscal SET numero_livro = :n, ultima_folha = :f, encerrado = :e, "
                           "data_inicial = :di, data_final = :df, atualizado_em = :u "
                           "WHERE codigo_empresa = :c AND livro = :l"),
            binds);
        return;
    }
    sql::OracleEngine::execute(database(),
                               QStringLiteral("INSERT INTO karvo_fis.livro_fiscal (codigo_empresa, livro, numero_livro, "
                                              "ultima_folha, encerrado, data_inicial, data_final, atualizado_em) "
                                              "VALUES (:c, :l, :n, :f, :e, :di, :df, :u)"),
                               binds);
}

// The flag falls only after COMMIT succeeded; if it throws, the destructor still rolls back.
void BookLedger::commit()
{
    runRaw(database(), QStringLiteral("COMMIT"));
    m_locked = false;
}

void BookLedger::rollback()
{
    // Cleared before the statement, so that a ROLLBACK that throws is not tried again by the
    // destructor.
    m_locked = false;
    runRaw(database(), QStringLiteral("ROLLBACK"));
}

} // namespace karvo::hostapp::books
