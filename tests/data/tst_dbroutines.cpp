// The database routines the windows use, against a small host database.

#include "data/dbroutines.h"
#include "common/hostfixture.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

// Calls the database routines as the windows do, without handing them a connection: they find the
// component named "Data_Base", which is attached to the fixture's session. Fixture, component and
// rows are created once and shared, so a test that drops the component or changes the session's
// company puts it back before it ends. Test data is inserted through the fixture, and results are
// checked through it or through the routines' return values. The IN-list tests clear their own
// keys first, so they do not depend on what ran before.
class TestDbRoutines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        fx = std::make_unique<datatest::HostFixture>();
        fx->exec(QStringLiteral("INSERT INTO KARVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, UF) "
                                "VALUES (1, 'Ação Ltda', 'PR')"));
        fx->exec(QStringLiteral("INSERT INTO KARVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, UF) "
                                "VALUES (2, 'Comércio Ômega S/A', 'SP')"));
        fx->exec(QStringLiteral("INSERT INTO KARVO_MAT.NATUREZA_OPERACAO (CODIGO_NATUREZA_OPERACAO, NOME, OPERACAO, ATIVO) "
                                "VALUES (5102, 'Venda de mercadoria', 'S', 1)"));
        // Its key differs from the row above only in the decimals. If a lookup lost them, 5102.1
        // would find the plain 5102 and return the wrong name.
        fx->exec(QStringLiteral("INSERT INTO KARVO_MAT.NATUREZA_OPERACAO (CODIGO_NATUREZA_OPERACAO, NOME, OPERACAO, ATIVO) "
                                "VALUES (5102.1, 'Venda de mercadoria - balcão', 'S', 1)"));
        db = fx->attachDataBase();
    }

    void cleanupTestCase()
    {
        // The component goes first because it is attached to a session that the fixture owns.
        db.reset();
        fx.reset();
    }

    void companyName_data()
    {
        QTest::addColumn<double>("code");
        QTest::addColumn<QString>("expected");
        // Only a-z are raised; accented letters keep their case.
        QTest::newRow("accented") << 1.0 << QStringLiteral("AçãO LTDA");
        // The é stays small because it is not raised, while the Ô was already a capital in the
        // stored name.
        QTest::newRow("capital accent") << 2.0 << QStringLiteral("COMéRCIO ÔMEGA S/A");
        // An unknown code gives an empty name and no exception. QString comparison treats null and
        // empty as equal, so the row does not tell which of the two comes back.
        QTest::newRow("no such company") << 99.0 << QString();
    }
    void companyName()
    {
        QFETCH(double, code);
        QFETCH(QString, expected);
        QCOMPARE(CompanyName(code), expected);
    }

    void companyNameAllWithoutQuery()
    {
        // Without "Data_Base" any query would fail: these must not query.
        db.reset();
        QCOMPARE(CompanyName(0), QStringLiteral("<Todas>"));
        QCOMPARE(CompanyName(-1), QStringLiteral("<Todas>"));
        // The counter-check: a positive code does need the query, so with the component gone it
        // throws. This shows that the two calls above really got by without one.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, CompanyName(1));
        db = fx->attachDataBase();
    }

    void lookupValue()
    {
        // Written in mixed case on purpose, although the rows were inserted under upper-case
        // names: the lookup must not depend on case.
        const QString table = QStringLiteral("KARVO_mat.natureza_operacao");
        // The arguments are the table, the column to return, the key column, an extra condition
        // (empty for none) and the key value.
        QCOMPARE(LookupValue(table, QStringLiteral("nome"), QStringLiteral("codigo_natureza_operacao"), QString(),
                             5102).toString(),
                 QStringLiteral("Venda de mercadoria"));
        // A fractional key travels as text with the regional decimal comma.
        QCOMPARE(LookupValue(table, QStringLiteral("nome"), QStringLiteral("codigo_natureza_operacao"), QString(),
                             5102.1).toString(),
                 QStringLiteral("Venda de mercadoria - balcão"));
        // A key that matches no row gives a null QVariant rather than an exception.
        QVERIFY(LookupValue(table, QStringLiteral("nome"), QStringLiteral("codigo_natureza_operacao"), QString(), 9999)
                    .isNull());
        // Row 5102 exists, but its OPERACAO is 'S', so the extra condition is applied together
        // with the key and rules it out.
        QVERIFY(LookupValue(table, QStringLiteral("nome"), QStringLiteral("codigo_natureza_operacao"),
                            QStringLiteral("operacao = 'E'"), 5102)
                    .isNull());
    }

    void currentCompanyAndClock()
    {
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(2); END;"));
        QCOMPARE(CurrentCompany(), QVariant(2));
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        QCOMPARE(CurrentCompany(), QVariant(1));

        // The server's clock, stopped at a known moment and moved by the offset.
        fx->exec(QStringLiteral("INSERT INTO SYS.SETTINGS (NAME, VALUE) VALUES ('CLOCK_FIXED', '2024-12-13 14:05:09')"));
        const QDateTime server = ServerDateTime();
        // The clock is released before the comparison, because a failing QCOMPARE returns at once
        // and would leave it stopped for later tests.
        fx->exec(QStringLiteral("DELETE SYS.SETTINGS WHERE NAME = 'CLOCK_FIXED'"));
        QCOMPARE(server, QDateTime(QDate(2024, 12, 13), QTime(14, 5, 9)));
    }

    // The second column names the field of CLAUSULA_IN that must be filled: numbers go to NUMERO,
    // text and byte arrays to CARACTER, dates to DATA.
    void addToInList_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("column");
        QTest::newRow("int") << QVariant(7) << QStringLiteral("NUMERO");
        // fromValue keeps the exact type. A plain QVariant(8) would hold an int and merely repeat
        // the first row.
        QTest::newRow("short") << QVariant::fromValue<short>(8) << QStringLiteral("NUMERO");
        QTest::newRow("byte") << QVariant::fromValue<uchar>(9) << QStringLiteral("NUMERO");
        QTest::newRow("double") << QVariant(12.0) << QStringLiteral("NUMERO");
        QTest::newRow("float") << QVariant(3.0f) << QStringLiteral("NUMERO");
        QTest::newRow("text") << QVariant(QStringLiteral("SP")) << QStringLiteral("CARACTER");
        QTest::newRow("bytes") << QVariant(QByteArray("PR")) << QStringLiteral("CARACTER");
        QTest::newRow("date") << QVariant(QDate(2025, 1, 31)) << QStringLiteral("DATA");
    }
    void addToInList()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, column);
        // Each data row uses key 5 again, so without this the count below would grow with every
        // row.
        ClearInList(5);
        AddToInList(5, value);
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 5")).toInt(), 1);
        // The first count shows that a single row was added, this one that the value landed in the
        // expected column. The column name is pasted in with arg because an identifier cannot be a
        // bound parameter.
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 5 AND %1 IS NOT NULL")
                               .arg(column))
                     .toInt(),
                 1);
    }

    void addToInListRefuses_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QVariant(true);
        // The value 1 would fit an int, yet it is refused: the stored type of the variant decides,
        // not its size.
        QTest::newRow("int64") << QVariant(qint64(1));
        QTest::newRow("unsigned") << QVariant(1u);
        QTest::newRow("null") << QVariant();
        // The type is int, which is accepted elsewhere, but the variant holds no value. A check of
        // the type alone would let it through.
        QTest::newRow("null int") << QVariant(QMetaType::fromType<int>());
        QTest::newRow("list") << QVariant(QVariantList{1, 2});
    }
    void addToInListRefuses()
    {
        QFETCH(QVariant, value);
        ClearInList(6);
        try {
            AddToInList(6, value);
            QFAIL("accepted a value the list cannot hold");
        } catch (const karvo::Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
        // The refusal must happen before anything is written, so no row may remain under the key.
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 6")).toInt(), 0);
    }

    void clearInListKeepsOtherKeys()
    {
        ClearInList(1);
        ClearInList(3);
        // Two rows under key 1, so that clearing must remove all rows of a key, with key 3 as the
        // one that has to survive.
        AddToInList(1, 1);
        AddToInList(1, 2);
        AddToInList(3, 40);
        ClearInList(1);
        QCOMPARE(fx->value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1")).toInt(), 0);
        QCOMPARE(fx->value(QStringLiteral("SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 3")).toInt(), 40);
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grows") << "a-b-c" << "-" << "--" << "a--b--c";
        // Each x becomes xx, so two give four. Inserted text must not be searched again, or this
        // replacement would never end.
        QTest::newRow("contains pattern") << "xx" << "x" << "xx" << "xxxx";
        // An empty pattern leaves the text as it is, whereas QString::replace would insert the z
        // around every letter.
        QTest::newRow("empty pattern") << "abc" << "" << "z" << "abc";
        QTest::newRow("case sensitive") << "/*filtro*/ /*FILTRO*/" << "/*FILTRO*/" << "AND 1=1" << "/*filtro*/ AND 1=1";
        QTest::newRow("to nothing") << "a/*F*/b" << "/*F*/" << "" << "ab";
        QTest::newRow("absent") << "abc" << "z" << "y" << "abc";
    }
    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceAll(text, pattern, replacement), expected);
    }

    void replaceInQuerySql()
    {
        karvo::Query q(QStringLiteral("Data_Base"));
        // The markers are SQL comments, so the query is valid before they are replaced. The first
        // line holds two of them, and the second and third lines form a comment that is split by
        // the line break and must stay.
        q.setSql({QStringLiteral("SELECT CODIGO_EMPRESA FROM KARVO_FIS.EMPRESA WHERE 1 = 1 /*F*/ /*F*/"),
                  QStringLiteral("/*F"),
                  QStringLiteral("*/ AND 2 = 2 /*F*/")});
        // Opened first so that the check after the replacement can see that changing the text
        // closed the query. The caller has to open it again.
        q.open();
        ReplaceInQuerySql(q, QStringLiteral("/*F*/"), QStringLiteral("AND UF = 'PR'"));
        QVERIFY(!q.isActive());
        QCOMPARE(q.sql(), (QStringList{
                              QStringLiteral("SELECT CODIGO_EMPRESA FROM KARVO_FIS.EMPRESA WHERE 1 = 1 AND UF = 'PR' AND UF = 'PR'"),
                              QStringLiteral("/*F"),   // never across a line break
                              QStringLiteral("*/ AND 2 = 2 AND UF = 'PR'")}));
        // Of the two companies only number 1 has UF 'PR', so one record shows that the new
        // condition reached the database.
        q.open();
        QCOMPARE(q.recordCount(), 1);
    }

    void companyLogo()
    {
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        QVERIFY(!CompanyLogo());   // no picture stored

        // The sides differ, so a swapped width and height would be noticed.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // A plain Qt query on the session's connection, without the host-dialect layer. The quoted
        // name is therefore a single identifier that contains the dot, and the PNG bytes are bound
        // as a value.
        QSqlQuery q(fx->session->database());
        q.prepare(QStringLiteral("UPDATE \"KARVO_FIS.EMPRESA\" SET \"LOGOTIPO\" = ? WHERE \"CODIGO_EMPRESA\" = 1"));
        q.addBindValue(png);
        QVERIFY(q.exec());

        std::unique_ptr<QImage> logo = CompanyLogo();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(4, 3));

        // No error leaves the routine: a broken picture or no company gives none.
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(77); END;"));
        QVERIFY(!CompanyLogo());
        // With no component the query cannot run at all. CompanyName(1) throws in this state, but
        // CompanyLogo must return an empty pointer.
        db.reset();
        QVERIFY(!CompanyLogo());
        db = fx->attachDataBase();
        fx->exec(QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
    }

private:
    // Declared before the component so that it is destroyed after it, even if cleanupTestCase did
    // not run.
    std::unique_ptr<datatest::HostFixture> fx;
    std::unique_ptr<karvo::Database> db;
};

QTEST_MAIN(TestDbRoutines)
#include "tst_dbroutines.moc"
