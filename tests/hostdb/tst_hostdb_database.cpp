// The host database's schema, catalogue and stored routines, exercised
// through the SQL engine the way the library calls them.

#include "hostdbfixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>

using namespace hostdbtest;
using karvo::sql::OracleEngine;

// Checks a new host database from the outside: how it is created, how the role password is stored
// and checked, which state belongs to one session, and what the stored functions return.
// initTestCase makes one database in a temporary folder, and the later tests open their own
// Sessions on that same file. A test that needs starting rows writes them with rawExec, then calls
// the routines through Session::exec or Session::value, which go through OracleEngine. What a test
// writes to the shared tables stays for the tests after it, so each uses its own keys or restores
// what it changed.
class TestHostdbDatabase : public QObject {
    Q_OBJECT

private:
    // Holds every database file the tests make; the folder and its files go when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    // Set once by initTestCase, which Qt Test runs before the other slots.
    QString m_path;

    // Runs a statement directly on the connection, without OracleEngine::execute. The table names
    // are therefore written as stored, schema and table inside one pair of quotes, as in
    // "KARVO_MAT.TRIBUTACAO_ENTRADA".
    static void rawExec(QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        // The message carries the database error and the statement, since many tests share this
        // helper.
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + " / " + sql));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without a folder no database can be made, and a failure here makes Qt Test skip the
        // remaining tests.
        QVERIFY(m_dir.isValid());
        m_path = createDb(m_dir);
    }

    void createRefusesExistingFileAndMissingPassword()
    {
        // One options object serves all the cases below, and each step changes a single setting,
        // so the setting just changed explains the outcome.
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = kRolePassword;
        // The password is set and the file exists from initTestCase, so the existing file is the
        // reason for the exception.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::hostdb::createDatabase(m_path, opts));

        // A path not used yet, so that only the empty password can cause the next refusal.
        const QString other = m_dir.filePath(QStringLiteral("nopw.sqlite"));
        opts.rolePassword.clear();
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::hostdb::createDatabase(other, opts));
        // The refusal must come without leaving a half-made file behind, which would block the
        // next creation at this path.
        QVERIFY(!QFile::exists(other));

        // replacing is explicit
        opts.rolePassword = kRolePassword;
        // The same path is accepted once the password is back.
        karvo::hostdb::createDatabase(other, opts);
        opts.overwrite = true;
        // The file now exists, as in the first case, but overwrite turns the refusal into a
        // replacement.
        karvo::hostdb::createDatabase(other, opts);
        QVERIFY(QFile::exists(other));
    }

    // The role password is kept as a salted, slow digest; a database made
    // before, with the bare SHA-256, still takes the right password and gets
    // the salted digest in its place; a wrong password changes nothing.
    void rolePasswordIsASaltedDigest()
    {
        Session s(m_path, QStringLiteral("role"));
        // Reads the column anew at each call, so a digest rewritten by SET ROLE is seen at once.
        auto stored = [&s] {
            return s.value(QStringLiteral("SELECT PASSWORD_SHA256 FROM \"SYS.ROLES\" WHERE NAME = 'KARVO_USER'"))
                .toString();
        };
        // The older stored form, as lowercase hex; it serves both as text that must not appear in
        // the new digest and as the value planted further down.
        const QString bareSha256 = QString::fromLatin1(
            QCryptographicHash::hash(kRolePassword.toUtf8(), QCryptographicHash::Sha256).toHex());
        const QString digest = stored();
        // The prefix is what tells the salted form from the bare one, which is hex digits only.
        QVERIFY2(digest.startsWith(QStringLiteral("pbkdf2-sha256$100000$")), qPrintable(digest));
        QVERIFY(!digest.contains(bareSha256, Qt::CaseInsensitive));
        {
            // Searches the raw bytes of the whole file, so a clear password in any table would be
            // found.
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(!f.readAll().contains(kRolePassword.toUtf8()));
        }
        // Salted: the same password gives another digest in another database.
        const QString other = m_dir.filePath(QStringLiteral("salt.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = kRolePassword;
        karvo::hostdb::createDatabase(other, opts);
        // The temporary Session ends with this statement, which closes and removes the connection
        // "salt".
        QVERIFY(Session(other, QStringLiteral("salt")).value(QStringLiteral(
                    "SELECT PASSWORD_SHA256 FROM \"SYS.ROLES\"")).toString() != digest);

        // Turns the outcome into a short text to compare: "ok", or the first nine characters of
        // the message, which is the length of "ORA-01979". The password is joined to the statement
        // because IDENTIFIED BY takes it as a word of the command, not as a bound value.
        auto setRole = [&s](const QString &password) {
            try {
                s.exec(QStringLiteral("SET ROLE KARVO_USER IDENTIFIED BY ") + password);
                return QStringLiteral("ok");
            } catch (const karvo::EDatabaseError &e) {
                return e.message().left(9);
            }
        };
        QCOMPARE(setRole(kRolePassword), QStringLiteral("ok"));
        QCOMPARE(setRole(QStringLiteral("WRONGPASSWORD")), QStringLiteral("ORA-01979"));
        // Neither the accepted nor the refused password may rewrite a digest that is already
        // salted.
        QCOMPARE(stored(), digest);

        // A database made before: the bare SHA-256.
        s.exec(QStringLiteral("UPDATE \"SYS.ROLES\" SET PASSWORD_SHA256 = :h"), {{QStringLiteral("H"), bareSha256}});
        // The wrong password has to be tried first: the right one replaces the bare digest, and
        // this case could then no longer be tested.
        QCOMPARE(setRole(QStringLiteral("WRONGPASSWORD")), QStringLiteral("ORA-01979"));
        QCOMPARE(stored(), bareSha256);
        QCOMPARE(setRole(kRolePassword), QStringLiteral("ok"));
        // Read after the accepted SET ROLE, which is the step that replaces the bare digest.
        const QString rewritten = stored();
        QVERIFY2(rewritten.startsWith(QStringLiteral("pbkdf2-sha256$100000$")), qPrintable(rewritten));
        // The rewritten digest must itself work: it takes the same password and still refuses
        // another.
        QCOMPARE(setRole(kRolePassword), QStringLiteral("ok"));
        QCOMPARE(setRole(QStringLiteral("WRONGPASSWORD")), QStringLiteral("ORA-01979"));
    }

    void currentCompanyIsPerSession()
    {
        // Both sessions stay open on the same file under different connection names, so a value
        // kept in shared storage would show up in the other one.
        Session a(m_path, QStringLiteral("a"));
        Session b(m_path, QStringLiteral("b"));
        const QString get = QStringLiteral("select KARVO.PKG_KARVO.Get_Empresa EMPRESA from dual");
        const QString set = QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(:empresa); END;");
        // A session that has set no company reads null, not 0 or another session's company.
        QVERIFY(a.value(get).isNull());

        // The value goes in as a double and is read back as a whole number; the parameter key is
        // upper case while the statement writes :empresa.
        a.exec(set, {{QStringLiteral("EMPRESA"), 2.0}});
        b.exec(set, {{QStringLiteral("EMPRESA"), 3.0}});
        QCOMPARE(a.value(get).toInt(), 2);
        QCOMPARE(b.value(get).toInt(), 3);

        // setting again replaces, it does not add a second value
        a.exec(set, {{QStringLiteral("EMPRESA"), 101.0}});
        QCOMPARE(a.value(get).toInt(), 101);
        // The same function has to answer when written in upper case and with empty parentheses.
        QCOMPARE(a.value(QStringLiteral("SELECT KARVO.PKG_KARVO.GET_EMPRESA() FROM DUAL")).toInt(), 101);
        // Session b keeps 3 although a has gone from 2 to 101.
        QCOMPARE(b.value(get).toInt(), 3);
    }

    void nlsParametersRunRepeatedly()
    {
        Session s(m_path, QStringLiteral("nls"));
        s.exec(QStringLiteral("BEGIN KARVO.SET_NLS_PARAMETERS; END;"));
        // The second call must succeed in a session where the parameters are already set.
        s.exec(QStringLiteral("BEGIN KARVO.SET_NLS_PARAMETERS; END;"));
        QCOMPARE(s.value(QStringLiteral("SELECT TEXTO FROM KARVO.SESSAO_ESTADO WHERE NOME = 'NLS_DATE_FORMAT'")).toString(),
                 QStringLiteral("DD/MM/YYYY"));
    }

    // Each row gives a raw message and the text mensagem_erro must return for it; errorMessages
    // runs once per row.
    void errorMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("942") << "ORA-00942: table or view does not exist"
                             << "Tabela ou visão inexistente no banco de dados.";
        QTest::newRow("904") << "ORA-00904: \"NOMEX\": invalid identifier"
                             << "Coluna ou identificador inválido no comando SQL.";
        QTest::newRow("1722") << "ORA-01722: invalid number" << "Número inválido.";
        QTest::newRow("1427") << "ORA-01427: single-row subquery returns more than one row"
                              << "A consulta encontrou mais de um registro onde se esperava apenas um.";
        QTest::newRow("1") << "ORA-00001: unique constraint (KARVO.PK_EMPRESA) violated"
                           << "Registro já cadastrado: a operação viola uma chave única.";
        QTest::newRow("1979") << "ORA-01979: missing or invalid password for role 'KARVO_USER'"
                              << "Senha do papel (role) de acesso ausente ou inválida.";
        QTest::newRow("code inside a longer text") << "Erro ao abrir Q_Geral: ORA-00942: table or view does not exist"
                                                   << "Tabela ou visão inexistente no banco de dados.";
        // Two codes in one text: 01722 comes first and gives the result, and 06512 is ignored.
        QTest::newRow("first code decides") << "ORA-01722: invalid number\nORA-06512: at line 1" << "Número inválido.";
        // For ORA-20001 the message's own text is returned, without the code in front and without
        // the ORA-06512 line after it.
        QTest::newRow("application error") << "ORA-20001: Nota já contabilizada\nORA-06512: at \"KARVO.PKG\", line 5"
                                            << "Nota já contabilizada";
        // A code with no translation leaves the whole text as it was, code included.
        QTest::newRow("unknown code") << "ORA-99999: something odd" << "ORA-99999: something odd";
        QTest::newRow("no code") << "Tipo de dado inválido!" << "Tipo de dado inválido!";
        // Characters that mean something in SQL or in a pattern must come back unchanged.
        QTest::newRow("quotes and percent") << "it's 100% 'quoted' -- not a comment"
                                            << "it's 100% 'quoted' -- not a comment";
        // The letters "ORA-" alone do not make a code; digits must follow.
        QTest::newRow("ORA- without a number") << "see ORA- manual" << "see ORA- manual";
    }

    void errorMessages()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The name "msg" can be used again for each row because the Session destructor removes the
        // connection.
        Session s(m_path, QStringLiteral("msg"));
        // The text is bound to :1 under the key "1", so its quotes and dashes never become part of
        // the statement.
        const QVariant got = s.value(QStringLiteral("select karvo.pkg_erro.mensagem_erro(:1) mensagem from dual"),
                                     {{QStringLiteral("1"), text}});
        QCOMPARE(got.toString(), expected);
    }

    void accountingInconsistenciesAreRecordedAndClearedPerSession()
    {
        Session a(m_path, QStringLiteral("ctb-a"));
        Session b(m_path, QStringLiteral("ctb-b"));
        // The pieces are joined with no line breaks, so the engine receives "BEGIN
        // KARVO_FIS...;END;" on one line.
        const QString grava = QStringLiteral("BEGIN") + QStringLiteral("  KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;")
                              + QStringLiteral("END;");
        // One block with two statements: the package call and a DELETE written without FROM, as
        // Oracle allows.
        const QString zera = QStringLiteral("BEGIN") + QStringLiteral("  KARVO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
                             + QStringLiteral("  DELETE KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;");
        const QString count = QStringLiteral("SELECT COUNT(*) FROM KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO");

        // what the failed accounting collected in session a
        rawExec(a.db(), QStringLiteral(
            "INSERT INTO \"KARVO_FIS.INCONSISTENCIA_PENDENTE\" VALUES "
            "(1, '2025-01-10 00:00:00', 15, 'NF-e', '1020', 'Conta contábil não informada para a natureza 5102'), "
            "(1, '2025-01-11 00:00:00', 16, 'NF-e', '1021', 'Centro de custo inativo')"));

        a.exec(grava);
        b.exec(grava);
        // Session a recorded its two pending rows; b made the same call and sees none.
        QCOMPARE(a.value(count).toInt(), 2);
        QCOMPARE(b.value(count).toInt(), 0);
        // Reading one row by its key shows that the texts were carried over, not just the number
        // of rows.
        QCOMPARE(a.value(QStringLiteral("SELECT DESCRICAO_ERRO FROM KARVO_FIS.INCONSISTENCIA_CONTABILIZACAO I "
                                        "WHERE I.CHAVE = 16")).toString(),
                 QStringLiteral("Centro de custo inativo"));

        a.exec(zera);
        QCOMPARE(a.value(count).toInt(), 0);
        // the package state is reset too: recording again records nothing
        a.exec(grava);
        QCOMPARE(a.value(count).toInt(), 0);
    }

    void noteFunctions()
    {
        Session s(m_path, QStringLiteral("fn"));
        // entry document 501: two ICMS records and one IPI record; 502: none
        rawExec(s.db(), QStringLiteral(
            "INSERT INTO \"KARVO_MAT.TRIBUTACAO_ENTRADA\" (SEQUENCIAL_NOTA_ENTRADA, CODIGO_TIPO_IMPOSTO, CODIGO_TIPO_TRIBUTACAO) "
            "VALUES (501, 1, 1), (501, 1, 2), (501, 2, 1)"));
        // exit document 601: three lines, two CFOPs, one line with a base reduction
        rawExec(s.db(), QStringLiteral(
            "INSERT INTO \"KARVO_FIS.NOTA_SAIDA_ITEM_ICMS\" (SEQUENCIAL_NOTA, SEQUENCIAL_ITEM, CODIGO_EMPRESA, CFOP, "
            "VALOR_CONTABIL, CODIGO_TIPO_REDUCAO) VALUES (601, 1, 1, 5102, 100.10, NULL), (601, 2, 1, 5102, 50.25, 2), "
            "(601, 3, 1, 5405, 10.00, NULL)"));
        // Document 501 has three rows, but the one with tax type 2 is not counted, which leaves 2.
        QCOMPARE(s.value(QStringLiteral("SELECT KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(501) FROM DUAL")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("SELECT KARVO_MAT.QUANTIDADE_REGISTRO_ICMS(:n) FROM DUAL"),
                         {{QStringLiteral("N"), 502}}).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("SELECT KARVO_FIS.QUANTIDADE_CFOP(601) FROM DUAL")).toInt(), 2);
        // Only the line with a CODIGO_TIPO_REDUCAO counts, so the result is 50.25 and not 100.10 +
        // 10.00 = 110.10.
        QCOMPARE(s.value(QStringLiteral("SELECT KARVO_FIS.VALOR_SEM_REDUCAO(601) FROM DUAL")).toDouble(), 50.25);
        // Document 602 has no lines, and the sum reads as zero.
        QCOMPARE(s.value(QStringLiteral("SELECT KARVO_FIS.VALOR_SEM_REDUCAO(602) FROM DUAL")).toDouble(), 0.0);
    }

    void sessionTablesArePrivate()
    {
        Session a(m_path, QStringLiteral("priv-a"));
        Session b(m_path, QStringLiteral("priv-b"));
        // Session a writes to two tables by their ordinary names; b must find neither row, though
        // both work on one file.
        a.exec(QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( 1 , 7 )"));
        a.exec(QStringLiteral("INSERT INTO karvo.karvo_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '3', 1)"));
        QCOMPARE(a.value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1")).toInt(), 1);
        QCOMPARE(b.value(QStringLiteral("SELECT COUNT(*) FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1")).toInt(), 0);
        // In LIKE the asterisks are plain characters and only the percent sign is a wildcard, so
        // this would match '*BDE*LANGUAGE'.
        QCOMPARE(b.value(QStringLiteral("select count(*) from karvo.karvo_session where name like '*BDE*%'")).toInt(), 0);
    }

    void permittedCompaniesFollowTheDatabaseUser()
    {
        Session s(m_path, QStringLiteral("perm"));
        // TESTE is the user name createDb gives the database; OUTRO stands for anybody else, whose
        // company 2 must stay out.
        rawExec(s.db(), QStringLiteral("INSERT INTO \"KARVO.USUARIO_EMPRESA\" (USUARIO, CODIGO_EMPRESA) VALUES "
                                       "('TESTE', 1), ('OUTRO', 2)"));
        // a grant without a user belongs to the database's user
        rawExec(s.db(), QStringLiteral("INSERT INTO \"KARVO.USUARIO_EMPRESA\" (CODIGO_EMPRESA) VALUES (3)"));
        QSqlQuery q = s.exec(QStringLiteral("SELECT CODIGO_EMPRESA FROM KARVO.EMPRESAS_PERMITIDAS ORDER BY 1"));
        QList<int> codes;
        while (q.next())
            codes << q.value(0).toInt();
        // Company 1 comes from the grant to TESTE and 3 from the grant without a user. The query's
        // ORDER BY makes the list comparable.
        QCOMPARE(codes, (QList<int>{1, 3}));
    }

    void clockOffsetSettingExists()
    {
        Session s(m_path, QStringLiteral("clock"));
        // A new database already holds the row, with the text "0"; a missing row would read as an
        // empty string and fail.
        QCOMPARE(s.value(QStringLiteral("SELECT VALUE FROM SYS.SETTINGS WHERE NAME = 'CLOCK_OFFSET_DAYS'")).toString(),
                 QStringLiteral("0"));
    }
};

// Runs the tests with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestHostdbDatabase)
#include "tst_hostdb_database.moc"
