// Host-dialect statements run on the embedded engine must give the host
// database's results. Each case states the result the host gives.

#include "platform/app/exception.h"
#include "platform/db/engine/oracleengine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using karvo::EDatabaseError;
using karvo::sql::OracleEngine;
using karvo::sql::Params;

namespace {

// A tiny host schema: catalogue tables, a few host tables and routines.
const char *const kSchema[] = {
    R"(CREATE TABLE "SYS.ROUTINES"(NAME TEXT PRIMARY KEY, KIND TEXT, PARAMS TEXT, BODY TEXT))",
    R"(CREATE TABLE "SYS.SESSION_TABLES"(NAME TEXT PRIMARY KEY, COLUMNS TEXT))",
    R"(CREATE TABLE "SYS.ROLES"(NAME TEXT PRIMARY KEY, PASSWORD_SHA256 TEXT))",
    R"(CREATE TABLE "SYS.SETTINGS"(NAME TEXT PRIMARY KEY, VALUE TEXT))",
    R"(INSERT INTO "SYS.SETTINGS" VALUES ('CLOCK_OFFSET_DAYS', '0'))",
    R"(INSERT INTO "SYS.SESSION_TABLES" VALUES
        ('KARVO.CLAUSULA_IN', 'CHAVE INTEGER NOT NULL, NUMERO NUMERIC, CARACTER TEXT, DATA TEXT'),
        ('KARVO.KARVO_SESSION', 'NAME TEXT, C_VALUE TEXT, N_VALUE NUMERIC'),
        ('KARVO.SESSAO_ESTADO', 'NOME TEXT PRIMARY KEY, NUMERO NUMERIC'))",
    R"(INSERT INTO "SYS.ROUTINES" VALUES
        ('KARVO.PKG_KARVO.GET_EMPRESA', 'FUNCTION', '',
         '(SELECT NUMERO FROM KARVO.SESSAO_ESTADO WHERE NOME = ''EMPRESA'')'),
        ('KARVO.PKG_KARVO.SET_EMPRESA', 'PROCEDURE', 'EMPRESA',
         'DELETE KARVO.SESSAO_ESTADO WHERE NOME = ''EMPRESA''; INSERT INTO KARVO.SESSAO_ESTADO (NOME, NUMERO) VALUES (''EMPRESA'', :EMPRESA)'),
        ('KARVO.SET_NLS_PARAMETERS', 'PROCEDURE', '', 'NULL'),
        ('KARVO.CARREGA', 'PROCEDURE', '', 'SELECT load_extension(''libnada'') FROM DUAL'),
        ('KARVO.PKG_ERRO.MENSAGEM_ERRO', 'FUNCTION', 'TEXTO', '''Erro: '' || :TEXTO'),
        ('KARVO_MAT.DOBRO', 'FUNCTION', 'N', ':N * 2'),
        ('KARVO_MAT.UF_PROPRIEDADE', 'FUNCTION', 'ID',
         '(SELECT MAX(PR.UF) FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = :ID)'),
        ('KARVO_MAT.PROPRIEDADES', 'FUNCTION', 'ID',
         '(SELECT COUNT(*) FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = :ID OR :ID IS NULL)'),
        ('KARVO_MAT.CIDADE_CEP', 'FUNCTION', 'CEP',
         '(SELECT MAX(C.CIDADE) FROM KARVO_FIN.CEP C WHERE C.CEP = :CEP)'))",
    R"(CREATE TABLE "KARVO_FIS.EMPRESA"(CODIGO_EMPRESA INTEGER PRIMARY KEY, RAZAO_SOCIAL TEXT, UF TEXT))",
    R"(INSERT INTO "KARVO_FIS.EMPRESA" VALUES (1, 'Ação Ltda', 'SP'), (2, 'Beta', 'MG'), (7, 'Casa da Ação', 'RS'))",
    R"(CREATE TABLE "KARVO.EMPRESAS_PERMITIDAS"(CODIGO_EMPRESA INTEGER))",
    // Note categories by a row id, and groups by a text key: the number 1
    // meets both '1' and '01'.
    R"(CREATE TABLE "KARVO_MAT.CATEGORIA_NOTA"(ID INTEGER PRIMARY KEY, NOME TEXT, EMPRESA INTEGER))",
    R"(INSERT INTO "KARVO_MAT.CATEGORIA_NOTA" VALUES (1, 'Zeta', 7), (2, 'Alfa', 1))",
    R"(CREATE TABLE "KARVO_MAT.GRUPO"(CODIGO TEXT PRIMARY KEY, NOME TEXT))",
    R"(INSERT INTO "KARVO_MAT.GRUPO" VALUES ('1', 'Um'), ('01', 'Zero um'))",
    R"(INSERT INTO "KARVO.EMPRESAS_PERMITIDAS" VALUES (1), (7))",
    // Notes with an optional rural property -> postal code -> city chain and
    // an optional category.
    R"(CREATE TABLE "KARVO_FIS.NOTA"(SEQ INTEGER, PROP INTEGER, CAT INTEGER, UF TEXT, VALOR NUMERIC, DATA TEXT))",
    R"(INSERT INTO "KARVO_FIS.NOTA" VALUES
        (1, 10, 1, 'PR', 0.10, '2024-01-31 10:00:00'),
        (2, 20, 2, 'SC', 0.20, '2024-02-01 00:00:00'),
        (3, NULL, NULL, 'RS', -0.30, '2024-02-29 23:59:59'),
        (4, 30, 1, 'GO', 5, '2024-03-01 00:00:00'))",
    R"(CREATE TABLE "KARVO_PEC.PROPRIEDADE"(ID INTEGER, CEP TEXT))",
    R"(INSERT INTO "KARVO_PEC.PROPRIEDADE" VALUES (10, '01000'), (20, '99999'))",
    R"(CREATE TABLE "KARVO_FIN.CEP"(CEP TEXT, CIDADE INTEGER))",
    R"(INSERT INTO "KARVO_FIN.CEP" VALUES ('01000', 100))",
    R"(CREATE TABLE "KARVO_FIN.CIDADE"(ID INTEGER, UF TEXT))",
    R"(INSERT INTO "KARVO_FIN.CIDADE" VALUES (100, 'SP'))",
    R"(CREATE TABLE "KARVO_VEN.CATEGORIA"(SEQ INTEGER, LIVRO_FISCAL INTEGER))",
    R"(INSERT INTO "KARVO_VEN.CATEGORIA" VALUES (1, 1), (2, 0))",
    // Two ways to the state of a note; note 2 finds two different states.
    R"(CREATE TABLE "KARVO_COOP.PROPRIEDADE_RURAL"(ID INTEGER, UF TEXT))",
    R"(INSERT INTO "KARVO_COOP.PROPRIEDADE_RURAL" VALUES (10, 'SP'), (20, 'SP'), (21, 'MG'))",
    R"(CREATE TABLE "KARVO_FIN.VENDA_NOTA"(NOTA INTEGER, PROP INTEGER))",
    R"(INSERT INTO "KARVO_FIN.VENDA_NOTA" VALUES (1, 10), (2, 21))",
};

// Turns a result into "a|b;c|d". NULL is written out, because toString() would make it an empty
// text, and a double takes its shortest exact form, so 0.3 and 0.30000000000000004 stay different
// in the comparison.
QString rowsText(QSqlQuery &q)
{
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        const int n = q.record().count();
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                cells << QStringLiteral("NULL");
            else if (v.typeId() == QMetaType::Double)
                cells << QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            else
                cells << v.toString();
        }
        rows << cells.join(u'|');
    }
    // next() also returns false when a row fails, so without this call a result broken off halfway
    // would pass as a short one.
    OracleEngine::checkFetch(q);
    return rows.join(u';');
}

} // namespace

// The tests share one connection and one file, so whatever a test changes in them is visible to
// the next. Those that touch host tables or settings put the old values back, and those that use
// session tables clear the keys they need first.
class TestOracleEngine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    int m_connections = 0;

    // Opens a further connection to the same file under its own name and installs the engine on
    // it, as each connection needs. A failure ends the program with qFatal, because QVERIFY leaves
    // with a plain return and cannot stand in a function that returns a value.
    QSqlDatabase open(const QString &name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("host.db")));
        if (!db.open())
            qFatal("cannot open the test database");
        OracleEngine::install(db);
        return db;
    }

    // Returns the first column of the first row and reads no further, so an error that a later row
    // would raise is not seen here; rows() is the one that reads to the end. An empty result gives
    // "<no row>", which keeps it apart from a row holding NULL.
    QVariant scalar(const QString &sql, const Params &params = {})
    {
        QSqlQuery q = OracleEngine::execute(m_db, sql, params);
        if (!q.next()) {
            OracleEngine::checkFetch(q);
            return QVariant(QStringLiteral("<no row>"));
        }
        return q.value(0);
    }

    // Lets an EDatabaseError pass through to the test, whether it comes from the start of the
    // statement or from the fetching.
    QString rows(const QString &sql, const Params &params = {})
    {
        QSqlQuery q = OracleEngine::execute(m_db, sql, params);
        return rowsText(q);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        {
            // The file is built over a connection without the engine, in a scope of its own: the
            // handle and the query must both be gone before removeDatabase is called below.
            QSqlDatabase setup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            setup.setDatabaseName(m_dir.filePath(QStringLiteral("host.db")));
            QVERIFY(setup.open());
            QSqlQuery q(setup);
            for (const char *sql : kSchema)
                QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
            // The role table holds the SHA-256 digest as hexadecimal text, while SET ROLE in the
            // later tests passes the password itself.
            const QByteArray hash =
                QCryptographicHash::hash("Segredo123", QCryptographicHash::Sha256).toHex();
            QVERIFY(q.exec(QStringLiteral("INSERT INTO \"SYS.ROLES\" VALUES ('KARVO_USER', '%1')")
                               .arg(QString::fromLatin1(hash))));
            // Functions whose bodies are deep but within the parser's bound,
            // calling one another: inlined, they nest deeper than the SQL writer
            // allows.
            for (int level = 0; level < 6; ++level) {
                // Level 0 returns its argument; each higher level puts 150 minus signs before a
                // call of the level below. Level 5 thus expands to 750 nested signs, though no
                // single body has more than 150. The blank after each minus is needed, since two
                // together would begin a comment.
                const QString body = level == 0 ? QStringLiteral(":N")
                                                : QStringLiteral("- ").repeated(150)
                                                      + QStringLiteral("KARVO_MAT.FUNDO_%1(:N)").arg(level - 1);
                // The first arg() fills the level in the name and the second puts the body in
                // place of %2.
                QVERIFY(q.exec(QStringLiteral("INSERT INTO \"SYS.ROUTINES\" VALUES ('KARVO_MAT.FUNDO_%1', 'FUNCTION',"
                                              " 'N', '%2')")
                                   .arg(level)
                                   .arg(body)));
            }
            setup.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        // Opened after the setup connection is gone, so the engine finds the catalogue complete,
        // including the role and the functions added by the loop.
        m_db = open(QStringLiteral("main"));
    }

    void cleanupTestCase()
    {
        // The member has to drop its handle before the connection's name can be removed; Qt warns
        // about a connection in use otherwise.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("main"));
    }

    // Scalar built-ins and expressions, each with the host's result.
    void builtins_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("expected");
        // The C++ type of the expected value is part of the test: 5102.0 asks for a double and 5
        // for an integer. The expression goes through fromUtf8 because some of them contain
        // accented letters.
        auto row = [](const char *name, const char *expr, const QVariant &expected) {
            QTest::newRow(name) << QString::fromUtf8(expr) << expected;
        };
        // An invalid QVariant, which counts as null; builtins() checks for it before it looks at
        // the type.
        const QVariant null;
        row("nvl null", "NVL(NULL, 5)", 5);
        row("nvl empty string is null", "NVL('', 'x')", "x");
        row("nvl2 set", "NVL2(1, 'a', 'b')", "a");
        row("nvl2 null", "NVL2(NULL, 'a', 'b')", "b");
        // DECODE treats two NULLs as equal, unlike the = operator, so it cannot be written as a
        // plain CASE comparison.
        row("decode null matches null", "DECODE(NULL, NULL, 'nulo', 'outro')", "nulo");
        row("decode second pair", "DECODE(2, 1, 'um', 2, 'dois', 'outro')", "dois");
        row("decode default", "DECODE(3, 1, 'um', 'outro')", "outro");
        row("decode no default", "DECODE(3, 1, 'um')", null);
        // Note 3 has no property, so here the NULL comes from a column and is unknown until the
        // statement runs.
        row("decode column null search", "DECODE((SELECT PROP FROM KARVO_FIS.NOTA WHERE SEQ = 3), NULL, 'sem', 'com')", "sem");
        row("trunc number", "TRUNC(5102.7)", 5102.0);
        row("trunc negative", "TRUNC(-5.7)", -5.0);
        row("trunc digits", "TRUNC(1.2399, 2)", 1.23);
        // In binary, 1102.1 - 1102 is slightly less than 0.1 and would be cut to 0. The expected
        // 0.1 requires the difference to be brought to its decimal value before the truncation.
        row("trunc fraction part", "TRUNC(1102.1 - TRUNC(1102.1), 1)", 0.1);
        row("trunc date", "TRUNC(TO_DATE('15/03/2024 13:45:10', 'DD/MM/YYYY HH24:MI:SS'))", "2024-03-15 00:00:00");
        row("trunc date month", "TRUNC(TO_DATE('15/03/2024', 'DD/MM/YYYY'), 'MM')", "2024-03-01 00:00:00");
        // The double nearest to 1.005 lies just under it, so rounding the binary value would give
        // 1.00. The same holds for 2.675 in the next row.
        row("round half away 1.005", "ROUND(1.005, 2)", 1.01);
        row("round half away 2.675", "ROUND(2.675, 2)", 2.68);
        // Halves go away from zero on both sides, so -2.5 becomes -3 and not -2.
        row("round negative half", "ROUND(-2.5)", -3.0);
        row("round tens", "ROUND(1234.5678, -2)", 1200.0);
        // A number format keeps one place for the sign, a blank for positive numbers. With '09'
        // the number 7 takes three characters: blank, 0, 7.
        row("to_char 09", "TO_CHAR(7, '09')", " 07");
        row("to_char 09 negative", "TO_CHAR(-7, '09')", "-07");
        row("to_char 9999", "TO_CHAR(1102, '9999')", " 1102");
        row("to_char 9999 rounds", "TO_CHAR(1102.6, '9999')", " 1103");
        row("to_char 9999.9", "TO_CHAR(1102.1, '9999.9')", " 1102.1");
        // The width is fixed at four digits plus the sign, so 12 is preceded by three blanks. FM,
        // two rows below, removes this padding.
        row("to_char small in 9999", "TO_CHAR(12, '9999')", "   12");
        row("to_char zero", "TO_CHAR(0, '9999')", "    0");
        row("to_char FM9999", "TO_CHAR(TRUNC(5102.1), 'FM9999')", "5102");
        // Five digits do not fit in four places. The result is filled with # over the full width,
        // sign included, and no digits are cut off.
        row("to_char overflow", "TO_CHAR(12345, '9999')", "#####");
        row("to_char groups", "TO_CHAR(1234567.891, 'FM9,999,999.99')", "1,234,567.89");
        row("to_char default", "TO_CHAR(0.5)", ".5");
        row("to_char YYYYMM", "TO_CHAR(TO_DATE('05/02/2024', 'DD/MM/YYYY'), 'YYYYMM')", "202402");
        row("to_char DD/MM/YYYY", "TO_CHAR(TO_DATE('2024-02-05', 'YYYY-MM-DD'), 'DD/MM/YYYY')", "05/02/2024");
        row("to_char time", "TO_CHAR(TO_DATE('05/02/2024 07:08:09', 'DD/MM/YYYY HH24:MI:SS'), 'HH24:MI:SS')", "07:08:09");
        row("to_number of YYYYMM", "TO_NUMBER(TO_CHAR(TO_DATE('05/02/2024', 'DD/MM/YYYY'), 'YYYYMM'))", 202402);
        row("to_number decimal", "TO_NUMBER('12.50')", 12.5);
        row("to_number blanks", "TO_NUMBER(' 42 ')", 42);
        row("lpad number", "LPAD(7, 3, '0')", "007");
        // A length shorter than the text cuts it, and keeps the left part even though the padding
        // is on the left.
        row("lpad cuts", "LPAD('12345', 3, '0')", "123");
        row("rpad", "RPAD('ab', 4, '*')", "ab**");
        // An empty result is NULL, as for every text in this dialect; SUBSTR past the end and TRIM
        // of blanks below follow the same rule.
        row("lpad zero length", "LPAD('x', 0)", null);
        row("substr", "SUBSTR('5102.1', 1, 2)", "51");
        row("substr of number", "SUBSTR(5102.1, 1, 2)", "51");
        row("substr negative start", "SUBSTR('ABCDE', -2)", "DE");
        row("substr past end", "SUBSTR('ABC', 5)", null);
        // Start 0 counts as start 1, so two characters come back. SQLite's own substr would return
        // just one here.
        row("substr zero start", "SUBSTR('ABC', 0, 2)", "AB");
        row("instr", "INSTR('ABCABC', 'C')", 3);
        row("instr occurrence", "INSTR('ABCABC', 'C', 1, 2)", 6);
        // A negative start searches from the end backwards, but the position returned is still
        // counted from the left: 6.
        row("instr backwards", "INSTR('ABCABC', 'C', -1)", 6);
        row("instr missing", "INSTR('ABC', 'Z')", 0);
        // SQLite's built-in upper and lower change ASCII letters alone, so the accented ones need
        // the engine's own functions.
        row("upper accents", "UPPER('ação')", "AÇÃO");
        row("lower accents", "LOWER('AÇÃO')", "ação");
        row("trim", "TRIM('  a b  ')", "a b");
        row("trim to nothing is null", "TRIM('   ')", null);
        row("ltrim set", "LTRIM('xxab', 'x')", "ab");
        row("rtrim", "RTRIM('ab  ')", "ab");
        // Counts characters: the word has four, though it takes six bytes in UTF-8.
        row("length chars", "LENGTH('ação')", 4);
        row("length empty", "LENGTH('')", null);
        row("replace", "REPLACE('a-b-c', '-', '--')", "a--b--c");
        row("replace remove", "REPLACE('abc', 'b')", "ac");
        row("abs", "ABS(-2.5)", 2.5);
        row("mod", "MOD(7, 3)", 1);
        // The result takes the sign of the dividend, and a divisor of zero, in the next row,
        // returns the dividend instead of failing.
        row("mod negative", "MOD(-7, 3)", -1);
        row("mod zero", "MOD(7, 0)", 7);
        row("mod decimal", "MOD(5.5, 2)", 1.5);
        row("greatest", "GREATEST(1, 5, 3)", 5);
        row("least", "LEAST(1, 5, 3)", 1);
        row("greatest null", "GREATEST(1, NULL)", null);
        row("coalesce", "COALESCE(NULL, NULL, 3)", 3);
        // NULL behaves as empty text in a concatenation. SQLite's || would make the whole result
        // NULL.
        row("concat null", "'a' || NULL || 'b'", "ab");
        row("concat all null", "NULL || ''", null);
        row("concat number", "'n=' || 1.5 || '/' || 7", "n=1.5/7");
        // Two integers divide to 3.5, where SQLite would give 3. When the division comes out even,
        // as in the next row, the result is an integer again.
        row("division not integer", "7 / 2", 3.5);
        row("division exact", "6 / 2", 3);
        // Binary addition gives 0.30000000000000004. The rows down to the CASE require decimal
        // results, because a report that compares a sum with a number depends on them.
        row("decimal sum", "0.1 + 0.2", 0.3);
        row("decimal difference", "100.10 - (50.05 + 50.05)", 0.0);
        row("decimal product", "1.1 * 3", 3.3);
        row("decimal equality in condition", "CASE WHEN 0.1 + 0.2 = 0.3 THEN 'igual' ELSE 'diferente' END", "igual");
        // Negating a zero difference would give the IEEE value -0.0, which prints with a sign.
        // builtins() tests the sign bit for this.
        row("minus zero", "-(0.1 - 0.1)", 0.0);
        row("date plus days", "TO_DATE('31/01/2024', 'DD/MM/YYYY') + 1", "2024-02-01 00:00:00");
        row("date plus half day", "TO_DATE('31/01/2024', 'DD/MM/YYYY') + 0.5", "2024-01-31 12:00:00");
        // Subtracting dates gives a number of days: 29, since February 2024 has a leap day. The
        // months case after it lands on that same day, because 31 January plus one month is cut to
        // the month's last day.
        row("date minus date", "TO_DATE('01/03/2024', 'DD/MM/YYYY') - TO_DATE('01/02/2024', 'DD/MM/YYYY')", 29);
        row("add_months end of month", "ADD_MONTHS(TO_DATE('31/01/2024', 'DD/MM/YYYY'), 1)", "2024-02-29 00:00:00");
        // This row and the next three stand exactly on the ends of the calendar. One step further
        // is an error, tested in errors_data().
        row("date plus days up to the last date", "DATE '9999-12-30' + 1", "9999-12-31 00:00:00");
        row("date minus days down to the first date", "DATE '0001-01-02' - 1", "0001-01-01 00:00:00");
        // 7974 years after 2025 is 9999, the last year allowed; the next row goes 2024 years back
        // to year 1.
        row("add_months up to the last year", "ADD_MONTHS(DATE '2025-12-31', 7974 * 12)", "9999-12-31 00:00:00");
        row("add_months down to the first year", "ADD_MONTHS(DATE '2025-01-31', -2024 * 12)", "0001-01-31 00:00:00");
        // 32767 characters is the longest text accepted. This row and the two after it reach that
        // limit, or one less, through padding, concatenation and replacement: 16383 letters
        // doubled make 32766.
        row("lpad up to the text limit", "LENGTH(LPAD('x', 32767, 'ab'))", 32767);
        row("concatenation up to the text limit", "LENGTH(RPAD('x', 32766) || 'y')", 32767);
        row("replace up to the text limit", "LENGTH(REPLACE(RPAD('a', 16383, 'a'), 'a', 'bb'))", 32766);
        row("empty literal is null", "CASE WHEN '' IS NULL THEN 1 ELSE 0 END", 1);
        // SQLite's LIKE ignores the case of ASCII letters unless told otherwise, which would give
        // 1 here.
        row("like is case-sensitive", "CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END", 0);
        // The star is an ordinary character in a pattern. The text begins with X and the pattern
        // with a star, so they do not match; read as a wildcard it would. The session names in
        // sessionHandOver() rely on this.
        row("like star is plain", "CASE WHEN 'X*BDE*Y' LIKE '*BDE*%' THEN 1 ELSE 0 END", 0);
        row("date literal", "DATE '2024-05-06'", "2024-05-06 00:00:00");
        // The argument is a whole expression: (2.5 + 1) * 2 is 7. Pasting it into the body :N * 2
        // without grouping would give 2.5 + 1 * 2 = 4.5.
        row("stored function without parentheses", "KARVO_MAT.DOBRO(2.5 + 1)", 7.0);
    }

    void builtins()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, expected);
        const QVariant v = scalar(QStringLiteral("SELECT ") + expr + QStringLiteral(" FROM DUAL"));
        if (expected.isNull()) {
            QVERIFY2(v.isNull(), qPrintable(v.toString()));
        } else if (expected.typeId() == QMetaType::Double) {
            QCOMPARE(v.typeId(), int(QMetaType::Double));
            QCOMPARE(v.toDouble(), expected.toDouble()); // exact: decimal results
            // 0.0 and -0.0 compare as equal, so the sign bit is looked at separately.
            if (expected.toDouble() == 0.0)
                QVERIFY2(!std::signbit(v.toDouble()), "negative zero");
        } else if (expected.typeId() == QMetaType::Int) {
            // Either integer type is accepted from the driver, but a double such as 3.0 is not.
            QVERIFY2(v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int, v.typeName());
            QCOMPARE(v.toLongLong(), expected.toLongLong());
        } else {
            // Texts and dates end up here; a date is compared in its stored form, with the time.
            QCOMPARE(v.toString(), expected.toString());
        }
    }

    // Query shapes of the reports against the fixture.
    void queries_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The chain breaks at a different link for each note: 1 reaches city 100 and SP, 2 has a
        // postal code with no row, 3 has no property, and 4 names a property that does not exist.
        // Notes 2 to 4 fall back to their own UF. The optional tables stand first in FROM, so they
        // cannot be joined in the written order.
        QTest::newRow("outer join chain, optional sources listed first")
            << "SELECT N.SEQ, NVL(CI.UF, N.UF) UF"
               " FROM KARVO_FIN.CIDADE CI, KARVO_FIN.CEP CEP, KARVO_PEC.PROPRIEDADE P, KARVO_FIS.NOTA N"
               " WHERE N.PROP = P.ID (+) AND P.CEP = CEP.CEP(+) AND CEP.CIDADE = CI.ID (+)"
               " ORDER BY N.SEQ"
            << "1|SP;2|SC;3|RS;4|GO";
        // The marked constant belongs to the join condition. Note 2 has category 2, whose flag is
        // 0, so the category is left out but the note stays, with NULL.
        QTest::newRow("outer join with constant filter in the join")
            << "SELECT N.SEQ, CP.SEQ FROM KARVO_FIS.NOTA N, KARVO_VEN.CATEGORIA CP"
               " WHERE N.CAT = CP.SEQ (+) AND CP.LIVRO_FISCAL (+) = 1 ORDER BY N.SEQ"
            << "1|1;2|NULL;3|NULL;4|1";
        // Here the flag has no (+) and filters after the join. Note 2 found its category, with
        // flag 0, and is dropped; note 3 found none and passes through IS NULL.
        QTest::newRow("outer join, the other side marked")
            << "SELECT N.SEQ FROM KARVO_FIS.NOTA N, KARVO_VEN.CATEGORIA CP"
               " WHERE CP.SEQ (+) = N.CAT AND (CP.SEQ IS NULL OR CP.LIVRO_FISCAL = 1) ORDER BY 1"
            << "1;3;4";
        // The same table is named once with its schema and once without, and both must lead to one
        // source.
        QTest::newRow("schema.object.column")
            << "SELECT KARVO_FIS.EMPRESA.UF FROM KARVO_FIS.EMPRESA WHERE EMPRESA.CODIGO_EMPRESA = 2" << "MG";
        // Category 1 sums 0.10 and 5, category 2 has 0.20, and note 3 without a category falls
        // into group 0.
        QTest::newRow("group by having exact sum")
            << "SELECT NVL(CAT, 0), SUM(VALOR) FROM KARVO_FIS.NOTA GROUP BY NVL(CAT, 0) HAVING SUM(VALOR) <> 0 ORDER BY 1"
            << "0|-0.3;1|5.1;2|0.2";
        // 0.10 + 0.20 - 0.30 leaves a tiny remainder in binary, which S <> 0 would let through and
        // count as 1. The sum has to be exactly zero.
        QTest::newRow("sum to zero is dropped")
            << "SELECT COUNT(*) FROM (SELECT SUM(VALOR) S FROM KARVO_FIS.NOTA WHERE SEQ < 4) WHERE S <> 0" << "0";
        // The running sum goes 0.1, 0.3, 0, while the empty OVER () gives the total of 0 on each
        // row. Window sums must be as exact as plain ones.
        QTest::newRow("analytic sums")
            << "SELECT SEQ, SUM(VALOR) OVER (ORDER BY SEQ), SUM(VALOR) OVER () FROM KARVO_FIS.NOTA WHERE SEQ < 4 ORDER BY SEQ"
            << "1|0.1|0;2|0.3|0;3|0|0";
        // The inner SUM works per group and the outer one over the groups: -0.3 + 5.1 + 0.2 = 5,
        // repeated on each row.
        QTest::newRow("sum of sums over all rows")
            << "SELECT NVL(CAT, 0), SUM(SUM(VALOR)) OVER () FROM KARVO_FIS.NOTA GROUP BY NVL(CAT, 0) ORDER BY 1"
            << "0|5;1|5;2|5";
        QTest::newRow("average")
            << "SELECT AVG(VALOR) FROM KARVO_FIS.NOTA WHERE SEQ IN (1, 2)" << "0.15";
        // Category 1 holds notes 1 and 4. Numbered by descending SEQ, note 4 is first and note 1
        // second.
        QTest::newRow("row_number partition")
            << "SELECT SEQ, ROW_NUMBER() OVER (PARTITION BY NVL(CAT, 0) ORDER BY SEQ DESC) FROM KARVO_FIS.NOTA ORDER BY SEQ"
            << "1|2;2|1;3|1;4|1";
        // The operators apply from left to right: SP, MG, RS and XX are collected first, then MG
        // is taken away.
        QTest::newRow("union all and minus")
            << "SELECT UF FROM KARVO_FIS.EMPRESA UNION ALL SELECT 'XX' FROM DUAL MINUS SELECT 'MG' FROM DUAL ORDER BY 1"
            << "RS;SP;XX";
        // Companies 1 and 7 are permitted. Category 1 occurs on notes 1 and 4, so the maximum is
        // 4; nothing matches 7 and the subquery gives NULL, with its row kept.
        QTest::newRow("exists and scalar subquery")
            << "SELECT E.CODIGO_EMPRESA, (SELECT MAX(N.SEQ) FROM KARVO_FIS.NOTA N WHERE N.CAT = E.CODIGO_EMPRESA)"
               " FROM KARVO_FIS.EMPRESA E WHERE EXISTS (SELECT 1 FROM KARVO.EMPRESAS_PERMITIDAS P"
               " WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA) ORDER BY 1"
            << "1|4;7|NULL";
        // SQLite sorts NULL as the smallest value, first in ascending order. The host does the
        // opposite, so both directions need an explicit placement; the next row tests the
        // descending one.
        QTest::newRow("nulls last ascending")
            << "SELECT V FROM (SELECT 1 V FROM DUAL UNION ALL SELECT NULL FROM DUAL UNION ALL SELECT 0 FROM DUAL) ORDER BY V"
            << "0;1;NULL";
        QTest::newRow("nulls first descending")
            << "SELECT V FROM (SELECT 1 V FROM DUAL UNION ALL SELECT NULL FROM DUAL UNION ALL SELECT 0 FROM DUAL) ORDER BY V DESC"
            << "NULL;1;0";
        // DATA is declared as TEXT, yet TO_CHAR has to read it as a date. 202402 and 202403 are
        // greater than 202401, so notes 2 to 4 remain.
        QTest::newRow("month as number")
            << "SELECT SEQ FROM KARVO_FIS.NOTA WHERE TO_NUMBER(TO_CHAR(DATA, 'YYYYMM')) > 202401 ORDER BY SEQ"
            << "2;3;4";
        // A statement as a dialog assembles it: comments between the clauses, from( without a
        // blank, and quoted column names with a blank and accents that the outer WHERE and ORDER
        // BY use. Beta is not permitted, and RS sorts before SP.
        QTest::newRow("search dialog wrapping")
            << "SELECT * FROM (\nselect  /*PRG #2127*/ * from( select codigo_empresa \"Empresa\", '(' ||"
               " TO_CHAR(codigo_empresa,'09') || ') ' || razao_social \"Razão Social\", uf \"UF\""
               " from karvo_fis.empresa where codigo_empresa in (select codigo_empresa from karvo.empresas_permitidas))\n)\n"
               "/* Clausula WHERE */\nWHERE Upper(\"Razão Social\") LIKE '%AÇÃO%' \n/* Clausula ORDER BY */\nORDER BY \"UF\""
            << "7|( 07) Casa da Ação|RS;1|( 01) Ação Ltda|SP";
        // Months and hours may have one digit, fractions of a second are dropped, and a TIMESTAMP
        // without a time means midnight.
        QTest::newRow("DATE and TIMESTAMP literals")
            << "SELECT DATE '2024-2-29', TIMESTAMP '2024-02-01 7:05:09.250', TIMESTAMP '2024-02-01' FROM DUAL"
            << "2024-02-29 00:00:00|2024-02-01 07:05:09|2024-02-01 00:00:00";
        // Note 2 stands exactly on the lower end and is in; note 4 stands exactly on the open
        // upper end and is out.
        QTest::newRow("DATE literal compared")
            << "SELECT SEQ FROM KARVO_FIS.NOTA WHERE DATA >= DATE '2024-02-01' AND DATA < TIMESTAMP '2024-03-01 00:00:00'"
               " ORDER BY SEQ"
            << "2;3";
        // The values are 0.1, 0.2, -0.3 and 5. The first frame adds the row before, so note 3
        // gives 0.2 - 0.3 = -0.1 and note 4 gives -0.3 + 5 = 4.7. The second counts from the row
        // to the end, and the third is the running sum.
        QTest::newRow("window frames")
            << "SELECT SEQ, SUM(VALOR) OVER (ORDER BY SEQ ROWS BETWEEN 1 PRECEDING AND CURRENT ROW),"
               " COUNT(*) OVER (ORDER BY SEQ ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING),"
               " SUM(VALOR) OVER (ORDER BY SEQ RANGE UNBOUNDED PRECEDING)"
               " FROM KARVO_FIS.NOTA ORDER BY SEQ"
            << "1|0.1|4|0.1;2|0.3|3|0.3;3|-0.1|2|0;4|4.7|1|5";
        // A colon inside a comment is no parameter, two hyphens inside a literal start no comment,
        // and a doubled quote is one quote.
        QTest::newRow("comments and a quote in a literal")
            << "SELECT /* :NAO_E_PARAMETRO */ 'it''s -- not a comment' FROM DUAL -- fim" << "it's -- not a comment";
    }

    void queries()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(rows(sql), expected);
    }

    void resultColumnNames()
    {
        // The record is read before any row is fetched. An unquoted alias or column comes out in
        // capitals whatever its case in the statement, and a quoted one keeps its letters.
        QSqlQuery q = OracleEngine::execute(
            m_db, QStringLiteral("select RAZAO_SOCIAL nome, UF, SYSDATE \"Data\" from KARVO_FIS.EMPRESA"));
        const QSqlRecord r = q.record();
        QCOMPARE(r.fieldName(0), QStringLiteral("NOME"));
        QCOMPARE(r.fieldName(1), QStringLiteral("UF"));
        QCOMPARE(r.fieldName(2), QStringLiteral("Data"));
    }

    void parameters()
    {
        // Names come back in capitals, once each, in the order they first appear. The ones inside
        // the literal, the quoted identifier and both comments are skipped, and the line comment
        // ends at the line break, so the last name still counts.
        QCOMPARE(karvo::sql::parameterNames(QStringLiteral(
                     "select :a, ':b', \"c:d\", :A /* :x */, :1 -- :y\n from dual where x = :Data_Final")),
                 QStringList({"A", "1", "DATA_FINAL"}));
        // One name, one value, wherever it stands; names are not case-sensitive.
        QCOMPARE(scalar(QStringLiteral("SELECT :x + :X FROM DUAL"), {{"x", 2}}).toInt(), 4);
        // Missing parameters are NULL; empty text is NULL.
        QVERIFY(scalar(QStringLiteral("SELECT :nada FROM DUAL")).isNull());
        // The text is empty but not a null QString, so it tests the rule for empty text and not
        // the one for missing values.
        QVERIFY(scalar(QStringLiteral("SELECT :t FROM DUAL"), {{"t", QString("")}}).isNull());
        // Dates bind as the stored text, so ranges compare as dates.
        QCOMPARE(rows(QStringLiteral("SELECT SEQ FROM KARVO_FIS.NOTA WHERE TRUNC(DATA) BETWEEN :DATA AND :DATAF ORDER BY 1"),
                      {{"DATA", QDate(2024, 1, 31)}, {"DATAF", QDate(2024, 2, 29)}}),
                 QStringLiteral("1;2;3"));
        QCOMPARE(rows(QStringLiteral("SELECT SEQ FROM KARVO_FIS.NOTA WHERE DATA BETWEEN :DATA AND :DATAF ORDER BY 1"),
                      {{"DATA", QDate(2024, 1, 31)}, {"DATAF", QDate(2024, 2, 29)}}),
                 QStringLiteral("1;2")); // the stored time counts, as in the host: 23:59:59 of the last day is out
        // The bool has to arrive as a number, since it is compared with 1.
        QCOMPARE(scalar(QStringLiteral("SELECT CASE WHEN :b = 1 THEN 'sim' END FROM DUAL"), {{"b", true}}).toString(),
                 QStringLiteral("sim"));
        // A parameter value never changes the statement.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.EMPRESA WHERE RAZAO_SOCIAL = :n"),
                        {{"n", QStringLiteral("x' OR '1'='1")}})
                     .toInt(),
                 0);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The first two cases are failures that SQLite describes in its own words; the test wants
        // them in the host's words and numbers, with the identifier in capitals.
        QTest::newRow("missing table") << "SELECT * FROM KARVO.NAO_EXISTE" << "ORA-00942: table or view does not exist";
        QTest::newRow("missing column") << "SELECT nao_existe FROM DUAL" << "ORA-00904: \"NAO_EXISTE\": invalid identifier";
        // The name in the message is in capitals even though it was quoted. Compare the "engine
        // helper" row below, where a function's quoted name keeps its case.
        QTest::newRow("quoted missing column") << "SELECT 1 FROM KARVO_FIS.EMPRESA ORDER BY \"Nada\""
                                               << "ORA-00904: \"NADA\": invalid identifier";
        QTest::newRow("missing expression") << "SELECT 1 FROM DUAL WHERE" << "ORA-00936: missing expression";
        // x is read as the alias of DUAL, so it is y that is left over.
        QTest::newRow("not properly ended") << "SELECT 1 FROM DUAL x y" << "ORA-00933: SQL command not properly ended";
        QTest::newRow("not a statement") << "FOO BAR" << "ORA-00900: invalid SQL statement";
        QTest::newRow("unterminated string") << "SELECT 'abc FROM DUAL" << "ORA-01756: quoted string not properly terminated";
        QTest::newRow("invalid number") << "SELECT TO_NUMBER('abc') FROM DUAL" << "ORA-01722: invalid number";
        QTest::newRow("text in arithmetic") << "SELECT 'x' + 1 FROM DUAL" << "ORA-01722: invalid number";
        QTest::newRow("division by zero") << "SELECT 1 / 0 FROM DUAL" << "ORA-01476: divisor is equal to zero";
        // CODIGO_EMPRESA is the primary key and company 1 already exists.
        QTest::newRow("unique") << "INSERT INTO KARVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'x')"
                                << "ORA-00001: unique constraint violated";
        QTest::newRow("unknown procedure") << "BEGIN KARVO.NAO_EXISTE; END;" << "ORA-06550: PLS-00201: identifier 'KARVO.NAO_EXISTE' must be declared";
        // The function is declared with one parameter, N, and gets two arguments.
        QTest::newRow("wrong arguments") << "SELECT KARVO_MAT.DOBRO(1, 2) FROM DUAL" << "ORA-06553: PLS-306: wrong number or types of arguments in call to 'KARVO_MAT.DOBRO'";
        QTest::newRow("wrong role password") << "SET ROLE KARVO_USER IDENTIFIED BY Errada1" << "ORA-01979: missing or invalid password for role 'KARVO_USER'";
        QTest::newRow("unknown role") << "SET ROLE NINGUEM IDENTIFIED BY x" << "ORA-01919: role 'NINGUEM' does not exist";
        // Day 30 is valid in other months, which gives ORA-01839. Day 32 is valid in no month and
        // gives ORA-01847 further down.
        QTest::newRow("day past the month's end") << "SELECT TO_DATE('30/02/2024', 'DD/MM/YYYY') FROM DUAL"
                                                  << "ORA-01839: date not valid for month specified";
        QTest::newRow("29 February of a common year") << "SELECT TO_DATE('29/02/2023', 'DD/MM/YYYY') FROM DUAL"
                                                      << "ORA-01839: date not valid for month specified";
        QTest::newRow("day no month has") << "SELECT TO_DATE('32/01/2024', 'DD/MM/YYYY') FROM DUAL"
                                          << "ORA-01847: day of month must be between 1 and last day of month";
        // Texts and dates stay within the host's limits.
        const QString tooLong = QStringLiteral("ORA-01489: result of string concatenation is too long");
        // A text of this length could not be built at all, so the size has to be refused before
        // the padding begins.
        QTest::newRow("lpad to 1e18") << "SELECT LPAD('x', 1e18) FROM DUAL" << tooLong;
        QTest::newRow("rpad past the text limit") << "SELECT RPAD('x', 32768, 'y') FROM DUAL" << tooLong;
        // One character more than the longest text accepted in builtins_data(): 32767 + 1.
        QTest::newRow("concatenation past the text limit") << "SELECT RPAD('x', 32767) || 'y' FROM DUAL" << tooLong;
        // Each half is within the limit and just the result, 40000 characters, is not. LENGTH
        // would return a short number, so the check must act on the value in between.
        QTest::newRow("concatenation doubling") << "SELECT LENGTH(RPAD('x', 20000) || RPAD('x', 20000)) FROM DUAL"
                                                << tooLong;
        QTest::newRow("replace past the text limit")
            << "SELECT REPLACE(RPAD('a', 20000, 'a'), 'a', 'aa') FROM DUAL" << tooLong;
        const QString year = QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
        QTest::newRow("date past 9999-12-31") << "SELECT DATE '9999-12-31' + 1 FROM DUAL" << year;
        QTest::newRow("date before year 1") << "SELECT DATE '0001-01-01' - 1 FROM DUAL" << year;
        // A number of days this large would overflow ordinary date arithmetic; it must end in the
        // same error as a step of one day past the end.
        QTest::newRow("sysdate plus 1e15") << "SELECT SYSDATE + 1e15 FROM DUAL" << year;
        QTest::newRow("sysdate minus 1e300") << "SELECT SYSDATE - 1e300 FROM DUAL" << year;
        QTest::newRow("add_months 1e10") << "SELECT ADD_MONTHS(DATE '2025-01-31', 1e10) FROM DUAL" << year;
        // 2025 years back from 2025 leads to year 0, one year before the last value that is
        // accepted in builtins_data().
        QTest::newRow("add_months before year 1") << "SELECT ADD_MONTHS(DATE '2025-01-31', -2025 * 12) FROM DUAL"
                                                  << year;
        // 13:00 is past noon, so the date rounds up to the next day, which would fall in the year
        // 10000.
        QTest::newRow("round up past 9999")
            << "SELECT ROUND(TO_DATE('31/12/9999 13:00:00', 'DD/MM/YYYY HH24:MI:SS')) FROM DUAL" << year;
        // July is in the second half of the year and rounds up to the next 1 January, again in the
        // year 10000.
        QTest::newRow("round to the year past 9999")
            << "SELECT ROUND(TO_DATE('31/07/9999', 'DD/MM/YYYY'), 'YYYY') FROM DUAL" << year;
        QTest::newRow("to_date of year 0") << "SELECT TO_DATE('01/01/0000', 'DD/MM/YYYY') FROM DUAL" << year;
        // Only the dialect's functions and the catalogue's routines are callable.
        QTest::newRow("fts3_tokenizer") << "SELECT fts3_tokenizer('simple') FROM DUAL"
                                        << "ORA-00904: \"FTS3_TOKENIZER\": invalid identifier";
        // SQLite knows this function, but the dialect does not, so the name is refused as unknown
        // and is not passed through.
        QTest::newRow("printf") << "SELECT printf('%.*c', 1000, 'x') FROM DUAL"
                                << "ORA-00904: \"PRINTF\": invalid identifier";
        QTest::newRow("engine helper") << "SELECT \"k_user\"() FROM DUAL"
                                       << "ORA-00904: \"k_user\": invalid identifier";
        // The body of a stored routine is held to the same list of functions as a statement
        // written directly.
        QTest::newRow("load_extension in a stored routine's body")
            << "BEGIN KARVO.CARREGA; END;" << "ORA-00904: \"LOAD_EXTENSION\": invalid identifier";
        // Literals and window frames are checked, never passed on as written.
        QTest::newRow("DATE literal with a quote") << "SELECT DATE '2025-01-01'' OR ''1' FROM DUAL"
                                                   << "ORA-01861: literal does not match format string";
        // A DATE literal takes a date alone; the same text after TIMESTAMP would be valid.
        QTest::newRow("DATE literal with a time") << "SELECT DATE '2025-01-01 10:00:00' FROM DUAL"
                                                  << "ORA-01861: literal does not match format string";
        // 2025 is not a leap year. The form is right, so the error is about the day and not about
        // the format.
        QTest::newRow("DATE literal, no such day") << "SELECT DATE '2025-02-29' FROM DUAL"
                                                   << "ORA-01839: date not valid for month specified";
        QTest::newRow("TIMESTAMP literal, no such hour") << "SELECT TIMESTAMP '2025-02-28 24:00:00' FROM DUAL"
                                                         << "ORA-01850: hour must be between 0 and 23";
        // SQLite itself accepts EXCLUDE in a frame. The dialect's frame ends after PRECEDING, so a
        // closing parenthesis is what is expected there.
        QTest::newRow("window frame, other words")
            << "SELECT COUNT(*) OVER (ORDER BY SEQ ROWS 1 PRECEDING EXCLUDE CURRENT ROW) FROM KARVO_FIS.NOTA"
            << "ORA-00907: missing right parenthesis";
        // The number of rows in a frame must be whole, and the next case shows that a text is
        // refused the same way.
        QTest::newRow("window frame, fraction") << "SELECT COUNT(*) OVER (ORDER BY SEQ ROWS 1.5 PRECEDING) FROM KARVO_FIS.NOTA"
                                                << "ORA-00905: missing keyword";
        QTest::newRow("window frame, text") << "SELECT COUNT(*) OVER (ORDER BY SEQ ROWS 'x' PRECEDING) FROM KARVO_FIS.NOTA"
                                            << "ORA-00905: missing keyword";
    }

    // Text nested past the bound, or a chain long enough to build as deep a
    // tree, is refused with an error instead of exhausting the stack; nesting
    // within the bound still runs.
    void nesting_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // nested("(", "1", ")", 2) gives "((1))": the opening part, the core and the closing part,
        // with both ends repeated n times.
        auto nested = [](const QString &open, const QString &inner, const QString &close, int n) {
            return open.repeated(n) + inner + close.repeated(n);
        };
        // SQLite's parser takes about 30 nested calls in the SQL written for
        // it; deeper statements get the same error from there.
        const QString tooDeep = QStringLiteral("ORA-00907");
        // Pairs marked "within" keep the bound from being set too low; their partners with
        // thousands of levels keep it from being missing.
        QTest::newRow("parentheses, within") << "SELECT " + nested("(", "1", ")", 150) + " FROM DUAL" << "1";
        QTest::newRow("parentheses") << "SELECT " + nested("(", "1", ")", 5000) + " FROM DUAL" << tooDeep;
        QTest::newRow("function calls, within") << "SELECT " + nested("ABS(", "-2", ")", 20) + " FROM DUAL" << "2";
        QTest::newRow("function calls") << "SELECT " + nested("ABS(", "1", ")", 5000) + " FROM DUAL" << tooDeep;
        // Each minus is followed by a blank, because two hyphens together would comment out the
        // rest of the statement.
        QTest::newRow("unary minus") << "SELECT " + QStringLiteral("- ").repeated(5000) + "SEQ FROM KARVO_FIS.NOTA"
                                     << tooDeep;
        QTest::newRow("NOT") << "SELECT 1 FROM DUAL WHERE " + QStringLiteral("NOT ").repeated(5000) + "1 = 1" << tooDeep;
        QTest::newRow("+ chain, within") << "SELECT 0" + QStringLiteral(" + 1").repeated(20) + " FROM DUAL" << "20";
        // A chain has no nesting in its text, but each + takes the sum so far as its left operand,
        // so the tree is as deep as the chain is long.
        QTest::newRow("+ chain") << "SELECT 0" + QStringLiteral(" + 1").repeated(100000) + " FROM DUAL" << tooDeep;
        QTest::newRow("|| chain") << "SELECT 'a'" + QStringLiteral(" || 'a'").repeated(100000) + " FROM DUAL"
                                  << tooDeep;
        QTest::newRow("AND chain") << "SELECT 1 FROM DUAL WHERE 1 = 1" + QStringLiteral(" AND 1 = 1").repeated(100000)
                                   << tooDeep;
        // Here whole queries are nested, and in the next case queries within a select list. Each
        // takes a different way through the parser, which has to count its depth in both.
        QTest::newRow("inline views")
            << nested("SELECT * FROM (", "SELECT 1 FROM DUAL", ")", 3000) << tooDeep;
        QTest::newRow("scalar subqueries")
            << "SELECT " + nested("(SELECT ", "1", " FROM DUAL)", 3000) + " FROM DUAL" << tooDeep;
        // Each body passes on its own. Just the expansion of six functions into one another, 750
        // minus signs deep, goes past the bound, so the depth also has to be checked after
        // inlining.
        QTest::newRow("inlined functions") << "SELECT KARVO_MAT.FUNDO_5(3) FROM DUAL" << tooDeep;
    }

    void nesting()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // One body serves both kinds of row. If a statement that should run throws, its message
        // does not start with "1" or "20" and the check in the handler fails; if one that should
        // be refused runs, QCOMPARE fails.
        try {
            QCOMPARE(rows(sql), expected);
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
    }

    void errors()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        try {
            QSqlQuery q = OracleEngine::execute(m_db, sql);
            // Some errors, such as a failing conversion, may come up only when a row is read, so
            // the result has to be fetched inside the try block.
            rowsText(q);
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            // The start of the message is compared, so an expected text may leave out details that
            // follow it.
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
    }

    // A note whose two ways find two different states is refused, also when
    // the failing row is not the first one fetched.
    void singleRowSubquery()
    {
        // UNION removes duplicates, so note 1, which finds SP both ways, has a single state. Note
        // 2 finds SP through property 20 and MG through the sale of property 21, which makes two
        // rows. Notes 3 and 4 find none.
        const QString state = QStringLiteral(
            "(SELECT PR.UF FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = N.PROP"
            " UNION SELECT PR.UF FROM KARVO_FIN.VENDA_NOTA VN, KARVO_COOP.PROPRIEDADE_RURAL PR"
            " WHERE VN.NOTA = N.SEQ AND PR.ID = VN.PROP)");
        // Remembered per note, and refused all the same.
        QVERIFY(OracleEngine::translate(m_db, QStringLiteral("SELECT %1 FROM KARVO_FIS.NOTA N").arg(state))
                    .contains(QLatin1String("k_memo_has")));
        // Without note 2 the statement must run: no state at all is NULL, and NVL then takes the
        // note's own UF.
        QCOMPARE(rows(QStringLiteral("SELECT N.SEQ, NVL(%1, N.UF) FROM KARVO_FIS.NOTA N WHERE N.SEQ <> 2 ORDER BY 1")
                          .arg(state)),
                 QStringLiteral("1|SP;3|RS;4|GO"));
        // arg() replaces both places of %1 in the first statement. That one evaluates the state
        // while grouping; the second meets the failing note after a good one, so its error comes
        // during the fetching.
        for (const QString &sql : {QStringLiteral("SELECT NVL(%1, N.UF) UF, COUNT(*) FROM KARVO_FIS.NOTA N GROUP BY NVL(%1, N.UF)"),
                                   QStringLiteral("SELECT N.SEQ, %1 FROM KARVO_FIS.NOTA N ORDER BY N.SEQ")}) {
            try {
                rows(sql.arg(state));
                QFAIL("two states accepted");
            } catch (const EDatabaseError &e) {
                // SQLite would quietly take the first row of such a subquery, so this error has to
                // be produced by the translation.
                QCOMPARE(e.message(), QStringLiteral("ORA-01427: single-row subquery returns more than one row"));
            }
        }
    }

    // Comma-joined sources with (+) marks: an inner source that a WHERE
    // condition ties to an optional one is written after it (so that it can be
    // looked up per row instead of read whole), unless an optional source
    // depends on it in turn; the rows are the host's either way.
    void joinOrder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Company E is tied to CI, the last link of the optional chain. Notes 1 and 3 end up with
        // SP and RS, which belong to companies 1 and 7; no company has SC or GO.
        const QString chain = QStringLiteral(
            " KARVO_FIS.EMPRESA E, KARVO_FIS.NOTA N, KARVO_PEC.PROPRIEDADE P, KARVO_FIN.CEP CEP, KARVO_FIN.CIDADE CI"
            " WHERE N.PROP = P.ID(+) AND P.CEP = CEP.CEP(+) AND CEP.CIDADE = CI.ID(+) AND NVL(CI.UF, N.UF) = E.UF");
        QTest::newRow("inner source tied to the end of an optional chain")
            << QStringLiteral("SELECT N.SEQ, E.CODIGO_EMPRESA FROM") + chain + QStringLiteral(" ORDER BY 1")
            << "1|1;3|7";
        // CP hangs on E, which itself waits for CI. CP is written first in FROM but has to come
        // last in the join. Company 7 has no category, hence NULL.
        QTest::newRow("an optional source depending on the moved inner source")
            << QStringLiteral("SELECT N.SEQ, E.CODIGO_EMPRESA, CP.LIVRO_FISCAL FROM KARVO_VEN.CATEGORIA CP,") + chain
                   + QStringLiteral(" AND E.CODIGO_EMPRESA = CP.SEQ(+) ORDER BY 1")
            << "1|1|1;3|7|NULL";
        // E waits for CP, CP depends on E: E stays ahead of CP.
        QTest::newRow("inner source and optional source waiting for each other")
            << "SELECT N.SEQ, E.CODIGO_EMPRESA, NVL(CP.LIVRO_FISCAL, -1)"
               " FROM KARVO_FIS.NOTA N, KARVO_VEN.CATEGORIA CP, KARVO_FIS.EMPRESA E"
               " WHERE CP.SEQ(+) = E.CODIGO_EMPRESA AND N.CAT = NVL(CP.SEQ, E.CODIGO_EMPRESA) ORDER BY 1, 2"
            << "1|1|1;2|2|0;4|1|1";
        // Every inner source waits for the optional one: the first still leads.
        QTest::newRow("only inner source tied to the optional one")
            << "SELECT N.SEQ FROM KARVO_FIS.NOTA N, KARVO_VEN.CATEGORIA CP"
               " WHERE CP.LIVRO_FISCAL(+) = 1 AND N.CAT = NVL(CP.SEQ, 0) ORDER BY 1"
            << "1;4";
    }

    void joinOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(rows(sql), expected);
        // The rows do not show where a source was written, so these cases also look at the
        // translated text: the company must stand after the join to CI, the table it is compared
        // with.
        if (QByteArray(QTest::currentDataTag()).startsWith("inner source tied")) {
            const QString text = OracleEngine::translate(m_db, sql);
            QVERIFY2(text.indexOf(QLatin1String("\"KARVO_FIS.EMPRESA\""))
                         > text.indexOf(QLatin1String("LEFT JOIN \"KARVO_FIN.CIDADE\"")),
                     qPrintable(text));
        }
    }

    // A function that reads tables, and a correlated scalar subquery, are
    // evaluated once per distinct argument (outer column) within one run of a
    // query. Remembered values must be the ones evaluated each time: NULL
    // arguments and results, repeated arguments, a text and a number that
    // compare differently, the next run after the data changed, and two runs
    // of one text with different parameters fetched in turns.
    void memoisedCalls()
    {
        // Each note appears twice, the second time with S raised by 10, so each argument comes
        // back after others have been evaluated. The second function has "OR :ID IS NULL" in its
        // body: for the note without a property it counts all 3 rows, a result that a NULL key
        // must not lose.
        const QString repeated = QStringLiteral(
            "SELECT X.P, KARVO_MAT.UF_PROPRIEDADE(X.P), KARVO_MAT.PROPRIEDADES(X.P)"
            " FROM (SELECT N.PROP P, N.SEQ S FROM KARVO_FIS.NOTA N"
            " UNION ALL SELECT N.PROP, N.SEQ + 10 FROM KARVO_FIS.NOTA N) X ORDER BY X.S");
        // The rows would be right without remembering too, so the translated text is checked for
        // it first; otherwise the comparison below would prove nothing.
        QVERIFY(OracleEngine::translate(m_db, repeated).contains(QLatin1String("k_memo_has")));
        QCOMPARE(rows(repeated), QStringLiteral("10|SP|1;20|SP|1;NULL|NULL|3;30|NULL|0;"
                                                "10|SP|1;20|SP|1;NULL|NULL|3;30|NULL|0"));

        // The same call in two branches, and the same subquery under two
        // WITH queries of one name that mean different things.
        QCOMPARE(rows(QStringLiteral("SELECT N.SEQ, KARVO_MAT.UF_PROPRIEDADE(N.PROP) FROM KARVO_FIS.NOTA N"
                                     " UNION ALL SELECT N.SEQ + 10, KARVO_MAT.UF_PROPRIEDADE(N.PROP + 1)"
                                     " FROM KARVO_FIS.NOTA N UNION ALL SELECT N.SEQ + 20, KARVO_MAT.UF_PROPRIEDADE(N.PROP)"
                                     " FROM KARVO_FIS.NOTA N ORDER BY 1")),
                 QStringLiteral("1|SP;2|SP;3|NULL;4|NULL;11|NULL;12|MG;13|NULL;14|NULL;21|SP;22|SP;23|NULL;24|NULL"));
        // P is no table here but the name of a WITH query, which each branch defines for itself.
        // %1 shifts SEQ so that the rows of the two branches can be told apart.
        const QString lookup = QStringLiteral(
            "SELECT N.SEQ + %1 S, (SELECT MAX(P.UF) FROM P WHERE P.ID = N.PROP) U FROM KARVO_FIS.NOTA N");
        // Both branches contain the same subquery, letter for letter. In the second, P gives 'XX'
        // for each property; a value remembered under the subquery's text alone would put SP
        // there.
        const QString shadowed =
            QStringLiteral("SELECT * FROM (WITH P AS (SELECT PR.ID, PR.UF FROM KARVO_COOP.PROPRIEDADE_RURAL PR) %1)"
                           " UNION ALL SELECT * FROM (WITH P AS (SELECT PR.ID, 'XX' UF"
                           " FROM KARVO_COOP.PROPRIEDADE_RURAL PR) %2) ORDER BY 1")
                .arg(lookup.arg(0), lookup.arg(10));
        QCOMPARE(rows(shadowed), QStringLiteral("1|SP;2|SP;3|NULL;4|NULL;11|XX;12|XX;13|NULL;14|NULL"));

        // Against the same calls in DML, which is never memoised: '01000'
        // finds its city, the number 1000 compares as text '1000' and does not.
        const QString values = QStringLiteral(
            " FROM (SELECT '01000' K, 1 O FROM DUAL UNION ALL SELECT 1000, 2 FROM DUAL"
            " UNION ALL SELECT '01000', 3 FROM DUAL UNION ALL SELECT 1000, 4 FROM DUAL) V");
        // K holds the text '01000' and the number 1000 in turns. They are equal as numbers, so a
        // key that compared them by value would hand one the other's city.
        const QString keys = QStringLiteral("SELECT V.O, KARVO_MAT.CIDADE_CEP(V.K)") + values + QStringLiteral(" ORDER BY 1");
        QVERIFY(OracleEngine::translate(m_db, keys).contains(QLatin1String("k_memo_has")));
        // Clears key 8 in case an earlier run of statements left rows under it.
        OracleEngine::execute(m_db, QStringLiteral("DELETE KARVO.CLAUSULA_IN WHERE CHAVE = 8"));
        // The insert evaluates the function for each row anew and so provides the values to
        // compare with.
        OracleEngine::execute(m_db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO, CARACTER)"
                                                   " SELECT 8, V.O, KARVO_MAT.CIDADE_CEP(V.K)")
                                        + values);
        QCOMPARE(rows(keys), rows(QStringLiteral("SELECT NUMERO, CARACTER FROM KARVO.CLAUSULA_IN WHERE CHAVE = 8 ORDER BY 1")));
        // Checked against fixed values as well, because two equal results could both be wrong.
        QCOMPARE(rows(keys), QStringLiteral("1|100;2|NULL;3|100;4|NULL"));

        // The next run reads the data as it is then.
        const QString state = QStringLiteral(
            "SELECT N.SEQ, (SELECT MAX(PR.UF) FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = N.PROP + :D)"
            " FROM KARVO_FIS.NOTA N");
        // The parameter :D is used inside the subquery but is no column of the outer query, so it
        // is the same for a whole run and may differ between runs.
        QVERIFY(OracleEngine::translate(m_db, state).contains(QLatin1String("k_memo_has")));
        QCOMPARE(rows(state + QStringLiteral(" ORDER BY 1"), {{QStringLiteral("D"), 0}}),
                 QStringLiteral("1|SP;2|SP;3|NULL;4|NULL"));
        // Changes a value that the run just before has looked up and could have remembered.
        OracleEngine::execute(m_db, QStringLiteral("UPDATE KARVO_COOP.PROPRIEDADE_RURAL SET UF = 'PR' WHERE ID = 10"));
        const QString afterUpdate = rows(state + QStringLiteral(" ORDER BY 1"), {{QStringLiteral("D"), 0}});
        // Restored before the comparison, because a failing QCOMPARE leaves the function and the
        // later tests would find 'PR'.
        OracleEngine::execute(m_db, QStringLiteral("UPDATE KARVO_COOP.PROPRIEDADE_RURAL SET UF = 'SP' WHERE ID = 10"));
        QCOMPARE(afterUpdate, QStringLiteral("1|PR;2|SP;3|NULL;4|NULL"));

        // Two runs fetched in turns, the parameter outside the key.
        QSqlQuery plus0 = OracleEngine::execute(m_db, state, {{QStringLiteral("D"), 0}});
        // Both runs use the same text and the same connection, with D as the one difference. state
        // carries no ORDER BY here: a sort could evaluate a whole run at its first next(), and the
        // two would no longer alternate.
        QSqlQuery plus1 = OracleEngine::execute(m_db, state, {{QStringLiteral("D"), 1}});
        QStringList turns;
        // Takes one row from each run per turn. With D = 0 the properties 10 and 20 give SP and
        // SP; with D = 1 they become 11, which does not exist, and 21, which is in MG. NULL turns
        // into an empty text, hence "SP/;SP/MG;/;/".
        while (plus0.next() && plus1.next())
            turns << plus0.value(1).toString() + u'/' + plus1.value(1).toString();
        OracleEngine::checkFetch(plus0);
        OracleEngine::checkFetch(plus1);
        QCOMPARE(turns.join(u';'), QStringLiteral("SP/;SP/MG;/;/"));

        // Every key twice, the runs fetched in turns: the second time, each
        // run finds the value it evaluated itself.
        const QString twice = QStringLiteral(
            "SELECT X.S, (SELECT MAX(PR.UF) FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = X.P + :D)"
            " FROM (SELECT N.SEQ S, N.PROP P FROM KARVO_FIS.NOTA N"
            " UNION ALL SELECT N.SEQ + 10, N.PROP FROM KARVO_FIS.NOTA N) X");
        QVERIFY(OracleEngine::translate(m_db, twice).contains(QLatin1String("k_memo_has")));
        // By the fifth turn both runs have stored a value for each property. If they shared the
        // store, property 20 would now show the same state on both sides.
        QSqlQuery again0 = OracleEngine::execute(m_db, twice, {{QStringLiteral("D"), 0}});
        QSqlQuery again1 = OracleEngine::execute(m_db, twice, {{QStringLiteral("D"), 1}});
        turns.clear();
        while (again0.next() && again1.next())
            turns << again0.value(1).toString() + u'/' + again1.value(1).toString();
        OracleEngine::checkFetch(again0);
        OracleEngine::checkFetch(again1);
        // The second four turns must repeat the first four exactly.
        QCOMPARE(turns.join(u';'), QStringLiteral("SP/;SP/MG;/;/;SP/;SP/MG;/;/"));
    }

    // A grouping over a grouped inline view whose aggregates are sums of the
    // view's sums, grouped on expressions of the view's keys, is written as one
    // grouping; anything else keeps both. Either way the rows are those of the
    // two levels (an outer WHERE keeps them apart).
    void nestedSums_data()
    {
        // "outer" and "inner" are the two select levels, and "folds" says whether the translation
        // may merge them into one grouping.
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("groupBy");
        QTest::addColumn<bool>("folds");
        QTest::addColumn<QString>("expected");
        // SEQ is among the keys and differs for each note, so each group of the view holds one
        // note. Its sum and its maximum are then the same value and its count is 1.
        const QString perNote = QStringLiteral("SELECT N.CAT C, N.UF, N.SEQ, SUM(N.VALOR) V, MAX(N.VALOR) M, COUNT(*) L"
                                               " FROM KARVO_FIS.NOTA N GROUP BY N.CAT, N.UF, N.SEQ");
        // Category 1 adds 0.1 and 5. NVL and + 1 around the sums do not stand in the way: what
        // matters is that the aggregates inside are sums of the view's sums.
        QTest::newRow("sums of sums per key") << "X.C, NVL(SUM(X.V), 0) V, SUM(X.V) + 1 W" << perNote << "X.C" << true
                                              << "1|5.1|6.1;2|0.2|1.2;NULL|-0.3|0.7";
        // K is computed from UF, which is a key of the view, so grouping the notes on the same
        // expression gives the same groups.
        QTest::newRow("a key made of the view's keys")
            << "X.K, SUM(X.V)"
            << "SELECT SUBSTR(N.UF, 1, 1) K, N.SEQ, SUM(N.VALOR) V FROM KARVO_FIS.NOTA N GROUP BY N.UF, N.SEQ"
            << "X.K" << true << "G|5;P|0.1;R|-0.3;S|0.2";
        // COUNT(*) counts the view's groups; in a single grouping it would count notes. With one
        // note per group the rows would be equal, so it is the number of GROUP BY clauses that
        // shows the two levels were kept.
        QTest::newRow("counting the view's groups") << "X.C, COUNT(*), SUM(X.L)" << perNote << "X.C" << false
                                                    << "1|2|2;2|1|1;NULL|1|1";
        QTest::newRow("a sum of maxima") << "X.C, SUM(X.M)" << perNote << "X.C" << false << "1|5.1;2|0.2;NULL|-0.3";
        // The outer key is itself a sum. It is not known until the inner grouping is done, so one
        // level cannot replace two.
        QTest::newRow("grouped on a sum") << "X.V, SUM(X.V)" << perNote << "X.V" << false
                                          << "-0.3|-0.3;0.1|0.1;0.2|0.2;5|5";
        // HAVING removes groups of the view before the outer sum: note 3 with -0.3 goes, and with
        // it the whole group without a category.
        QTest::newRow("a view with HAVING")
            << "X.C, SUM(X.V)" << perNote + QStringLiteral(" HAVING SUM(N.VALOR) > 0") << "X.C" << false
            << "1|5.1;2|0.2";
    }

    void nestedSums()
    {
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        QFETCH(QString, groupBy);
        QFETCH(bool, folds);
        QFETCH(QString, expected);
        // The call with several arguments replaces its markers in one pass, so the "%1" put in for
        // %3 survives as a new marker: the place of the optional WHERE filled in below.
        const QString sql =
            QStringLiteral("SELECT %1 FROM (%2) X %3 GROUP BY %4 ORDER BY 1").arg(outer, inner, QStringLiteral("%1"), groupBy);
        // "one" has no outer WHERE and may be merged. "apart" gets a condition that is true for
        // each row, which keeps the two levels and so provides the reference result.
        const QString one = sql.arg(QString()), apart = sql.arg(QStringLiteral("WHERE 1 = 1"));
        // Counts the clauses in the translated text: one after merging, two otherwise.
        QCOMPARE(OracleEngine::translate(m_db, one).count(QLatin1String("GROUP BY")), folds ? 1 : 2);
        QCOMPARE(OracleEngine::translate(m_db, apart).count(QLatin1String("GROUP BY")), 2);
        QCOMPARE(rows(one), expected);
        QCOMPARE(rows(apart), expected);
        // The result columns keep their names (an outer query reads them).
        const QSqlRecord a = OracleEngine::execute(m_db, one).record(), b = OracleEngine::execute(m_db, apart).record();
        // Merging rewrites the select list, so the names have to be compared as well as the
        // values.
        QCOMPARE(a.count(), b.count());
        for (int i = 0; i < a.count(); ++i)
            QCOMPARE(a.fieldName(i), b.fieldName(i));
    }

    // A group key that is a column of a table whose row id is a key written
    // before it, or is equated to one, is not sorted on; every other key is.
    // The rows and their order are the host's either way (without ORDER BY,
    // the groups come in the order of the keys as written).
    void groupKeysFixedByOtherKeys_data()
    {
        QTest::addColumn<QString>("sql");
        // How many keys the translated GROUP BY must still contain, out of those written in the
        // statement.
        QTest::addColumn<int>("keysWritten");
        QTest::addColumn<QString>("expected");
        const QString notes = QStringLiteral(" FROM KARVO_FIS.NOTA N, KARVO_MAT.CATEGORIA_NOTA C");
        // ID is the row id of the category, so N.CAT = C.ID means that CAT fixes NOME. CAT and UF
        // remain. Within category 1, GO still comes before PR, as the order of the keys asks.
        QTest::newRow("equated to an earlier key, in the middle")
            << "SELECT N.CAT, C.NOME, N.UF, SUM(N.VALOR)" + notes
                   + " WHERE N.CAT = C.ID GROUP BY N.CAT, C.NOME, N.UF"
            << 2 << "1|Zeta|GO|5;1|Zeta|PR|0.1;2|Alfa|SC|0.2";
        // The company's own row id is the first key and fixes the name and the UF, so one key is
        // left.
        QTest::newRow("the row id itself a key")
            << "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.UF, COUNT(*) FROM KARVO_FIS.EMPRESA E,"
               " KARVO.EMPRESAS_PERMITIDAS P WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA"
               " GROUP BY E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.UF"
            << 1 << "1|Ação Ltda|SP|1;7|Casa da Ação|RS|1";
        // Works in two steps: CAT fixes the category and so C.EMPRESA, which is equated to the
        // company's row id and so fixes RAZAO_SOCIAL. The middle key counts as fixed although it
        // is itself left out.
        QTest::newRow("through a key left out")
            << "SELECT N.CAT, E.RAZAO_SOCIAL, SUM(N.VALOR)" + notes
                   + ", KARVO_FIS.EMPRESA E WHERE N.CAT = C.ID AND E.CODIGO_EMPRESA = C.EMPRESA"
                     " GROUP BY N.CAT, C.EMPRESA, E.RAZAO_SOCIAL"
            << 1 << "1|Casa da Ação|5.1;2|Ação Ltda|0.2";
        // CAT would fix NOME here too, but NOME comes first and decides the order: Alfa before
        // Zeta. Leaving it out would put category 1 first.
        QTest::newRow("the key it depends on written after it")
            << "SELECT N.CAT, C.NOME, SUM(N.VALOR)" + notes + " WHERE N.CAT = C.ID GROUP BY C.NOME, N.CAT"
            << 2 << "2|Alfa|0.2;1|Zeta|5.1";
        // CAT fixes NOME but is not among the keys. Grouping on the year alone would merge Alfa
        // and Zeta, since the notes are all from 2024.
        QTest::newRow("equated to a column that is no key")
            << "SELECT SUBSTR(N.DATA, 1, 4), C.NOME, COUNT(*)" + notes
                   + " WHERE N.CAT = C.ID GROUP BY SUBSTR(N.DATA, 1, 4), C.NOME"
            << 2 << "2024|Alfa|1;2024|Zeta|2";
        // Note 3 has no category and is joined to both of them through the second half of the OR,
        // so one value of CAT, NULL, has two names. The equality does not hold for each row and
        // fixes nothing.
        QTest::newRow("equated only under OR")
            << "SELECT N.CAT, C.NOME, COUNT(*)" + notes
                   + " WHERE (N.CAT = C.ID OR N.CAT IS NULL) GROUP BY N.CAT, C.NOME ORDER BY 1, 2"
            << 2 << "1|Zeta|2;2|Alfa|1;NULL|Alfa|1;NULL|Zeta|1";
        // The table's key is a text, not a row id. The number 1 equals both '1' and '01', so
        // category 1 has two group names and both keys are needed.
        QTest::newRow("a text key meeting a number")
            << "SELECT N.CAT, G.NOME, COUNT(*) FROM KARVO_FIS.NOTA N, KARVO_MAT.GRUPO G"
               " WHERE N.CAT = G.CODIGO GROUP BY N.CAT, G.NOME ORDER BY 1, 2"
            << 2 << "1|Um|2;1|Zero um|2";
    }

    void groupKeysFixedByOtherKeys()
    {
        QFETCH(QString, sql);
        QFETCH(int, keysWritten);
        QFETCH(QString, expected);
        const QString text = OracleEngine::translate(m_db, sql);
        // Looks for the last GROUP BY, the one of the outer query, in case an inner query has its
        // own.
        const qsizetype from = text.lastIndexOf(QLatin1String(" GROUP BY "));
        QVERIFY2(from > 0, qPrintable(text));
        // Counts keys by the commas between them, so the count starts at 1: two commas mean three
        // keys.
        int keys = 1, depth = 0;
        // 10 is the length of " GROUP BY " with its blanks. The scan ends at an ORDER BY or at the
        // end of the text.
        for (qsizetype i = from + 10; i < text.size() && !text.mid(i).startsWith(QLatin1String(" ORDER BY ")); ++i) {
            const QChar ch = text[i];
            // Commas inside parentheses belong to function arguments. SUBSTR(N.DATA, 1, 4)
            // followed by C.NOME has one comma at depth 0 and so counts as two keys.
            depth += ch == u'(' ? 1 : ch == u')' ? -1 : 0;
            keys += ch == u',' && depth == 0 ? 1 : 0;
        }
        QVERIFY2(keys == keysWritten, qPrintable(text));
        QCOMPARE(rows(sql), expected);
    }

    // The translation and SQLite's plan for it, as an indented tree.
    void plan()
    {
        const QString sql = QStringLiteral(
            "SELECT N.SEQ, (SELECT MAX(PR.UF) FROM KARVO_COOP.PROPRIEDADE_RURAL PR WHERE PR.ID = N.PROP)"
            " FROM KARVO_FIS.NOTA N WHERE N.SEQ = :SEQ");
        const QStringList lines = OracleEngine::plan(m_db, sql, {{QStringLiteral("SEQ"), 1}});
        // The list starts with the translation and an empty line, so more than three lines means
        // at least two steps of the plan.
        QVERIFY2(lines.size() > 3, qPrintable(lines.join(u'\n')));
        QCOMPARE(lines[0], OracleEngine::translate(m_db, sql));
        QCOMPARE(lines[1], QString());
        // A step is "- " and a text, set in by two blanks for each level; an odd number of blanks
        // does not match.
        const QRegularExpression step(QStringLiteral("^(  )*- \\S"));
        for (const QString &line : lines.mid(2))
            QVERIFY2(step.match(line).hasMatch(), qPrintable(line));
        // The outer table must appear once at the top level, with no indentation. It is named by
        // its alias, N. SEQ has no index in this schema, so SQLite reads the table through.
        QVERIFY2(lines.mid(2).filter(QRegularExpression(QStringLiteral("^- SCAN N\\b"))).size() == 1,
                 qPrintable(lines.join(u'\n')));
        // The correlated subquery's steps stand under it.
        QVERIFY2(!lines.mid(2).filter(QRegularExpression(QStringLiteral("^  +- (SCAN|SEARCH) PR\\b"))).isEmpty(),
                 qPrintable(lines.join(u'\n')));
        // A block is not a single query, so there is nothing to explain and the list is empty.
        QVERIFY(OracleEngine::plan(m_db, QStringLiteral("BEGIN NULL; END;")).isEmpty());
    }

    void blocksAndRoutines()
    {
        // The password is compared with the digest that initTestCase() stored for this role.
        OracleEngine::execute(m_db, QStringLiteral("SET ROLE KARVO_USER IDENTIFIED BY Segredo123"));
        OracleEngine::execute(m_db, QStringLiteral("BEGIN KARVO.SET_NLS_PARAMETERS; END;"));
        // The parameter passes through the block into the procedure's own :EMPRESA and from there
        // into the session table that GET_EMPRESA reads.
        OracleEngine::execute(m_db, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;"),
                              {{"empresa", 3.0}});
        // A function without arguments may be called with or without parentheses and in any case
        // of letters; the two lines test both.
        QCOMPARE(scalar(QStringLiteral("select KARVO.PKG_KARVO.Get_Empresa EMPRESA from dual")).toInt(), 3);
        QCOMPARE(scalar(QStringLiteral("select KARVO.PKG_KARVO.GET_EMPRESA() from dual")).toInt(), 3);
        // A second call replaces the value. NOME is the primary key of the session table, so the
        // procedure has to delete the old row before it inserts, or this call would fail.
        OracleEngine::execute(m_db, QStringLiteral("BEGIN\n  KARVO.PKG_KARVO.SET_EMPRESA(7);END;"));
        // The function stands in a condition here, without parentheses, where it could be mistaken
        // for a column.
        QCOMPARE(scalar(QStringLiteral("SELECT RAZAO_SOCIAL FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = KARVO.PKG_KARVO.GET_EMPRESA")).toString(),
                 QStringLiteral("Casa da Ação"));
        QSqlQuery q = OracleEngine::execute(m_db, QStringLiteral("select karvo.pkg_erro.mensagem_erro(:1) mensagem from dual"),
                                            {{"1", QStringLiteral("falhou")}});
        QVERIFY(q.next());
        QCOMPARE(q.record().fieldName(0), QStringLiteral("MENSAGEM"));
        QCOMPARE(q.value(0).toString(), QStringLiteral("Erro: falhou"));

        // A failing block leaves nothing of its work behind.
        OracleEngine::execute(m_db, QStringLiteral("DELETE KARVO.CLAUSULA_IN WHERE CHAVE = :Chave"), {{"Chave", 9}});
        // The first INSERT is valid by itself and the second names a missing table. The failure
        // must cancel both.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 OracleEngine::execute(m_db, QStringLiteral(
                                     "BEGIN INSERT INTO KARVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (9, 1);"
                                     " INSERT INTO KARVO.NAO_EXISTE VALUES (1); END;")));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 9")).toInt(), 0);
    }

    void sessionHandOver()
    {
        OracleEngine::execute(m_db, QStringLiteral(
            "INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '3', 2)"));
        // A decoy: the name contains *BDE* but does not start with it, so it must stay out of the
        // SELECT and survive the DELETE.
        OracleEngine::execute(m_db, QStringLiteral(
            "INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES ('X*BDE*Y', 'z', 1)"));
        OracleEngine::execute(m_db, QStringLiteral(
            "INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES ('*BDE*DEFAULT COMPANY', '2', 1)"));
        // The star columns come in the order in which the session table declares them, and the
        // sort on N_VALUE turns the order of insertion round.
        QCOMPARE(rows(QStringLiteral("select * from karvo.karvo_session where name like '*BDE*%' order by n_value")),
                 QStringLiteral("*BDE*DEFAULT COMPANY|2|1;*BDE*LANGUAGE|3|2"));
        // The host allows DELETE without FROM, which SQLite's grammar does not.
        OracleEngine::execute(m_db, QStringLiteral("delete karvo.karvo_session where name like '*BDE*%'"));
        QCOMPARE(rows(QStringLiteral("select name from karvo.karvo_session")), QStringLiteral("X*BDE*Y"));
    }

    // Session tables belong to one connection: two connections on one file
    // see only their own rows and their own current company.
    void sessionTablesArePrivate()
    {
        QSqlDatabase other = open(QStringLiteral("other"));
        OracleEngine::execute(m_db, QStringLiteral("DELETE KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
        // The parameter is the text "7", but NUMERO is numeric, so it is stored as the number and
        // later finds company 7.
        OracleEngine::execute(m_db, QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )"),
                              {{"CHAVE", 1}, {"DADOS", QStringLiteral("7")}});
        // Both connections set a company before either is read, so a shared table would show the
        // later value, 2, on both sides.
        OracleEngine::execute(m_db, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        OracleEngine::execute(other, QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(2); END;"));
        // scalar() works on m_db alone, so this takes the connection as an argument.
        auto value = [](const QSqlDatabase &db, const QString &sql) {
            QSqlQuery q = OracleEngine::execute(db, sql);
            return q.next() ? q.value(0) : QVariant();
        };
        const QString inList = QStringLiteral(
            "SELECT COUNT(*) FROM KARVO_FIS.EMPRESA WHERE CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)");
        QCOMPARE(value(m_db, inList).toInt(), 1);
        QCOMPARE(value(other, inList).toInt(), 0);
        const QString company = QStringLiteral("select KARVO.PKG_KARVO.Get_Empresa EMPRESA from dual");
        QCOMPARE(value(m_db, company).toInt(), 1);
        QCOMPARE(value(other, company).toInt(), 2);
        // The local handle has to be emptied before the name is removed, as in cleanupTestCase().
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // Files from anywhere. A session table's row is read as names and types
    // and the table written from them: a row that is anything else refuses
    // the whole file, and nothing of its text runs (here: it would attach and
    // write another file). A file cut short is refused as damaged.
    void craftedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("cut"); // pages cut off the file's end
        QTest::addColumn<QString>("refusal"); // empty: the table is made
        // If this text ran, it would create attached.db. The presence of that file is what
        // craftedFiles() looks for.
        const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS PWN; CREATE TABLE PWN.T(X)")
                                   .arg(m_dir.filePath(QStringLiteral("attached.db")));
        const QString notColumns = QStringLiteral("ORA-00902: invalid datatype");
        QTest::newRow("the host's columns") << "KARVO.CLAUSULA_IN"
                                            << "CHAVE INTEGER NOT NULL, NUMERO NUMERIC, CARACTER TEXT, DATA DATE"
                                            << 0 << "";
        // The comma inside NUMERIC(15, 2) must not be taken for the end of a column. Lower case
        // and a line break are accepted too.
        QTest::newRow("sizes, keys, lower case, line breaks")
            << "KARVO_FIS.PENDENTE" << "id integer primary key,\n valor NUMERIC(15, 2) NOT NULL UNIQUE, nome VARCHAR2(60)"
            << 0 << "";
        // The first parenthesis would close the column list and the trailing hyphens would comment
        // out what follows it. Read as columns, the text simply is not a list of names and types.
        QTest::newRow("a script after the columns") << "KARVO.X" << "A INTEGER); " + attach + "; --" << 0 << notColumns;
        // The same with the table name, where a quote would end the identifier early. A bad name
        // has its own error, separate from the one for bad columns.
        QTest::newRow("a script in the name") << "KARVO.X\" (A INTEGER); " + attach + "; --" << "A INTEGER" << 0
                                              << "ORA-00903: invalid table name";
        // A default may be an expression, and so may a check in the next case. Neither is a name
        // with a type, so both are refused even when harmless.
        QTest::newRow("a default expression") << "KARVO.X" << "A INTEGER DEFAULT (1)" << 0 << notColumns;
        QTest::newRow("a check") << "KARVO.X" << "A INTEGER CHECK (A > 0)" << 0 << notColumns;
        QTest::newRow("a type that is a word of SQL") << "KARVO.X" << "A AS" << 0 << notColumns;
        QTest::newRow("no columns") << "KARVO.X" << "" << 0 << notColumns;
        QTest::newRow("an empty column") << "KARVO.X" << "A INTEGER,, B TEXT" << 0 << notColumns;
        // A name has at most a schema and an object.
        QTest::newRow("three-part name") << "A.B.C" << "A INTEGER" << 0 << "ORA-00903: invalid table name";
        // The row itself is valid here; the file is what is wrong, and the error has to say so.
        QTest::newRow("cut short by one page") << "KARVO.CLAUSULA_IN" << "CHAVE INTEGER" << 1
                                               << "ORA-01578: ORACLE data block corrupted (the database file is damaged)";
    }
    void craftedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, columns);
        QFETCH(int, cut);
        QFETCH(QString, refusal);
        // Clears what an earlier row may have left, so that the check at the end speaks of this
        // row.
        QFile::remove(m_dir.filePath(QStringLiteral("attached.db")));
        // Each row gets a file of its own, named after its tag, with the blanks replaced.
        const QString path = m_dir.filePath(QStringLiteral("session_%1.db").arg(QString::fromUtf8(QTest::currentDataTag())).replace(u' ', u'_'));
        {
            QSqlDatabase setup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            setup.setDatabaseName(path);
            QVERIFY(setup.open());
            QSqlQuery q(setup);
            // Creates SYS.SESSION_TABLES, the second statement of the schema, and nothing else, so
            // the other catalogue tables are missing from this file.
            QVERIFY(q.exec(QString::fromUtf8(kSchema[1])));
            // The values are bound, so quotes in a name reach the table exactly as the data row
            // gives them.
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"SYS.SESSION_TABLES\" VALUES (?, ?)")));
            q.addBindValue(name);
            q.addBindValue(columns);
            QVERIFY(q.exec());
            // The cut is made in whole pages, so the page size has to be asked from SQLite while
            // the file is still open.
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
            const int pageSize = q.value(0).toInt();
            // Releases the statement first, since an active one would still hold the connection
            // when it is closed.
            q = QSqlQuery();
            setup.close();
            QFile file(path);
            // With cut 0 the size stays the same, so the rows that need a whole file go through
            // this line too.
            QVERIFY(file.resize(file.size() - cut * pageSize));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crafted"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // A refusal may come from install or from the first statement; both are caught here
            // and end in the same variable.
            try {
                OracleEngine::install(db);
                QSqlQuery q = OracleEngine::execute(db, QStringLiteral("SELECT COUNT(*) FROM ") + name);
                QVERIFY(q.next());
                // Reached when nothing was refused: the table named in the row exists and is
                // empty.
                QCOMPARE(q.value(0).toInt(), 0);
            } catch (const EDatabaseError &e) {
                error = e.message();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("crafted"));
        // Checked for each row, before the message, so a script that ran is reported even if an
        // error came afterwards.
        QVERIFY2(!QFile::exists(m_dir.filePath(QStringLiteral("attached.db"))), "the row ran as SQL");
        // An empty refusal needs its own branch, because any message starts with an empty text and
        // would pass the check below.
        if (refusal.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.startsWith(refusal), qPrintable(error));
    }

    // What the engine does not use is off on its connections, whatever runs
    // on them: the FTS3 tokenizer's pointers, extensions, the statements that
    // corrupt a file on purpose.
    void unusedFeaturesAreOff_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected"); // the first value, or "error"
        QTest::newRow("fts3 tokenizer registration")
            << "SELECT fts3_tokenizer('simple', fts3_tokenizer('simple'))" << "error";
        QTest::newRow("extension loading") << "SELECT load_extension('libnada')" << "error";
        QTest::newRow("writable schema") << "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql WHERE 0"
                                         << "error";
        QTest::newRow("journal off") << "PRAGMA journal_mode = OFF; PRAGMA journal_mode" << "delete";
    }
    void unusedFeaturesAreOff()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // A plain query on the engine's connection, past the translation, so the settings of the
        // connection itself are what answers.
        QSqlQuery q(m_db);
        QString value = QStringLiteral("error");
        // The driver runs one statement per exec(), so the text is split. Each statement
        // overwrites the value and the last one decides.
        for (const QString &statement : sql.split(QLatin1String("; ")))
            value = q.exec(statement) ? (q.next() ? q.value(0).toString() : QString()) : QStringLiteral("error");
        q.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
        q.finish();
        QCOMPARE(value, expected);
    }

    // The server clock stopped by CLOCK_FIXED and moved by CLOCK_OFFSET_DAYS,
    // in whole seconds of the wall clock: no time zone, no daylight saving.
    void sysdateFollowsClockSettings_data()
    {
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed") << "2025-01-15 10:20:30" << "0" << "2025-01-15 10:20:30";
        // Two days back from 26 October 02:30 is the 24th at 02:30, and twelve hours more give the
        // 23rd at 14:30. Counting through local time with a clock change in between would be an
        // hour off.
        QTest::newRow("two and a half days back over a daylight-saving change")
            << "2025-10-26 02:30:00" << "-2.5" << "2025-10-23 14:30:00";
        QTest::newRow("half a day forward over new year") << "2025-12-31 18:00:00" << "0.5" << "2026-01-01 06:00:00";
        // One day forward must keep the time of day, 23:59:59, even where the following night is
        // an hour shorter.
        QTest::newRow("forward over the spring change") << "2025-03-08 23:59:59" << "1" << "2025-03-09 23:59:59";
    }
    void sysdateFollowsClockSettings()
    {
        QFETCH(QString, fixed);
        QFETCH(QString, offset);
        QFETCH(QString, expected);
        // CLOCK_FIXED has no row in the schema and is inserted, while the offset has one and is
        // updated. The map's key V serves :v because parameter names ignore case.
        OracleEngine::execute(m_db, QStringLiteral("INSERT INTO SYS.SETTINGS (NAME, VALUE) VALUES ('CLOCK_FIXED', :v)"),
                              {{QStringLiteral("V"), fixed}});
        OracleEngine::execute(m_db, QStringLiteral("UPDATE SYS.SETTINGS SET VALUE = :v WHERE NAME = 'CLOCK_OFFSET_DAYS'"),
                              {{QStringLiteral("V"), offset}});
        const QString server = scalar(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")).toString();
        // Both settings are put back before the comparison, so a failing row does not leave the
        // clock stopped for the tests after it.
        OracleEngine::execute(m_db, QStringLiteral("DELETE FROM SYS.SETTINGS WHERE NAME = 'CLOCK_FIXED'"));
        OracleEngine::execute(m_db, QStringLiteral("UPDATE SYS.SETTINGS SET VALUE = '0' WHERE NAME = 'CLOCK_OFFSET_DAYS'"));
        QCOMPARE(server, expected);
    }

    // Without CLOCK_FIXED the server clock is the local wall clock.
    void sysdateReadsTheLocalClock()
    {
        // The fields run from year to second with fixed widths, so comparing the texts compares
        // the times.
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        // The server's time is read between two readings of the local clock and must lie between
        // them, ends included, since all three are cut to whole seconds. A fixed tolerance is not
        // needed.
        const QString before = QDateTime::currentDateTime().toString(format);
        const QString server = scalar(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")).toString();
        const QString after = QDateTime::currentDateTime().toString(format);
        QVERIFY2(before <= server && server <= after, qPrintable(before + " " + server + " " + after));
    }
};

// Builds main() without a GUI application. The moc output is included below because the test class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TestOracleEngine)
#include "tst_oracleengine.moc"
