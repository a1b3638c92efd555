// The engine's sessions on SQLite: per connection, the state the engine
// keeps (catalogue, cached translations, the memo store of the running
// statements) and what the shared runner asks of the database.

#include "platform/db/engine/runtime/sqlite/sqlitesession.h"

#include "platform/app/exception.h"
#include "platform/db/engine/errortexts.h"
#include "platform/db/engine/rewrites/memo.h"
#include "platform/db/engine/runtime/sessiontables.h"
#include "platform/db/engine/runtime/sqlite/sqlfunctions.h"
#include "platform/db/engine/runtime/sqlite/sqlitecallback.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <unordered_map>
#include <sqlite3.h>

namespace karvo::sql::sqlite {

using namespace detail;

namespace {

[[noreturn]] void failWith(const QSqlError &error) { fail(errorText(error)); }

void execRaw(sqlite3 *h, const char *sql);

QVariant bindValue(const QVariant &v);

// What memoised subqueries and function calls of the statements being run
// have evaluated (see rewrites/memo.h): per run of a statement, per place in
// its text, the value by the keys' values. A statement's rows may still be
// fetched while others run, so the last few runs are kept; a run whose
// memory was dropped evaluates again, which costs time, never a result.
// Keys are compared by type and bytes: 1 and 1.0 and '1' are three keys (a
// miss at worst, never a wrong hit). One whole-number key (a note's number,
// the usual case) is kept apart without building a text of it; and the
// value found by k_memo_has is remembered for the k_memo_get that follows it
// with the same keys.
class MemoStore {
public:
    // The value for the `count` keys, or null when not evaluated yet.
    sqlite3_value *find(sqlite3_int64 run, int site, int count, sqlite3_value **keys)
    {
        if (isWhole(count, keys)) {
            const WholeKey k{site, sqlite3_value_int64(keys[0])};
            if (m_last.value && m_last.run == run && m_last.key == k)
                return m_last.value;
            Run *r = runOf(run);
            if (!r)
                return nullptr;
            auto v = r->wholes.find(k);
            if (v == r->wholes.end())
                return nullptr;
            m_last = {run, k, v->second.get()};
            return m_last.value;
        }
        Run *r = runOf(run);
        if (!r)
            return nullptr;
        keyOf(site, count, keys, m_key);
        auto v = r->values.find(m_key);
        return v == r->values.end() ? nullptr : v->second.get();
    }

    void store(sqlite3_int64 run, int site, int count, sqlite3_value **keys, sqlite3_value *value)
    {
        m_last = {};
        auto r = m_runs.find(run);
        if (r == m_runs.end()) {
            while (m_runs.size() >= kRuns)
                m_runs.erase(m_runs.begin()); // the oldest run
            r = m_runs.emplace(run, Run()).first;
        }
        Run &at = r->second;
        if (at.values.size() + at.wholes.size() >= kValuesPerRun)
            return;
        Value copy(sqlite3_value_dup(value));
        if (!copy)
            return; // out of memory: evaluated again next time
        if (isWhole(count, keys)) {
            at.wholes.insert_or_assign(WholeKey{site, sqlite3_value_int64(keys[0])}, std::move(copy));
            return;
        }
        std::string key;
        keyOf(site, count, keys, key);
        at.values.insert_or_assign(std::move(key), std::move(copy));
    }

private:
    static constexpr std::size_t kRuns = 8;
    static constexpr std::size_t kValuesPerRun = 4u << 20;
    struct FreeValue {
        void operator()(sqlite3_value *v) const { sqlite3_value_free(v); }
    };
    using Value = std::unique_ptr<sqlite3_value, FreeValue>;
    struct WholeKey {
        int site = 0;
        sqlite3_int64 value = 0;
        bool operator==(const WholeKey &o) const { return site == o.site && value == o.value; }
    };
    struct WholeKeyHash {
        std::size_t operator()(const WholeKey &k) const
        {
            // Note numbers are dense: mix the bits so that buckets spread.
            std::uint64_t h = std::uint64_t(k.value) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(unsigned(k.site));
            return std::size_t(h ^ (h >> 29));
        }
    };
    struct Run {
        std::unordered_map<WholeKey, Value, WholeKeyHash> wholes;
        std::unordered_map<std::string, Value> values;
    };
    struct LastHit {
        sqlite3_int64 run = 0;
        WholeKey key;
        sqlite3_value *value = nullptr;
    };

    static bool isWhole(int count, sqlite3_value **keys)
    {
        return count == 1 && sqlite3_value_type(keys[0]) == SQLITE_INTEGER;
    }
    Run *runOf(sqlite3_int64 run)
    {
        auto r = m_runs.find(run);
        return r == m_runs.end() ? nullptr : &r->second;
    }
    static void keyOf(int site, int count, sqlite3_value **keys, std::string &key);

    std::map<sqlite3_int64, Run> m_runs;
    LastHit m_last;      // dropped by every store, which may drop runs
    std::string m_key;   // the text key of the last lookup, its memory reused
};

void MemoStore::keyOf(int site, int count, sqlite3_value **keys, std::string &key)
{
    key.assign(reinterpret_cast<const char *>(&site), sizeof site);
    for (int i = 0; i < count; ++i) {
        const int type = sqlite3_value_type(keys[i]);
        key += char(type);
        switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_value_int64(keys[i]);
            key.append(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_value_double(keys[i]);
            key.append(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(keys[i]))
                                                : sqlite3_value_blob(keys[i]);
            const int n = sqlite3_value_bytes(keys[i]);
            key.append(reinterpret_cast<const char *>(&n), sizeof n);
            if (p)
                key.append(static_cast<const char *>(p), std::size_t(n));
            break;
        }
        default:
            break;
        }
    }
}

struct ConnectionState : EngineSession {
    ConnectionState() : EngineSession(Target::SQLite) {}
    sqlite3 *handle = nullptr;
    int schemaVersion = -1;
    MemoStore memo;
    sqlite3_int64 runs = 0; // runs of statements with memoised parts

    QSqlQuery runSql(const QSqlDatabase &db, const Translation &t, const Params &params) override
    {
        QSqlQuery q(db);
        if (!q.prepare(t.sql))
            failWith(q.lastError());
        const bool memoised = t.params.contains(kMemoRun);
        const sqlite3_int64 run = memoised ? ++runs : 0;
        for (const QString &name : t.params)
            q.addBindValue(memoised && name == kMemoRun ? QVariant(qint64(run)) : bindValue(params.value(name)));
        if (!q.exec())
            failWith(q.lastError());
        return q;
    }
    QStringList planLines(const QSqlDatabase &db, const Translation &t, const Params &params) override
    {
        Translation explain = t;
        explain.sql = QLatin1String("EXPLAIN QUERY PLAN ") + t.sql;
        QSqlQuery q = runSql(db, explain, params);
        // Rows (id, parent, -, detail): a tree by parent id, indented as the
        // sqlite3 shell draws it.
        QStringList lines;
        QHash<int, int> depthOf;
        while (q.next()) {
            const int id = q.value(0).toInt();
            const int parent = q.value(1).toInt();
            const int depth = depthOf.value(parent, -1) + 1;
            depthOf.insert(id, depth);
            lines << QString(depth * 2, u' ') + QLatin1String("- ") + q.value(3).toString();
        }
        checkFetch(q);
        return lines;
    }
    void checkFetch(const QSqlQuery &query) override
    {
        const QSqlError e = query.lastError();
        if (e.isValid() && e.type() != QSqlError::NoError)
            failWith(e);
    }
    void beginBlock() override { execRaw(handle, "SAVEPOINT k_block"); }
    void endBlock() override { execRaw(handle, "RELEASE k_block"); }
    void undoBlock() noexcept override
    {
        sqlite3_exec(handle, "ROLLBACK TO k_block", nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "RELEASE k_block", nullptr, nullptr, nullptr);
    }
    void commit() override
    {
        if (!sqlite3_get_autocommit(handle))
            execRaw(handle, "COMMIT");
    }
    void rollback() override
    {
        if (!sqlite3_get_autocommit(handle))
            execRaw(handle, "ROLLBACK");
    }
    bool storedRolePassword(const QString &role, QString &digest) override;
    void replaceRolePassword(const QString &role, const QString &digest) noexcept override;
};

using StateMap = QHash<sqlite3 *, ConnectionState *>;

// One state per open SQLite connection. The state is owned by the connection:
// SQLite destroys it (destroyState) when the connection closes. The map itself
// is never destroyed: a connection still open when the process exits closes
// during static destruction, after a static map would already be gone. It
// lives in static storage and gives its heap back whenever it empties, so a
// library holding this engine leaves nothing behind when it is unloaded.
StateMap &states()
{
    alignas(StateMap) static unsigned char storage[sizeof(StateMap)];
    static StateMap *map = new (storage) StateMap;
    return *map;
}

void destroyState(void *p)
{
    auto *s = static_cast<ConnectionState *>(p);
    auto it = states().find(s->handle);
    if (it != states().end() && it.value() == s)
        states().erase(it);
    if (states().isEmpty())
        states() = StateMap();
    delete s;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen())
        fail(QStringLiteral("ORA-03114: not connected to ORACLE"));
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        fail(QStringLiteral("ORA-12154: the embedded engine needs a QSQLITE connection"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
    if (!h)
        fail(QStringLiteral("ORA-03114: not connected to ORACLE"));
    return h;
}

// Runs one statement of the engine's own: never a script, so no text can
// carry a second statement along.
void execRaw(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &stmt, &tail);
    if (rc == SQLITE_OK && tail && *tail) {
        sqlite3_finalize(stmt);
        fail(QStringLiteral("ORA-00933: SQL command not properly ended (one statement expected)"));
    }
    if (rc == SQLITE_OK && stmt) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        fail(oracleErrorText(QString::fromUtf8(sqlite3_errmsg(h))));
}

// Runs a catalogue query; false when the catalogue table does not exist.
// A lock that another connection kept past the busy timeout.
[[noreturn]] void failLocked()
{
    fail(oracleErrorText(QStringLiteral("database is locked")));
}

bool isLock(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// A damaged file (cut short, pages overwritten) is a host database all the
// same, and says so; a file that is no database at all is left to the host
// database's own check.
[[noreturn]] void failCorrupt()
{
    fail(oracleErrorText(QStringLiteral("database disk image is malformed")));
}

bool isCorrupt(int rc) { return (rc & 0xff) == SQLITE_CORRUPT; }

// False when the statement cannot be prepared (a table that is not there);
// a database locked by another process fails with ORA-00054, a damaged one
// with ORA-01578.
bool readRows(sqlite3 *h, const char *sql, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(stmt);
        if (isLock(prepared) || isLock(sqlite3_extended_errcode(h)))
            failLocked();
        if (isCorrupt(prepared))
            failCorrupt();
        return false;
    }
    int rc = SQLITE_ROW;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
    } catch (...) {
        sqlite3_finalize(stmt); // a row refused: the connection must still close
        throw;
    }
    sqlite3_finalize(stmt);
    if (isLock(rc))
        failLocked();
    if (isCorrupt(rc))
        failCorrupt();
    return true;
}

QString columnText(sqlite3_stmt *stmt, int i)
{
    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt, i)) : QString();
}

int schemaVersion(sqlite3 *h)
{
    int version = -1;
    readRows(h, "PRAGMA schema_version", [&](sqlite3_stmt *s) { version = sqlite3_column_int(s, 0); });
    return version;
}

// The session tables, written from their checked definitions (sessiontables.h):
// every row is read before the first table is made, so a database with one
// row that is no table definition is refused as a whole.
void createSessionTables(sqlite3 *h)
{
    QList<SessionTable> tables;
    readRows(h, "SELECT NAME, COLUMNS FROM \"SYS.SESSION_TABLES\"", [&](sqlite3_stmt *s) {
        tables.append(readSessionTable(columnText(s, 0), columnText(s, 1)));
    });
    for (const SessionTable &t : tables) {
        const QByteArray sql = createSessionTable(t, [](const SessionColumn &c) { return c.type; }).toUtf8();
        execRaw(h, sql.constData());
    }
}

void loadCatalogue(ConnectionState &s)
{
    sqlite3 *h = s.handle;
    createSessionTables(h);
    Catalogue cat;
    readRows(h,
             "SELECT name FROM sqlite_master WHERE type IN ('table','view') "
             "UNION ALL SELECT name FROM sqlite_temp_master WHERE type IN ('table','view')",
             [&](sqlite3_stmt *st) { addCatalogueTable(cat, columnText(st, 0)); });
    readRows(h, "SELECT NAME, KIND, PARAMS, BODY FROM \"SYS.ROUTINES\"", [&](sqlite3_stmt *st) {
        addCatalogueRoutine(cat, columnText(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3));
    });
    // Declared column types, for the dialect's implicit conversions. SQLite
    // resolves the name as a statement would: the connection's TEMP session
    // tables first. A view reports its base column's type for a plain column.
    cat.readColumns = [h](const QString &table) {
        ColumnList columns;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT name, type FROM pragma_table_info(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                columns.append({columnText(stmt, 0).toUpper(), columnText(stmt, 1).trimmed().toUpper()});
        }
        sqlite3_finalize(stmt);
        return columns;
    };
    // The row id column: the only primary key column, declared exactly
    // INTEGER, of a table with no index made for its key (a WITHOUT ROWID
    // table and INTEGER PRIMARY KEY DESC have one; their key is a plain
    // column that may hold any value).
    cat.readRowIdColumn = [h](const QString &table) {
        const QByteArray name = table.toUtf8();
        QStringList keys;
        bool integer = false;
        bool keyIndex = false;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT name, type FROM pragma_table_info(?1) WHERE pk > 0", -1, &stmt, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                keys << columnText(stmt, 0).toUpper();
                integer = columnText(stmt, 1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
        sqlite3_finalize(stmt);
        stmt = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk'", -1, &stmt, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            keyIndex = sqlite3_step(stmt) != SQLITE_DONE;
        } else {
            keyIndex = true; // not told: no row id assumed
        }
        sqlite3_finalize(stmt);
        return keys.size() == 1 && integer && !keyIndex ? keys.first() : QString();
    };
    s.catalogue = std::move(cat);
    s.cache.clear();
    s.schemaVersion = schemaVersion(h);
}

// k_memo_has(run, site, key...): whether the run evaluated this place for
// these keys already; k_memo_get(run, site, key...): that value;
// k_memo_put(run, site, value, key...): keeps and returns the value.
// The translator always writes the run and the site (and the value); a call
// written otherwise (a view of a strange file) is refused.
bool memoArguments(sqlite3_context *ctx, int argc, int least)
{
    if (argc >= least)
        return true;
    sqlite3_result_error(ctx, "ORA-00909: invalid number of arguments", -1);
    return false;
}

void memoHas(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!memoArguments(ctx, argc, 2))
        return;
    auto *s = static_cast<ConnectionState *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx,
                       s->memo.find(sqlite3_value_int64(argv[0]), sqlite3_value_int(argv[1]), argc - 2, argv + 2) ? 1 : 0);
}

void memoGet(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!memoArguments(ctx, argc, 2))
        return;
    auto *s = static_cast<ConnectionState *>(sqlite3_user_data(ctx));
    if (sqlite3_value *v = s->memo.find(sqlite3_value_int64(argv[0]), sqlite3_value_int(argv[1]), argc - 2, argv + 2))
        sqlite3_result_value(ctx, v);
    else
        sqlite3_result_error(ctx, "ORA-00600: internal error code, arguments: [memoised value missing]", -1);
}

void memoPut(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!memoArguments(ctx, argc, 3))
        return;
    auto *s = static_cast<ConnectionState *>(sqlite3_user_data(ctx));
    // The value stands third, the keys after it.
    s->memo.store(sqlite3_value_int64(argv[0]), sqlite3_value_int(argv[1]), argc - 3, argv + 3, argv[2]);
    sqlite3_result_value(ctx, argv[2]);
}

void registerMemoFunctions(sqlite3 *h, ConnectionState *s)
{
    // Not deterministic: SQLite must call them every time they stand.
    const struct {
        const char *name;
        int argc;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    } functions[] = {{"k_memo_has", -1, guarded<memoHas>},
                     {"k_memo_get", -1, guarded<memoGet>},
                     {"k_memo_put", -1, guarded<memoPut>}};
    for (const auto &f : functions)
        sqlite3_create_function_v2(h, f.name, f.argc, SQLITE_UTF8, s, f.fn, nullptr, nullptr, nullptr);
}

ConnectionState &installOn(sqlite3 *h)
{
    auto *s = new ConnectionState;
    s->handle = h;
    // Registering again destroys the previous state of this handle, if any.
    registerFunctions(h, s, destroyState);
    registerMemoFunctions(h, s);
    states().insert(h, s);
    // Every connection waits as long for another process's lock, then fails
    // with ORA-00054.
    sqlite3_busy_timeout(h, OracleEngine::busyTimeoutMs());
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr); // "x" is a name, never a string
    // The file may come from anybody: what the engine does not use is off
    // before anything of it is read. The FTS3 tokenizer function hands out
    // and takes raw pointers; no extension is ever loaded; defensive mode
    // refuses the statements that corrupt a database on purpose (writable
    // schema, journal off, page writes).
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    execRaw(h, "PRAGMA case_sensitive_like = ON");               // LIKE is case-sensitive in the dialect
    loadCatalogue(*s);
    // A report reads a company's period of the note lines and probes the
    // tax and category tables per line: with SQLite's default 2 MB of pages
    // most probes went back to the operating system for a page it had just
    // dropped. 64 MB, taken only as pages are read, keeps them (a third off a
    // register's month in bench_queries). Not mmap: an I/O error on a mapped
    // file ends the process instead of failing the statement. A file that is
    // no database fails here too: left to the host database's own check,
    // which says so in the session's words (a damaged one failed above).
    sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    return *s;
}

ConnectionState &stateOf(const QSqlDatabase &db)
{
    sqlite3 *h = handleOf(db);
    ConnectionState *s = states().value(h);
    if (!s)
        return installOn(h);
    if (schemaVersion(h) != s->schemaVersion)
        loadCatalogue(*s);
    return *s;
}

QVariant bindValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
        return v.toString().isEmpty() ? QVariant() : v;
    case QMetaType::Double: {
        const double d = v.toDouble();
        return d == 0.0 ? QVariant(0.0) : v;
    }
    default:
        return v;
    }
}

bool ConnectionState::storedRolePassword(const QString &role, QString &digest)
{
    bool found = false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT PASSWORD_SHA256 FROM \"SYS.ROLES\" WHERE UPPER(NAME) = ?1", -1,
                           &stmt, nullptr)
        == SQLITE_OK) {
        const QByteArray name = role.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            found = true;
            digest = columnText(stmt, 0);
        }
    }
    sqlite3_finalize(stmt);
    return found;
}

void ConnectionState::replaceRolePassword(const QString &role, const QString &digestText) noexcept
{
    sqlite3_stmt *update = nullptr;
    if (sqlite3_prepare_v2(handle, "UPDATE \"SYS.ROLES\" SET PASSWORD_SHA256 = ?1 WHERE UPPER(NAME) = ?2", -1,
                           &update, nullptr)
        == SQLITE_OK) {
        const QByteArray digest = digestText.toUtf8();
        const QByteArray name = role.toUtf8();
        sqlite3_bind_text(update, 1, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(update);
    }
    sqlite3_finalize(update);
}

} // namespace

EngineSession &sessionOf(const QSqlDatabase &db)
{
    return stateOf(db);
}

void install(const QSqlDatabase &db)
{
    installOn(handleOf(db));
}

void reloadCatalogue(const QSqlDatabase &db)
{
    sqlite3 *h = handleOf(db);
    if (ConnectionState *s = states().value(h))
        loadCatalogue(*s);
    else
        installOn(h);
}

void releaseConnections()
{
    const QList<sqlite3 *> handles = states().keys();
    for (sqlite3 *h : handles) {
        // Every function this engine gave the connection goes; the one that
        // carries the state goes last, and SQLite then destroys the state.
        struct Function {
            QByteArray name;
            int argc;
        };
        QList<Function> functions;
        readRows(h, "SELECT name, narg FROM pragma_function_list WHERE builtin = 0 AND name LIKE 'k\\_%' ESCAPE '\\'",
                 [&](sqlite3_stmt *stmt) {
                     functions.append({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                                       sqlite3_column_int(stmt, 1)});
                 });
        std::stable_partition(functions.begin(), functions.end(),
                              [](const Function &f) { return f.name != "k_engine_state"; });
        for (const Function &f : functions)
            sqlite3_create_function_v2(h, f.name.constData(), f.argc, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    }
}

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return oracleErrorText(text);
}

QString oracleErrorText(const QString &message)
{
    const QString msg = message.trimmed();
    if (msg.startsWith(QLatin1String("ORA-")))
        return msg;
    auto after = [&](const char *prefix) {
        const int at = int(msg.indexOf(QLatin1String(prefix)));
        return at < 0 ? QString() : msg.mid(at + int(qstrlen(prefix))).trimmed();
    };
    auto quotedName = [](QString name) {
        QStringList parts = name.split(u'.');
        for (QString &p : parts)
            p = u'"' + p.toUpper() + u'"';
        return parts.join(u'.');
    };
    if (msg.contains(QLatin1String("no such table")))
        return QStringLiteral("ORA-00942: table or view does not exist");
    if (msg.contains(QLatin1String("no such column")))
        return QStringLiteral("ORA-00904: %1: invalid identifier").arg(quotedName(after("no such column:")));
    if (msg.contains(QLatin1String("no such function")))
        return QStringLiteral("ORA-00904: %1: invalid identifier").arg(quotedName(after("no such function:")));
    if (msg.contains(QLatin1String("ambiguous column name")))
        return QStringLiteral("ORA-00918: column ambiguously defined");
    if (msg.contains(QLatin1String("UNIQUE constraint failed")) || msg.contains(QLatin1String("PRIMARY KEY")))
        return QStringLiteral("ORA-00001: unique constraint violated (%1)").arg(after("failed:"));
    if (msg.contains(QLatin1String("NOT NULL constraint failed")))
        return QStringLiteral("ORA-01400: cannot insert NULL into (%1)").arg(quotedName(after("failed:")));
    if (msg.contains(QLatin1String("FOREIGN KEY constraint failed")))
        return QStringLiteral("ORA-02291: integrity constraint violated - parent key not found");
    if (msg.contains(QLatin1String("CHECK constraint failed")))
        return QStringLiteral("ORA-02290: check constraint violated (%1)").arg(after("failed:"));
    if (msg.contains(QLatin1String("misuse of aggregate")) || msg.contains(QLatin1String("misuse of window")))
        return QStringLiteral("ORA-00934: group function is not allowed here (%1)").arg(msg);
    if (msg.contains(QLatin1String("do not have the same number of result columns")))
        return QStringLiteral("ORA-01789: query block has incorrect number of result columns");
    // SQLite's own limits on nesting, below the dialect's bound for some shapes.
    if (msg.contains(QLatin1String("parser stack overflow")) || msg.contains(QLatin1String("Expression tree is too large")))
        return QString::fromLatin1(detail::kTooDeep);
    if (msg.contains(QLatin1String("database is locked")) || msg.contains(QLatin1String("database table is locked")))
        return QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified");
    if (msg.contains(QLatin1String("database disk image is malformed")))
        return QStringLiteral("ORA-01578: ORACLE data block corrupted (the database file is damaged)");
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")))
        return QStringLiteral("ORA-00933: SQL command not properly ended (%1)").arg(msg);
    if (msg.contains(QLatin1String("ORDER BY term does not match")))
        return QStringLiteral("ORA-01785: ORDER BY item must be the number of a SELECT-list expression");
    return QStringLiteral("ORA-00600: internal error code, arguments: [%1]").arg(msg);
}

} // namespace karvo::sql::sqlite
