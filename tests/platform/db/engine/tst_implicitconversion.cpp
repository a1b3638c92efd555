// The host session converts a value that meets a NUMBER or DATE column to the
// column's type, reading text with the session's Brazilian NLS settings
// (decimal comma, DD/MM/YYYY). The library binds such values as text, so the
// embedded engine must do the same, and fail where the host fails.

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using karvo::EDatabaseError;
using karvo::sql::OracleEngine;
using karvo::sql::Params;

namespace {

// The statements run in order, each CREATE ahead of the INSERT that fills it. A table is stored
// under one quoted name with the schema inside it, such as "KARVO_FIS.NOTA". The last table holds
// a text and a number, but its TEXT column turns 1.5 into '1.5' on storing, so both rows are text.
const char *const kSchema[] = {
    R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))",
    R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))",
    R"(INSERT INTO "SYS.SESSION_TABLES" VALUES
        ('KARVO.CLAUSULA_IN', 'CHAVE INTEGER NOT NULL, NUMERO NUMERIC, CARACTER TEXT, DATA DATE'))",
    R"(INSERT INTO "SYS.ROUTINES" VALUES
        ('KARVO.GRAVA_NUMERO', 'PROCEDURE', 'N', 'INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :N)'))",
    R"(CREATE TABLE "KARVO_MAT.NATUREZA_OPERACAO"(CODIGO_NATUREZA_OPERACAO NUMERIC PRIMARY KEY, NOME TEXT, CFOP TEXT))",
    R"(INSERT INTO "KARVO_MAT.NATUREZA_OPERACAO" VALUES
        (5102, 'Venda', '5102'), (5102.1, 'Venda balcao', '5102,1'), (-0.5, 'Estorno', NULL))",
    R"(CREATE TABLE "KARVO_FIS.NOTA"(SEQ INTEGER, DATA_EMISSAO DATE, NATUREZA NUMERIC))",
    R"(INSERT INTO "KARVO_FIS.NOTA" VALUES
        (1, '2024-12-31 23:59:59', 5102), (2, '2025-01-01 00:00:00', 5102.1),
        (3, '2025-01-31 00:00:00', 5102), (4, '2025-01-31 14:30:00', 5102), (5, '2025-02-01 00:00:00', 5102))",
    R"(CREATE VIEW "KARVO_FIS.V_NOTA" AS SELECT N.SEQ, N.DATA_EMISSAO AS DATA_LIVRO FROM "KARVO_FIS.NOTA" N)",
    R"(CREATE TABLE "KARVO.MUDA"(VALOR TEXT))",
    R"(INSERT INTO "KARVO.MUDA" VALUES ('1,5'), (1.5))",
};

// Writes one value so that expected results can be plain text. NULL is tested first, because
// toString() of a null value is an empty string and would look like empty text. A double takes its
// shortest exact form: 5102.1 gives "5102.1", with no trailing digits.
QString cell(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Reads the query to its end; no rows give an empty string. next() returns false at the end and on
// a failure alike, so the query goes through checkFetch before the collected rows are returned.
QString rowsText(QSqlQuery &q)
{
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << cell(q.value(i));
        rows << cells.join(u'|');
    }
    OracleEngine::checkFetch(q);
    return rows.join(u';');
}

} // namespace

// Both data tables run on one connection, so a case may depend on what the engine cached for an
// earlier one with the same statement text. m_dir is declared before m_db and therefore outlives
// it: the folder is removed after the handle to the file in it.
class TestImplicitConversion : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;

    // Rows of a statement as "a|b;c|d", or the error text.
    QString run(const QString &sql, const Params &params)
    {
        // Execution and fetching share the try block, because a conversion can fail while rows are
        // being read as well as at the start. The message becomes the result, so one QCOMPARE
        // serves success and failure.
        try {
            QSqlQuery q = OracleEngine::execute(m_db, sql, params);
            return rowsText(q);
        } catch (const EDatabaseError &e) {
            return e.message();
        }
    }

    // The stored SQLite type and value of one column of the session table.
    QString stored(const QString &column)
    {
        // Goes straight to SQLite, past the engine, so that typeof() shows what was really stored.
        // A column name cannot be bound, hence arg(), which fills both places. Just the first row
        // is read: the caller must have emptied the table before its insert.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT typeof(%1), %1 FROM \"KARVO.CLAUSULA_IN\"").arg(column)) || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).toString() + u'|' + cell(q.value(1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The schema is written with a plain query before install, so the engine meets a file
        // whose catalogue rows are already there.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("conv"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("host.db")));
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        for (const char *sql : kSchema)
            QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
        OracleEngine::install(m_db);
    }

    void cleanupTestCase()
    {
        // Order matters: the member must let go of its handle before removeDatabase, otherwise Qt
        // reports the connection as still in use.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("conv"));
    }

    // Bound values compared with columns. Rows that share a statement text
    // also show that one cached translation serves every value.
    void comparisons_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("expected");
        // The placeholder :1 is a parameter whose name is "1", which is why the maps below use
        // that key. The mixed case of the names is folded by the engine.
        const QString byCode = QStringLiteral(
            "SELECT nome FROM KARVO_mat.natureza_operacao WHERE codigo_natureza_operacao = :1");
        QTest::newRow("number: decimal comma") << byCode << Params{{"1", "5102,1"}} << "Venda balcao";
        QTest::newRow("number: whole text") << byCode << Params{{"1", "5102"}} << "Venda";
        // Blanks around the number and the zero after 5102,1 do not count: the text is read as
        // 5102.1 and finds the same row as "5102,1".
        QTest::newRow("number: trailing zeros") << byCode << Params{{"1", " 5102,10 "}} << "Venda balcao";
        QTest::newRow("number: decimal point") << byCode << Params{{"1", "5102.1"}} << "Venda balcao";
        QTest::newRow("number: signed comma") << byCode << Params{{"1", "-0,5"}} << "Estorno";
        QTest::newRow("number: bound double") << byCode << Params{{"1", 5102.1}} << "Venda balcao";
        QTest::newRow("number: not a number") << byCode << Params{{"1", "abc"}} << "ORA-01722: invalid number";
        // A single point passes as a decimal sign in the case "5102.1" above, but a point together
        // with a comma is refused, not read as a thousands separator.
        QTest::newRow("number: group separator") << byCode << Params{{"1", "5.102,1"}} << "ORA-01722: invalid number";
        QTest::newRow("number: two commas") << byCode << Params{{"1", "5,10,2"}} << "ORA-01722: invalid number";
        QTest::newRow("number: comma alone") << byCode << Params{{"1", ","}} << "ORA-01722: invalid number";
        // A literal meets the column as a bound value does.
        QTest::newRow("number: literal not a number")
            << "SELECT NOME FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CODIGO_NATUREZA_OPERACAO = 'abc'" << Params{}
            << "ORA-01722: invalid number";
        // The first literal would find a row, yet 'x1' in the same list makes the whole statement
        // fail.
        QTest::newRow("number: literal decimal comma")
            << "SELECT NOME FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CODIGO_NATUREZA_OPERACAO IN ('5102,1', 'x1')"
            << Params{} << "ORA-01722: invalid number";
        // Through the select list of inline views (the company check's shape),
        // a "*" and an alias, down to the table's column.
        const QString inlineView = QStringLiteral(
            "SELECT * FROM (SELECT V.* FROM (SELECT O.CODIGO_NATUREZA_OPERACAO CODIGO, O.NOME FROM"
            " KARVO_MAT.NATUREZA_OPERACAO O) V) WHERE CODIGO = :codigo");
        // CODIGO is an alias two levels down, reached through V.* and then *. If the column's type
        // were lost on the way, 'abc' would simply match nothing and no error would come.
        QTest::newRow("inline view: not a number") << inlineView << Params{{"codigo", "abc"}}
                                                   << "ORA-01722: invalid number";
        QTest::newRow("inline view: decimal comma") << inlineView << Params{{"codigo", "5102,1"}}
                                                    << "5102.1|Venda balcao";
        // A bound and a literal end are both converted: 5102.05 <= 5102.1 <= 5102.5 holds, while
        // 5102 lies below the range.
        QTest::newRow("inline view: qualified, BETWEEN")
            << "SELECT X.NOME FROM (SELECT * FROM KARVO_MAT.NATUREZA_OPERACAO) X WHERE X.CODIGO_NATUREZA_OPERACAO"
               " BETWEEN :a AND '5102,5'"
            << Params{{"a", "5102,05"}} << "Venda balcao";
        // The opposite risk: converting here would turn the parameter into 5102.1, which no longer
        // equals the stored text '5102,1'.
        QTest::newRow("inline view: text column stays text")
            << "SELECT NOME FROM (SELECT CFOP, NOME FROM KARVO_MAT.NATUREZA_OPERACAO) WHERE CFOP = :c"
            << Params{{"c", "5102,1"}} << "Venda balcao";
        // Compared as numbers, '5102.0' would also find the row '5102'. As text it finds nothing,
        // so one name comes back.
        QTest::newRow("text column compares text")
            << "SELECT NOME FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CFOP = :1 OR CFOP = :2"
            << Params{{"1", "5102,1"}, {"2", "5102.0"}} << "Venda balcao";
        QTest::newRow("parameter on the left, alias, <")
            << "SELECT N.NOME FROM KARVO_MAT.NATUREZA_OPERACAO N WHERE :lim < N.CODIGO_NATUREZA_OPERACAO"
            << Params{{"lim", "5102,05"}} << "Venda balcao";
        QTest::newRow("schema.object.column, >=")
            << "SELECT NOME FROM KARVO_MAT.NATUREZA_OPERACAO WHERE KARVO_MAT.NATUREZA_OPERACAO.CODIGO_NATUREZA_OPERACAO >= :1"
            << Params{{"1", "5102,1"}} << "Venda balcao";
        QTest::newRow("IN list")
            << "SELECT NOME FROM KARVO_MAT.NATUREZA_OPERACAO WHERE CODIGO_NATUREZA_OPERACAO IN (:a, :b) ORDER BY 1"
            << Params{{"a", "5102,1"}, {"b", "-0,5"}} << "Estorno;Venda balcao";
        // NATUREZA stands unqualified inside a subquery on DUAL, so it has to be resolved to the
        // outer note before its type is known. Note 2 is the one with 5102.1.
        QTest::newRow("join and correlated subquery")
            << "SELECT N.SEQ FROM KARVO_FIS.NOTA N, KARVO_MAT.NATUREZA_OPERACAO O"
               " WHERE O.CODIGO_NATUREZA_OPERACAO = N.NATUREZA AND EXISTS (SELECT 1 FROM DUAL WHERE NATUREZA = :n)"
            << Params{{"n", "5102,1"}} << "2";
        // BETWEEN includes both ends. With 01/01 to 31/01, notes 2 and 3 stand exactly on the two
        // midnights, and note 4, at 14:30 on the last day, is out.
        const QString period = QStringLiteral(
            "SELECT SEQ FROM KARVO_FIS.NOTA WHERE DATA_EMISSAO BETWEEN :DATA_INI AND :DATA_FIM ORDER BY SEQ");
        // The end of the period is its midnight, as in the host.
        QTest::newRow("date: BETWEEN session texts")
            << period << Params{{"DATA_INI", "01/01/2025"}, {"DATA_FIM", "31/01/2025"}} << "2;3";
        // With times given, the ends move to the second: note 1 at 23:59:59 and note 4 at 14:30:00
        // are now included, and note 5 is still later.
        QTest::newRow("date: with time")
            << period << Params{{"DATA_INI", "31/12/2024 23:59:59"}, {"DATA_FIM", "31/01/2025 14:30:00"}} << "1;2;3;4";
        QTest::newRow("date: stored form") << period
                                           << Params{{"DATA_INI", "2025-01-01"}, {"DATA_FIM", "2025-01-31 00:00:00"}}
                                           << "2;3";
        QTest::newRow("date: bound QDate")
            << period << Params{{"DATA_INI", QDate(2025, 1, 1)}, {"DATA_FIM", QDate(2025, 1, 31)}} << "2;3";
        QTest::newRow("date: letters")
            << period << Params{{"DATA_INI", "ontem"}, {"DATA_FIM", "31/01/2025"}}
            << "ORA-01858: a non-numeric character was found where a numeric was expected";
        QTest::newRow("date: incomplete") << period << Params{{"DATA_INI", "31/01"}, {"DATA_FIM", "31/01/2025"}}
                                          << "ORA-01861: literal does not match format string";
        // Day 31 exists in some months but not in February; day 32 in the next case exists in
        // none. The two get different error numbers.
        QTest::newRow("date: past the month's end")
            << period << Params{{"DATA_INI", "01/01/2025"}, {"DATA_FIM", "31/02/2025"}}
            << "ORA-01839: date not valid for month specified";
        QTest::newRow("date: no such day")
            << period << Params{{"DATA_INI", "01/01/2025"}, {"DATA_FIM", "32/01/2025"}}
            << "ORA-01847: day of month must be between 1 and last day of month";
        // The view renames the column, so the type has to be found through the view's select list.
        // Equality takes note 3 at midnight and leaves note 4 of the same day.
        QTest::newRow("date: view column of a date column")
            << "SELECT SEQ FROM KARVO_FIS.V_NOTA WHERE DATA_LIVRO = :d" << Params{{"d", "31/01/2025"}} << "3";
    }

    void comparisons()
    {
        QFETCH(QString, sql);
        QFETCH(Params, params);
        QFETCH(QString, expected);
        QCOMPARE(run(sql, params), expected);
    }

    // Values stored into columns: what the session table holds afterwards.
    void storing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // The blanks around names and parentheses are part of the statement form under test.
        const QString intoNumber =
            QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )");
        const QString intoDate =
            QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN ( CHAVE , DATA ) VALUES ( :CHAVE , :DADOS )");
        QTest::newRow("number: decimal comma") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", "1,5"}} << "NUMERO"
                                               << "real|1.5";
        // A whole number in a NUMERIC column is stored as an integer, hence "integer|7" and not
        // "real|7".
        QTest::newRow("number: whole text") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", "7"}} << "NUMERO"
                                            << "integer|7";
        QTest::newRow("number: bound double") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", 2.5}} << "NUMERO"
                                              << "real|2.5";
        QTest::newRow("number: empty text is null") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", ""}}
                                                    << "NUMERO" << "null|NULL";
        QTest::newRow("number: blanks alone are null") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", "   "}}
                                                       << "NUMERO" << "null|NULL";
        QTest::newRow("number: not a number") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", "1,5x"}} << "NUMERO"
                                              << "ORA-01722: invalid number";
        // Blanks alone count as NULL in the case above, but a tab is not a blank, so it is text
        // that fails to convert.
        QTest::newRow("number: a tab") << intoNumber << Params{{"CHAVE", 1}, {"DADOS", "\t"}} << "NUMERO"
                                       << "ORA-01722: invalid number";
        QTest::newRow("number: literal") << "INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, '2,25')"
                                         << Params{} << "NUMERO" << "real|2.25";
        // The block inserts a row without NUMERO and then updates it, so the value seen afterwards
        // can come from SET alone. Both the column and the condition use the alias C.
        QTest::newRow("number: UPDATE SET")
            << "BEGIN INSERT INTO KARVO.CLAUSULA_IN (CHAVE) VALUES (1);"
               " UPDATE KARVO.CLAUSULA_IN C SET C.NUMERO = :v WHERE C.CHAVE = 1; END;"
            << Params{{"v", "-3,75"}} << "NUMERO" << "real|-3.75";
        // The argument reaches the column inside the stored body, as :N in its INSERT, so the
        // conversion has to work across the call.
        QTest::newRow("number: procedure argument") << "BEGIN KARVO.GRAVA_NUMERO(:v); END;"
                                                    << Params{{"v", "0,5"}} << "NUMERO" << "real|0.5";
        QTest::newRow("date: session date") << intoDate << Params{{"CHAVE", 1}, {"DADOS", "31/01/2025"}} << "DATA"
                                            << "text|2025-01-31 00:00:00";
        QTest::newRow("date: session date-time")
            << intoDate << Params{{"CHAVE", 1}, {"DADOS", "31/01/2025 14:30:00"}} << "DATA"
            << "text|2025-01-31 14:30:00";
        QTest::newRow("date: bound QDate") << intoDate << Params{{"CHAVE", 1}, {"DADOS", QDate(2025, 1, 31)}}
                                           << "DATA" << "text|2025-01-31 00:00:00";
        QTest::newRow("date: no such month") << intoDate << Params{{"CHAVE", 1}, {"DADOS", "31/13/2025"}} << "DATA"
                                             << "ORA-01843: not a valid month";
        // Without a column list the values meet the columns by position. 01/02/2025 is read day
        // first and becomes 1 February.
        QTest::newRow("date: without column list")
            << "INSERT INTO KARVO.CLAUSULA_IN VALUES (:c, :n, :t, :d)"
            << Params{{"c", 1}, {"n", "4,5"}, {"t", "x"}, {"d", "01/02/2025"}} << "DATA"
            << "text|2025-02-01 00:00:00";
        QTest::newRow("text column keeps text")
            << "INSERT INTO KARVO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (:c, :t)"
            << Params{{"c", 1}, {"t", "1,5"}} << "CARACTER" << "text|1,5";
    }

    void storing()
    {
        QFETCH(QString, sql);
        QFETCH(Params, params);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // Empties the table left by the previous row, since stored() looks at the first row it
        // finds.
        OracleEngine::execute(m_db, QStringLiteral("DELETE KARVO.CLAUSULA_IN"));
        const QString result = run(sql, params);
        // A successful statement returns no rows and so an empty text; then the table is
        // inspected. After a failure the table is empty, so the error text itself is compared.
        QCOMPARE(result.startsWith(QLatin1String("ORA-")) ? result : stored(column), expected);
    }

    // The conversion follows the declared type: a cached translation is
    // dropped when the table changes type.
    void followsSchemaChanges()
    {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM KARVO.MUDA WHERE VALOR = :v");
        QCOMPARE(run(sql, {{"v", "1,5"}}), QStringLiteral("1")); // text column: the text row only
        // A plain query changes the table without telling the engine. run() has already released
        // its own query, so no open read keeps the table from being dropped.
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"KARVO.MUDA\"")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"KARVO.MUDA\"(VALOR NUMERIC)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"KARVO.MUDA\" VALUES (1.5), (1.5), (2)")));
        // The statement text is the same as before. Kept as text, '1,5' would equal none of the
        // new numbers and count 0; converted to 1.5 it finds two of the three rows.
        QCOMPARE(run(sql, {{"v", "1,5"}}), QStringLiteral("2"));
    }
};

// Builds main() with a core application and no GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImplicitConversion)
#include "tst_implicitconversion.moc"
