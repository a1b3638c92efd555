// The search dialog driven as a user would: keys, clicks and the modal
// showing, over a small embedded host database.

#include "lookup/pesquisaglobal5/pesquisaglobal5.h"

#include "lookup/pickerdriving.h"

#include "../../platform/db/hostfixture.h"

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/db/database.h"
#include "platform/db/hostsession.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using karvo::Form;

namespace {

// The statements of the two callers: the company picker (an inline view with
// a comment after the select keyword) and the nature picker (no blank between
// the last alias and FROM).
const QString kCompanySql = QStringLiteral(
    "select  /*PRG #2127*/ * from( select codigo_empresa \"Empresa\", nome \"Razão Social\", "
    "uf \"UF\" from empresa )");
const QString kNatureSql = QStringLiteral(
    "select /*PRG #2127*/ nome \"Descrição\", Codigo_natureza_operacao \"Código\"from natureza_operacao");

// Names in the table's own order, and ordered by name (binary, like the host).
const QStringList kNamesNatural = {QStringLiteral("Karvo Comercio Ltda"), QStringLiteral("Alfa Industria"),
                                   QStringLiteral("Beta Distribuidora Ltda"), QStringLiteral("D'Avila Transportes"),
                                   QStringLiteral("ALFA Servicos")};
// Binary order puts every capital before every small letter, so "ALFA Servicos" sorts ahead of
// "Alfa Industria": they part at the second character, and 'L' comes before 'l'.
const QStringList kNamesSorted = {QStringLiteral("ALFA Servicos"), QStringLiteral("Alfa Industria"),
                                  QStringLiteral("Beta Distribuidora Ltda"), QStringLiteral("D'Avila Transportes"),
                                  QStringLiteral("Karvo Comercio Ltda")};

// Adds the companies and natures to the host database of the db-layer tests
// (which brings the catalogue tables the engine reads).
void addTables(const QString &path)
{
    // A connection name of its own keeps this short-lived connection apart from Qt's default one
    // and from the session opened later on the same file.
    const QString name = QStringLiteral("search-fixture-setup");
    {
        // The inner block is there for lifetime: the database handle and the query have to be gone
        // before removeDatabase runs below, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open the fixture database");
        // The tests lean on this data. Companies go in with codes 1 to 5, so at the natural order
        // row n of the grid holds Empresa n. Two names end in "Ltda", two hold "alfa" in different
        // cases, one has a quote, and two share the UF "SP"; changing a row shifts the expected
        // matches of several cases.
        const QStringList statements = {
            QStringLiteral("CREATE TABLE EMPRESA(CODIGO_EMPRESA INTEGER, NOME VARCHAR(60), UF VARCHAR(2))"),
            QStringLiteral("INSERT INTO EMPRESA VALUES (1, 'Karvo Comercio Ltda', 'SP')"),
            QStringLiteral("INSERT INTO EMPRESA VALUES (2, 'Alfa Industria', 'MG')"),
            QStringLiteral("INSERT INTO EMPRESA VALUES (3, 'Beta Distribuidora Ltda', 'RJ')"),
            QStringLiteral("INSERT INTO EMPRESA VALUES (4, 'D''Avila Transportes', 'PR')"),
            QStringLiteral("INSERT INTO EMPRESA VALUES (5, 'ALFA Servicos', 'SP')"),
            QStringLiteral("CREATE TABLE NATUREZA_OPERACAO(CODIGO_NATUREZA_OPERACAO INTEGER, NOME VARCHAR(60))"),
            QStringLiteral("INSERT INTO NATUREZA_OPERACAO VALUES (5102, 'Venda de mercadoria')"),
            QStringLiteral("INSERT INTO NATUREZA_OPERACAO VALUES (1102, 'Compra para comercializacao')"),
            QStringLiteral("INSERT INTO NATUREZA_OPERACAO VALUES (5949, 'Outra saida')"),
            QStringLiteral("INSERT INTO NATUREZA_OPERACAO VALUES (6102, 'Venda interestadual')"),
        };
        QSqlQuery q(db);
        // A statement that fails aborts the whole run through qFatal, because no case could give a
        // meaningful result on half a fixture.
        for (const QString &s : statements) {
            if (!q.exec(s))
                qFatal("fixture statement failed: %s", qPrintable(q.lastError().text()));
        }
        // Finishing the query releases its statement before the connection is closed.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// One dialog and one database serve all the cases. Open blocks while the dialog is modal, so each
// case first installs a modal driver, a function that runs once the dialog is up and plays the
// user. Drivers mostly copy what they see into locals, and the comparisons follow after Open
// returns: a failing QVERIFY inside a lambda leaves only the lambda, not the test function.
class TestPesquisaGlobal5 : public QObject {
    Q_OBJECT

private:
    // Declared ahead of the session so that it is destroyed after it: members go in reverse order,
    // and the session is open on this fixture's path.
    HostFixture m_fixture;
    std::unique_ptr<karvo::HostSession> m_session;
    // Created with the test object as its parent, which frees it; nothing here deletes it by hand.
    karvo::Database *m_database = nullptr;
    QObject m_owner;   // stands in for the application object
    // Turns null by itself when the dialog is deleted, whoever deletes it.
    QPointer<TF_PesquisaGlobal5> m_dialog;
    // Emptied by init, so a case sees only its own errors. Most cases expect it to stay empty;
    // databaseErrorDuringSearch expects exactly one entry.
    QStringList m_errors;   // what reached the application's exception handler

    template <class T>
    T *control(const char *name) const
    {
        return pickertest::control<T>(m_dialog, name);
    }

    QString focusName() const { return pickertest::focusName(m_dialog); }

    // Sends the key to the control that has the focus inside the dialog, or to the dialog itself
    // when none has. The same key can therefore mean different things, so callers put the focus
    // where they need it first.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = m_dialog->focusWidget() ? m_dialog->focusWidget() : m_dialog.data();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    void focus(const char *name) { m_dialog->setActiveControl(control<QWidget>(name)); }

    // Sets up a search the way a user would and starts it with Enter in the word.
    void search(const QString &field, const QString &comparison, const char *caseOption, const QString &word)
    {
        control<QComboBox>("ComboBox1")->setCurrentText(field);
        control<QComboBox>("ComboBox2")->setCurrentText(comparison);
        control<QRadioButton>(caseOption)->setChecked(true);
        control<QLineEdit>("Word_Search")->setText(word);
        // The focus has to be on the word before the key goes out, since press aims at the focused
        // control. Enter in the grid or in a list would confirm the current row instead of
        // searching.
        focus("Word_Search");
        press(Qt::Key_Return);
    }

    // The texts of one column of the grid, top to bottom.
    QStringList gridColumn(const QString &title) const
    {
        const QAbstractItemModel *model = m_dialog->DataSource1;
        int column = -1;
        // Columns are looked up by their title and not by a fixed position, so the same helper
        // works whatever the statement selects.
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == title)
                column = c;
        }
        QStringList values;
        // A title the model does not have yields an empty list, the same answer as a grid without
        // rows.
        if (column < 0)
            return values;
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->index(r, column).data().toString();
        return values;
    }

    QStringList linesStartingWith(const QString &start) const
    {
        return pickertest::linesStartingWith(*m_dialog->Query, start);
    }

    // Opens the company picker with its usual arguments: result from field 1 (Empresa), field 2
    // (Razão Social) preselected, and comparison 2, which is Finalizado. Fields count from 1.
    // Returns what Open returns: the code of the confirmed row, or a null value when the dialog
    // was cancelled.
    QVariant openCompany(const std::function<void()> &drive, const QString &orderField = QString())
    {
        // The driver must be in place before Open, which does not return until the dialog has
        // closed. The wrapper keeps its own copy of the function, but the locals that function
        // captured by reference still belong to the calling test.
        Form::setModalDriver([drive](Form *) { drive(); });
        return m_dialog->Open(kCompanySql, 1, 2, 2, pgWordSearch, orderField);
    }

private Q_SLOTS:
    // The order matters: the tables are written through a separate connection that is closed again
    // before the session opens the file, and the database is attached before the dialog is created
    // and used.
    void initTestCase()
    {
        addTables(m_fixture.path);
        m_session = karvo::HostSession::open(m_fixture.path);
        m_database = new karvo::Database(QStringLiteral("Data_Base"), this);
        m_database->attach(m_session->handle());

        // Records errors instead of showing them, so a case can check them afterwards. The
        // toolkit's own exceptions give their message directly; for others the what() text is read
        // as UTF-8.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_errors << (known ? known->message() : QString::fromUtf8(error.what()));
        });

        F_PesquisaGlobal5 = createPesquisaGlobal5(&m_owner);
        m_dialog = F_PesquisaGlobal5;
        QVERIFY(m_dialog->isCreated());
    }

    void init()
    {
        m_errors.clear();
        // The word and the case option survive between calls; start each case clean.
        control<QLineEdit>("Word_Search")->clear();
        // Upper case is the starting option of every case. Cases that do not go through search(),
        // such as pickers and searchKeys, rely on it: their expected results assume the word and
        // the column are both compared in upper case.
        control<QRadioButton>("RadioMaiuscula")->setChecked(true);
    }

    void cleanup()
    {
        // The installed driver may hold references to locals of the test function that has just
        // returned, so it must not survive into the next case.
        Form::setModalDriver({});
        // No override cursor may be left over, whichever way the case ended; one that stayed would
        // show over the whole application.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cleanupTestCase()
    {
        // The session is a member and so is destroyed before the base class frees its children,
        // among them the database object. Detaching first keeps that object from still holding the
        // session's handle at that point.
        m_database->detach();
        // The owner frees the dialog, which clears the library-wide reference.
        delete m_dialog.data();
        // The dialog is deleted here and not left to the end of m_owner's life, so that the reset
        // of the global reference can still be checked.
        QVERIFY(F_PesquisaGlobal5 == nullptr);
    }

    void openWritesTheQueryText_data()
    {
        QTest::addColumn<QString>("orderField");
        QTest::addColumn<QString>("orderLine");
        QTest::addColumn<QStringList>("names");
        // Without an order field the text ends at the ORDER BY marker and the rows come in
        // insertion order.
        QTest::newRow("caller's own order") << QString() << QString() << kNamesNatural;
        QTest::newRow("order field, blanks trimmed")
            << QStringLiteral(" Razão Social ") << QStringLiteral("ORDER BY \"Razão Social\"") << kNamesSorted;
    }

    // Reads the statement twice within one call, after opening and after a search, and compares it
    // line by line. The search must add its line and leave the rest of the text as it was.
    void openWritesTheQueryText()
    {
        QFETCH(QString, orderField);
        QFETCH(QString, orderLine);
        QFETCH(QStringList, names);
        QStringList text, shown, afterSearch;
        openCompany([&] {
            text = m_dialog->Query->sql();
            shown = gridColumn(QStringLiteral("Razão Social"));
            // Two companies end in "Ltda", so the search does not confirm a row and the dialog
            // stays open for the second reading.
            search(QStringLiteral("Razão Social"), QStringLiteral("Finalizado"), "RadioMaiuscula", QStringLiteral("ltda"));
            afterSearch = m_dialog->Query->sql();
        }, orderField);

        // The engine keeps the statement as separate lines: the caller's text wrapped as an inline
        // view at indexes 0 to 2, the WHERE marker at 3 and the ORDER BY marker at 4. A clause
        // goes directly below its marker.
        QStringList expected = {QStringLiteral("SELECT * FROM ("), kCompanySql, QStringLiteral(")"),
                                QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */")};
        if (!orderLine.isEmpty())
            expected << orderLine;
        QCOMPARE(text, expected);
        QCOMPARE(shown, names);
        // Index 4 is the place just after the WHERE marker; the ORDER BY marker and its optional
        // line move down by one. The word was typed as "ltda" and appears as "LTDA" because the
        // upper case option changes both sides of the comparison.
        expected.insert(4, QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%LTDA' "));
        QCOMPARE(afterSearch, expected);
        QVERIFY(!m_dialog->Query->isActive());   // Open closes it on its way out
        QVERIFY(m_errors.isEmpty());
    }

    void predicado_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The word is trimmed before the percent signs go on, so " abc " gives '%abc%'. Each
        // result ends in a blank, which is part of the expected text.
        QTest::newRow("Contendo") << "Contendo" << " abc " << "LIKE '%abc%' ";
        QTest::newRow("Iniciado") << "Iniciado" << "abc" << "LIKE 'abc%' ";
        QTest::newRow("Finalizado") << "Finalizado" << "abc" << "LIKE '%abc' ";
        // A relational operator takes the trimmed word without percent signs, and the value is
        // quoted even when it looks like a number.
        QTest::newRow("relational") << "<=" << "  10" << "<= '10' ";
        // Each of the four quotes typed comes out doubled, and one more pair encloses the value,
        // so the whole word stays a single text literal.
        QTest::newRow("quotes doubled") << "=" << "x' OR '1'='1" << "= 'x'' OR ''1''=''1' ";
        // With nothing between them the two percent signs remain, and the pattern matches any
        // text.
        QTest::newRow("empty word") << "Contendo" << "   " << "LIKE '%%' ";
    }

    // Predicado is static and builds only the operator and its value; the column name and the case
    // conversion are added elsewhere, so "abc" keeps its case here.
    void predicado()
    {
        QFETCH(QString, comparison);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(TF_PesquisaGlobal5::Predicado(comparison, value), expected);
    }

    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("caseOption");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("result");        // Empresa of the confirmed row; 0: stays open
        QTest::addColumn<QStringList>("rows");  // names in the grid when it stays open

        const QString name = QStringLiteral("Razão Social");
        // "INDUSTRIA" ends just one name in upper case, so the dialog closes on its own and
        // returns that row's code, 2.
        QTest::newRow("one match confirms at once")
            << name << "Finalizado" << "RadioMaiuscula" << "industria" << 2 << QStringList();
        QTest::newRow("several matches keep the dialog open")
            << name << "Finalizado" << "RadioMaiuscula" << "ltda" << 0
            << QStringList{"Karvo Comercio Ltda", "Beta Distribuidora Ltda"};
        QTest::newRow("no match leaves the grid empty")
            << name << "Contendo" << "RadioMaiuscula" << "zzz" << 0 << QStringList();
        QTest::newRow("single quote in the word")
            << name << "Iniciado" << "RadioMaiuscula" << "d'avila" << 4 << QStringList();
        // As one literal the word is contained in no name, so the grid ends up empty. Had its
        // quotes ended the literal, the OR part would have been read as a condition and rows could
        // appear.
        QTest::newRow("quotes cannot change the statement")
            << name << "Contendo" << "RadioIdentico" << "x' OR '1'='1" << 0 << QStringList();
        QTest::newRow("blanks around the word are trimmed")
            << name << "Iniciado" << "RadioMaiuscula" << "  beta " << 3 << QStringList();
        QTest::newRow("upper case finds any mix of cases")
            << name << "Contendo" << "RadioMaiuscula" << "alfa" << 0
            << QStringList{"Alfa Industria", "ALFA Servicos"};
        QTest::newRow("lower case finds any mix of cases")
            << name << "Contendo" << "RadioMinuscula" << "ALFA" << 0
            << QStringList{"Alfa Industria", "ALFA Servicos"};
        QTest::newRow("identical: the case typed (1)")
            << name << "Contendo" << "RadioIdentico" << "Alfa" << 2 << QStringList();
        QTest::newRow("identical: the case typed (2)")
            << name << "Contendo" << "RadioIdentico" << "ALFA" << 5 << QStringList();
        QTest::newRow("identical: no value in that case")
            << name << "Contendo" << "RadioIdentico" << "alfa" << 0 << QStringList();
        // The pattern becomes 'A%S%'. "ALFA Servicos" has a capital S after the first A and
        // matches; "Alfa Industria" has only a small s and does not, which leaves one row and
        // confirms it.
        QTest::newRow("percent keeps its LIKE meaning")
            << name << "Iniciado" << "RadioIdentico" << "A%S" << 5 << QStringList();
        QTest::newRow("number column, =")
            << "Empresa" << "=" << "RadioIdentico" << "3" << 3 << QStringList();
        // Codes 4 and 5 lie above 3. Two matches keep the dialog open, so the case checks the rows
        // and not a returned code.
        QTest::newRow("number column, >")
            << "Empresa" << ">" << "RadioIdentico" << "3" << 0
            << QStringList{"D'Avila Transportes", "ALFA Servicos"};
        // Companies 1 and 5 are in SP and drop out, leaving codes 2, 3 and 4. The word is
        // converted to upper case here too, so "sp" is compared as 'SP'.
        QTest::newRow("another column, <>")
            << "UF" << "<>" << "RadioMaiuscula" << "sp" << 0
            << QStringList{"Alfa Industria", "Beta Distribuidora Ltda", "D'Avila Transportes"};
    }

    // Runs one search and checks one of two outcomes: exactly one match closes the dialog with
    // that row's code, while none or several leave it open. In the second outcome the driver
    // returns without closing it, which counts as a cancel and gives a null value.
    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, comparison);
        QFETCH(QString, caseOption);
        QFETCH(QString, word);
        QFETCH(int, result);
        QFETCH(QStringList, rows);

        bool stillOpen = false;
        // Starts at -2 because -1 is a real answer, meaning no current row; a driver that never
        // got this far can then be told apart.
        int currentRow = -2;
        QString focused;
        QStringList shown;
        const QVariant value = openCompany([&] {
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid for the whole call.
            search(field, comparison, caseOption.toLatin1().constData(), word);
            QVERIFY(!QGuiApplication::overrideCursor());
            stillOpen = m_dialog->isVisible();
            shown = gridColumn(QStringLiteral("Razão Social"));
            currentRow = m_dialog->DataSource1->currentRow();
            focused = focusName();
        });
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        if (result) {
            QVERIFY(!stillOpen);
            QCOMPARE(value.toLongLong(), qint64(result));
        } else {
            QVERIFY(stillOpen);
            QVERIFY(value.isNull());   // the driver left it open: cancelled
            QCOMPARE(shown, rows);
            // A search that leaves rows puts the cursor on the first of them.
            QCOMPARE(currentRow, rows.isEmpty() ? -1 : 0);
            // Enter on the word moves to the grid, unless several matches ended
            // the search silently.
            QCOMPARE(focused, rows.size() >= 2 ? QStringLiteral("Word_Search") : QStringLiteral("DBGrid1"));
        }
    }

    // Checks that a new search replaces the WHERE line and does not pile up below the old one,
    // with each marker still present once. The first two words match two companies each on
    // purpose: a single match would close the dialog before the next search.
    void secondSearchReplacesTheFirst()
    {
        QStringList whereLines, markers, shown;
        openCompany([&] {
            search(QStringLiteral("Razão Social"), QStringLiteral("Finalizado"), "RadioMaiuscula", QStringLiteral("ltda"));
            search(QStringLiteral("Razão Social"), QStringLiteral("Contendo"), "RadioMaiuscula", QStringLiteral("alfa"));
            search(QStringLiteral("UF"), QStringLiteral("="), "RadioMaiuscula", QStringLiteral("sp"));
            whereLines = linesStartingWith(QStringLiteral("WHERE"));
            markers = linesStartingWith(QStringLiteral("/*"));
            shown = gridColumn(QStringLiteral("Razão Social"));
        });
        QCOMPARE(whereLines, QStringList{QStringLiteral("WHERE Upper(\"UF\") = 'SP' ")});
        QCOMPARE(markers, (QStringList{QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */")}));
        QCOMPARE(shown, (QStringList{QStringLiteral("Karvo Comercio Ltda"), QStringLiteral("ALFA Servicos")}));
        QVERIFY(m_errors.isEmpty());
    }

    void titleClickOrderIsKeptBySearchAndDroppedByOpen()
    {
        QStringList afterClick, afterSecondClick, afterSearch, orderLines, whereLines;
        openCompany([&] {
            QHeaderView *header = control<QTableView>("DBGrid1")->horizontalHeader();
            const int column = m_dialog->DataSource1->columnOfField(QStringLiteral("Razão Social"));
            // A point five pixels into the title and halfway down its height. The position is
            // relative to the header's viewport, which is also the widget that has to receive the
            // click.
            const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            afterClick = gridColumn(QStringLiteral("Razão Social"));
            // A second click on the same title keeps the ascending order; it does not reverse it.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            afterSecondClick = gridColumn(QStringLiteral("Razão Social"));
            // The search adds its condition while the order line from the click stays, so "Beta"
            // now comes before "Karvo", the reverse of the table's own order.
            search(QStringLiteral("Razão Social"), QStringLiteral("Finalizado"), "RadioMaiuscula", QStringLiteral("ltda"));
            afterSearch = gridColumn(QStringLiteral("Razão Social"));
            orderLines = linesStartingWith(QStringLiteral("ORDER BY"));
            whereLines = linesStartingWith(QStringLiteral("WHERE"));
        });
        QCOMPARE(afterClick, kNamesSorted);
        QCOMPARE(afterSecondClick, kNamesSorted);
        QCOMPARE(afterSearch, (QStringList{QStringLiteral("Beta Distribuidora Ltda"), QStringLiteral("Karvo Comercio Ltda")}));
        QCOMPARE(orderLines, QStringList{QStringLiteral("ORDER BY \"Razão Social\"")});
        QCOMPARE(whereLines.size(), 1);

        QStringList reopened;
        QStringList reopenedOrder;
        // Opened again without an order field, the dialog starts from a fresh statement: the
        // clicked order is gone and the rows are back in insertion order.
        openCompany([&] {
            reopened = gridColumn(QStringLiteral("Razão Social"));
            reopenedOrder = linesStartingWith(QStringLiteral("ORDER BY"));
        });
        QCOMPARE(reopened, kNamesNatural);
        QVERIFY(reopenedOrder.isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    // The action numbers are the case labels of the switch in confirmAndCancel, so a new row here
    // needs a matching branch there.
    void confirmAndCancel_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("result");   // Empresa returned; 0: Null
        QTest::newRow("OK button: the first row") << 0 << 1;
        QTest::newRow("Enter in the grid on the second row") << 1 << 2;
        QTest::newRow("double click on the third row") << 2 << 3;
        QTest::newRow("Enter in a list confirms") << 3 << 1;
        QTest::newRow("Enter on a radio button confirms") << 4 << 1;
        QTest::newRow("Esc in the word") << 5 << 0;
        QTest::newRow("Esc in the grid") << 6 << 0;
        QTest::newRow("Cancela button") << 7 << 0;
        QTest::newRow("closed by its frame") << 8 << 0;
        QTest::newRow("OK with an empty grid") << 9 << 0;
    }

    void confirmAndCancel()
    {
        QFETCH(int, action);
        QFETCH(int, result);
        // Read inside the driver right after the action. Once Open has returned the dialog is
        // closed in any case, and the value would prove nothing.
        bool closed = false;
        const QVariant value = openCompany([&] {
            auto *grid = control<QTableView>("DBGrid1");
            switch (action) {
            case 0:
                QTest::mouseClick(control<QToolButton>("B_OK"), Qt::LeftButton);
                break;
            // The first row is current when the dialog opens, so one step down reaches the second
            // row, code 2.
            case 1:
                focus("DBGrid1");
                press(Qt::Key_Down);
                press(Qt::Key_Return);
                break;
            // The cell is in row index 2, the third row, and its rectangle is relative to the
            // grid's viewport, where the clicks go.
            case 2: {
                const QRect cell = grid->visualRect(m_dialog->DataSource1->index(2, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                break;
            }
            // Neither list nor radio button keeps Enter for itself: it confirms the current row,
            // still the first one, and returns code 1.
            case 3:
                focus("ComboBox2");
                press(Qt::Key_Return);
                break;
            case 4:
                focus("RadioMinuscula");
                press(Qt::Key_Return);
                break;
            case 5:
                focus("Word_Search");
                press(Qt::Key_Escape);
                break;
            case 6:
                focus("DBGrid1");
                press(Qt::Key_Escape);
                break;
            case 7:
                QTest::mouseClick(control<QToolButton>("B_Cancela"), Qt::LeftButton);
                break;
            case 8:
                m_dialog->close();
                break;
            // The search for "zzz" empties the grid but leaves the dialog open. OK then closes it
            // with a null value, as there is no row to take a code from.
            case 9:
                search(QStringLiteral("Razão Social"), QStringLiteral("Contendo"), "RadioMaiuscula", QStringLiteral("zzz"));
                QTest::mouseClick(control<QToolButton>("B_OK"), Qt::LeftButton);
                break;
            }
            closed = !m_dialog->isVisible();
        });
        QVERIFY(closed);   // ended by the action, not by the driver's fallback
        if (result)
            QCOMPARE(value.toLongLong(), qint64(result));
        else
            QVERIFY(value.isNull());
        QVERIFY(m_errors.isEmpty());
    }

    // ROWID is the second of three fields. It is left out of both the field list and the grid, yet
    // positions passed to Open still count it: default field 3 is NOME, though NOME is only second
    // among the visible ones, and result field 2 is the hidden ROWID.
    void rowIdIsHiddenAndCountedByDefaultField()
    {
        QStringList fields, titles;
        QString selected;
        Form::setModalDriver([&](Form *) {
            auto *list = control<QComboBox>("ComboBox1");
            for (int i = 0; i < list->count(); ++i)
                fields << list->itemText(i);
            selected = list->currentText();
            for (int c = 0; c < m_dialog->DataSource1->columnCount(); ++c)
                titles << m_dialog->DataSource1->headerData(c, Qt::Horizontal).toString();
            QTest::mouseClick(control<QToolButton>("B_OK"), Qt::LeftButton);
        });
        const QVariant rowId = m_dialog->Open(QStringLiteral("SELECT CODIGO_EMPRESA, ROWID, NOME FROM EMPRESA"),
                                              2, 3, 3, pgWordSearch, QString());
        QCOMPARE(fields, (QStringList{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("NOME")}));
        QCOMPARE(selected, QStringLiteral("NOME"));   // third in the full list
        QCOMPARE(titles, fields);
        // The hidden column is still the statement's second: its value is the result.
        QVERIFY(!rowId.isNull());
        QCOMPARE(rowId.toLongLong(), 1);
        QVERIFY(m_errors.isEmpty());
    }

    void pickers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("resultField");
        QTest::addColumn<int>("defaultField");
        QTest::addColumn<int>("defaultOperator");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint64>("result");
        // Only "ALFA Servicos" ends in the typed word, so Enter confirms it and returns code 5.
        // Comparison 2 preselects Finalizado.
        QTest::newRow("company picker") << kCompanySql << 1 << 2 << 2 << QStringLiteral("Razão Social")
                                        << QStringLiteral("Finalizado") << QStringLiteral("servicos") << qint64(5);
        // Here the result is the second field and the search runs on the first. Comparison 1
        // preselects Iniciado, "Outra saida" is the only name beginning with the word, and its
        // code 5949 comes back.
        QTest::newRow("nature picker") << kNatureSql << 2 << 1 << 1 << QStringLiteral("Descrição")
                                       << QStringLiteral("Iniciado") << QStringLiteral("outra") << qint64(5949);
    }

    void pickers()
    {
        QFETCH(QString, sql);
        QFETCH(int, resultField);
        QFETCH(int, defaultField);
        QFETCH(int, defaultOperator);
        QFETCH(QString, field);
        QFETCH(QString, comparison);
        QFETCH(QString, word);
        QFETCH(qint64, result);

        // A word left from an earlier call is kept, selected for overtyping.
        control<QLineEdit>("Word_Search")->setText(QStringLiteral("anterior"));
        QString shownField, shownComparison, focused, selectedText;
        // These start at the opposite of what is expected, so a driver that never ran cannot pass
        // the checks.
        bool searchRowShown = false, findShown = false, findByKey = false;
        int tag = -1;
        Form::setModalDriver([&](Form *) {
            shownField = control<QComboBox>("ComboBox1")->currentText();
            shownComparison = control<QComboBox>("ComboBox2")->currentText();
            searchRowShown = control<QWidget>("Panel1")->isVisible();
            findShown = control<QWidget>("B_Localiza")->isVisible();
            findByKey = control<QAction>("Pesquisar1")->isEnabled();
            tag = m_dialog->Tag;
            focused = focusName();
            selectedText = control<QLineEdit>("Word_Search")->selectedText();
            // Typing replaces the selected word; Enter searches.
            QTest::keyClicks(control<QLineEdit>("Word_Search"), word);
            // If the old word had not been selected, the text would now be both words run
            // together, matching nothing, and no code would come back.
            press(Qt::Key_Return);
        });
        const QVariant value = m_dialog->Open(sql, resultField, defaultField, defaultOperator, pgWordSearch, QString());
        QCOMPARE(shownField, field);
        QCOMPARE(shownComparison, comparison);
        QVERIFY(searchRowShown);
        QVERIFY(findShown);
        QVERIFY(findByKey);
        QCOMPARE(tag, 1);
        QCOMPARE(focused, QStringLiteral("Word_Search"));
        QCOMPARE(selectedText, QStringLiteral("anterior"));
        QCOMPARE(value.toLongLong(), result);
        QVERIFY(m_errors.isEmpty());
    }

    // In this style there is no search row and no find button, and the focus starts in the grid.
    // The flags start as true since false is expected. One step down and Enter confirm the second
    // row, and result field 2 returns its name and not its code.
    void singleStyleOnlyBrowses()
    {
        bool searchRowShown = true, findShown = true, findByKey = true, searched = true;
        int tag = -1;
        QString focused;
        Form::setModalDriver([&](Form *) {
            searchRowShown = control<QWidget>("Panel1")->isVisible();
            findShown = control<QWidget>("B_Localiza")->isVisible();
            findByKey = control<QAction>("Pesquisar1")->isEnabled();
            tag = m_dialog->Tag;
            focused = focusName();
            press(Qt::Key_F3);   // the disabled menu item swallows it
            searched = !linesStartingWith(QStringLiteral("WHERE")).isEmpty();
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        });
        const QVariant value = m_dialog->Open(kCompanySql, 2, 2, 2, pgSingle, QString());
        QVERIFY(!searchRowShown);
        QVERIFY(!findShown);
        QVERIFY(!findByKey);
        QVERIFY(!searched);
        QCOMPARE(tag, 0);
        QCOMPARE(focused, QStringLiteral("DBGrid1"));
        QCOMPARE(value.toString(), QStringLiteral("Alfa Industria"));
        QVERIFY(m_errors.isEmpty());
    }

    // As the user sees it: the grid shows the names whole and fills its width
    // (the name column takes the room the others leave); "&Localizar" is greyed
    // out until there is a word, and the tool bar's buttons carry pictures.
    void look()
    {
        // Pictures of the same button before and after a word is typed; they must differ, so the
        // greyed state has to be visible and not just set.
        QImage disabled, enabled;
        bool findBefore = true, findAfter = false, pictures = false, whole = false;
        int used = 0, room = -1, nameColumn = -1, widest = -1;
        openCompany([&] {
            auto *find = control<QToolButton>("B_Localiza");
            findBefore = find->isEnabled();
            disabled = find->grab().toImage();
            QTest::keyClicks(control<QLineEdit>("Word_Search"), QStringLiteral("Ltda"));
            findAfter = find->isEnabled();
            enabled = find->grab().toImage();
            pictures = true;
            for (const char *name : {"B_OK", "B_Cancela", "B_Localiza"})
                pictures = pictures && !control<QToolButton>(name)->icon().isNull();

            auto *grid = control<QTableView>("DBGrid1");
            const QAbstractItemModel *model = grid->model();
            const QFontMetrics metrics(grid->font());
            room = grid->viewport()->width();
            whole = true;
            // Adds up the column widths, which must come to exactly the viewport's width, and
            // finds the widest column; on a tie the leftmost one wins. Each cell text must be
            // strictly narrower than its column.
            for (int c = 0; c < model->columnCount(); ++c) {
                used += grid->columnWidth(c);
                if (widest < 0 || grid->columnWidth(c) > grid->columnWidth(widest))
                    widest = c;
                if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Razão Social"))
                    nameColumn = c;
                for (int r = 0; r < model->rowCount(); ++r)
                    whole = whole && metrics.horizontalAdvance(model->index(r, c).data().toString()) < grid->columnWidth(c);
            }
            press(Qt::Key_Escape);
        });
        QVERIFY(!findBefore);
        QVERIFY(findAfter);
        QVERIFY(disabled != enabled);
        QVERIFY(pictures);
        QVERIFY(whole);
        QCOMPARE(used, room);
        QVERIFY(nameColumn >= 0);
        QCOMPARE(widest, nameColumn);
    }

    // The first call changes everything and is cancelled with Esc. In the second, the word and the
    // case option are still there, while field and comparison are back to what the arguments of
    // Open ask for. The find button is enabled from the start because the kept word is not empty.
    void wordAndCaseOptionSurviveBetweenCalls()
    {
        openCompany([&] {
            control<QComboBox>("ComboBox1")->setCurrentText(QStringLiteral("UF"));
            control<QComboBox>("ComboBox2")->setCurrentText(QStringLiteral("="));
            control<QRadioButton>("RadioIdentico")->setChecked(true);
            focus("Word_Search");
            QTest::keyClicks(control<QLineEdit>("Word_Search"), QStringLiteral("Ltda"));
            press(Qt::Key_Escape);
        });
        QString word, field, comparison;
        bool identical = false, findEnabled = false;
        openCompany([&] {
            word = control<QLineEdit>("Word_Search")->text();
            identical = control<QRadioButton>("RadioIdentico")->isChecked();
            findEnabled = control<QWidget>("B_Localiza")->isEnabled();
            field = control<QComboBox>("ComboBox1")->currentText();
            comparison = control<QComboBox>("ComboBox2")->currentText();
        });
        QCOMPARE(word, QStringLiteral("Ltda"));
        QVERIFY(identical);
        QVERIFY(findEnabled);
        QCOMPARE(field, QStringLiteral("Razão Social"));
        QCOMPARE(comparison, QStringLiteral("Finalizado"));
    }

    void searchKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("focusAfter");
        // An empty word under Finalizado leaves just the percent sign, which matches all five
        // companies, so the dialog stays open. Column and comparison in these texts are the
        // defaults of openCompany, and Upper comes from the option set in init.
        const QString all = QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%' ");
        const QString ltda = QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%LTDA' ");
        const QString none = QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%ZZZ' ");
        QTest::newRow("F3 in the empty word") << "Word_Search" << int(Qt::Key_F3) << 0 << "" << all << "Word_Search";
        QTest::newRow("Enter in the empty word") << "Word_Search" << int(Qt::Key_Return) << 0 << "" << all << "Word_Search";
        QTest::newRow("F3 in the grid") << "DBGrid1" << int(Qt::Key_F3) << 0 << "" << all << "DBGrid1";
        QTest::newRow("F3 in a list") << "ComboBox1" << int(Qt::Key_F3) << 0 << "ltda" << ltda << "ComboBox1";
        QTest::newRow("Shift+Enter in the word")
            << "Word_Search" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "ltda" << ltda << "Word_Search";
        QTest::newRow("Enter with no match moves to the grid")
            << "Word_Search" << int(Qt::Key_Return) << 0 << "zzz" << none << "DBGrid1";
    }

    // Each word matches either no company or more than one, so no search closes the dialog and the
    // focus can be read afterwards. Only Enter in the word with no match moves it, to the grid.
    void searchKeys()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, word);
        QFETCH(QString, where);
        QFETCH(QString, focusAfter);
        QStringList whereLines;
        QString focused;
        bool open = false, findEnabled = true;
        openCompany([&] {
            control<QLineEdit>("Word_Search")->setText(word);
            findEnabled = control<QWidget>("B_Localiza")->isEnabled();
            focus(from.toLatin1().constData());
            press(key, Qt::KeyboardModifiers(modifiers));
            whereLines = linesStartingWith(QStringLiteral("WHERE"));
            focused = focusName();
            open = m_dialog->isVisible();
        });
        // The button follows the word, but the keys do not depend on it: F3 and Enter search with
        // an empty word as well.
        QCOMPARE(findEnabled, !word.isEmpty());
        QCOMPARE(whereLines, QStringList{where});
        QCOMPARE(focused, focusAfter);
        QVERIFY(open);
        QVERIFY(m_errors.isEmpty());
    }

    void databaseErrorDuringSearch_data()
    {
        QTest::addColumn<bool>("searchAgain");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("then OK picks nothing") << false << QVariant();
        QTest::newRow("then a good search confirms") << true << QVariant(qint64(3));
    }

    // Makes a search fail while the dialog is open. The error must reach the application's handler
    // once, the query must be left closed and the cursor restored, and the dialog must remain
    // usable for a further search or for leaving with OK.
    void databaseErrorDuringSearch()
    {
        QFETCH(bool, searchAgain);
        QFETCH(QVariant, result);
        QStringList errors;
        bool open = false, active = true, cursorBack = false;
        // Works on the session's own connection, the one the dialog's data comes from.
        QSqlQuery host(m_session->database());
        const QVariant value = openCompany([&] {
            // The table goes away under the open dialog: the search cannot reopen.
            QVERIFY(host.exec(QStringLiteral("ALTER TABLE EMPRESA RENAME TO EMPRESA_FORA")));
            search(QStringLiteral("Razão Social"), QStringLiteral("Contendo"), "RadioMaiuscula", QStringLiteral("ltda"));
            // The table has to be back before the next step, since the second search needs it, and
            // so do the cases that follow.
            QVERIFY(host.exec(QStringLiteral("ALTER TABLE EMPRESA_FORA RENAME TO EMPRESA")));
            // Copied before the second step, so the first error is judged alone. The total is
            // checked again at the end to show that the later step added none.
            errors = m_errors;
            open = m_dialog->isVisible();
            active = m_dialog->Query->isActive();
            cursorBack = !QGuiApplication::overrideCursor();
            // "beta" begins a single name, so that search confirms code 3. Without it the query is
            // still closed, and OK has no row to return.
            if (searchAgain)
                search(QStringLiteral("Razão Social"), QStringLiteral("Iniciado"), "RadioMaiuscula", QStringLiteral("beta"));
            else
                QTest::mouseClick(control<QToolButton>("B_OK"), Qt::LeftButton);
        });
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("ORA-00942")), qPrintable(errors.first()));
        QVERIFY(open);
        QVERIFY(!active);
        QVERIFY(cursorBack);
        QCOMPARE(value.isNull(), result.isNull());
        if (!result.isNull())
            QCOMPARE(value.toLongLong(), result.toLongLong());
        QCOMPARE(m_errors.size(), 1);
    }

    // A statement that cannot be opened makes Open itself throw to its caller. The driver sets its
    // flag only if the dialog gets as far as being shown, which must not happen.
    void invalidStatementFailsBeforeShowing()
    {
        bool shown = false;
        Form::setModalDriver([&](Form *) { shown = true; });
        QVERIFY_THROWS_EXCEPTION(karvo::EDatabaseError,
                                 m_dialog->Open(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"), 1, 1, 1,
                                                pgWordSearch, QString()));
        QVERIFY(!shown);
        QVERIFY(!m_dialog->isVisible());
    }
};

// The test class is declared in a source file and not in a header, so the code moc generates for
// it has to be included here, after the class.
QTEST_MAIN(TestPesquisaGlobal5)
#include "tst_pesquisaglobal5.moc"
