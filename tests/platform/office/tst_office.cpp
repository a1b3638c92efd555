// The workbook writer read back by an independent reader: date cells, saves
// that fail without touching the earlier file, worksheet names, and handing a
// workbook to the desktop or to LibreOffice.

#include "common/xlsxreader.h"

#include "platform/app/exception.h"
#include "platform/app/usermessage.h"
#include "platform/office/launcher.h"
#include "platform/files/stagedfile.h"
#include "platform/office/workbook.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>

using namespace karvo::office;

class TestOffice : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // compare against content they know was written.
    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void dateCells_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("format");
        // The serial counts days from 30 December 1899, with the time of day as the fraction:
        // 18:00 is 0.75, hence 45351.75 in the next row. A value at midnight gets the date-only
        // format.
        QTest::newRow("date") << QDateTime(QDate(2024, 1, 15), QTime(0, 0)) << 45306.0 << "dd/mm/yyyy";
        QTest::newRow("date and time") << QDateTime(QDate(2024, 2, 29), QTime(18, 0)) << 45351.75
                                       << "dd/mm/yyyy hh:mm:ss";
        QTest::newRow("leap day of 2000") << QDateTime(QDate(2000, 2, 29), QTime(0, 0)) << 36585.0 << "dd/mm/yyyy";
        // A null QDateTime is still written as a number cell with the date format; it is not left
        // out.
        QTest::newRow("no date reads as day 0") << QDateTime() << 0.0 << "dd/mm/yyyy";
    }

    void dateCells()
    {
        QFETCH(QDateTime, value);
        QFETCH(double, serial);
        QFETCH(QString, format);
        Workbook book;
        // Rows and columns count from 0 here, so (2, 1) is the cell the reader knows as B3.
        book.sheet(0).writeDateTime(2, 1, value);
        const QString file = path(QStringLiteral("dates.xlsx"));
        book.save(file);

        const xlsxtest::Book read = xlsxtest::readXlsx(file);
        QVERIFY2(read.ok, qPrintable(read.error));
        // A new workbook already holds one worksheet, which is why sheet(0) can be used without
        // adding one.
        QCOMPARE(read.sheetNames(), QStringList{"Planilha1"});
        const xlsxtest::Cell cell = read.sheets[0].at(QStringLiteral("B3"));
        QVERIFY(cell.isNumber());
        QCOMPARE(cell.number(), serial);
        QCOMPARE(read.format(cell), format);
    }

    // Styles, widths and panes read back alike whatever the C library's
    // numeric locale (the users' pt_BR.UTF-8 writes "1,5"): a workbook is the
    // same bytes under any locale.
    void headerStyleWidthsAndPanes_data()
    {
        QTest::addColumn<QByteArray>("numericLocale");
        QTest::newRow("C locale") << QByteArray("C");
        QTest::newRow("comma-decimal locale") << QByteArray("pt_BR.UTF-8");
    }

    void headerStyleWidthsAndPanes()
    {
        QFETCH(QByteArray, numericLocale);
        // The copy into a QByteArray matters: setlocale returns a pointer into storage that the
        // next setlocale call may overwrite.
        const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
        QVERIFY2(std::setlocale(LC_NUMERIC, numericLocale.constData()),
                 qPrintable(numericLocale + " is not installed: run scripts/install-deps"));
        // A failed QVERIFY or QCOMPARE returns from the slot at once, so only a scope guard
        // restores the locale on each way out.
        const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, previous.constData()); });
        char probe[16];
        // Proves that the locale really changes the decimal sign. Without it the comma row could
        // pass while testing the same thing as the C row.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        QCOMPARE(QByteArray(probe), numericLocale == "C" ? QByteArray("1.5") : QByteArray("1,5"));

        Workbook book;
        Worksheet &sheet = book.addSheet(QStringLiteral("Dados"));
        sheet.writeText(0, 0, QStringLiteral("VALOR"), CellStyle{QString(), true});
        sheet.writeNumber(1, 0, 334207.14, CellStyle{QStringLiteral("#,##0.00"), false});
        sheet.writeText(1, 1, QStringLiteral("=1+1"));   // a text, never a formula
        // The writer counts columns from 0 and the reader's widths from 1, so column 1 here is B
        // and comes back under key 2.
        sheet.setColumnWidth(1, 33);
        // One row and no column stay fixed, so the first cell that scrolls is A2.
        sheet.freezePanes(1, 0);
        const QString file = path(QStringLiteral("styles.xlsx"));
        book.save(file);
        // A null second argument only queries the locale, so this catches a save that switches it
        // and does not switch it back.
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), numericLocale);   // the process keeps its locale

        const xlsxtest::Book read = xlsxtest::readXlsx(file);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.sheetNames(), (QStringList{"Planilha1", "Dados"}));
        const xlsxtest::Sheet &s = read.sheets[1];
        QVERIFY(read.bold(s.at("A1")));
        // Compared as the text stored in the file, so a decimal comma or stray digits from binary
        // rounding would fail here.
        QCOMPARE(s.at("A2").value, QStringLiteral("334207.14"));
        QCOMPARE(read.format(s.at("A2")), QStringLiteral("#,##0.00"));
        QVERIFY(!read.bold(s.at("A2")));
        QVERIFY(s.at("B2").isText());
        QCOMPARE(s.at("B2").value, QStringLiteral("=1+1"));
        QCOMPARE(s.frozenAt, QStringLiteral("A2"));
        QCOMPARE(s.widths.value(2), 33.0 + 0.7109375);   // the file keeps the width with its padding
    }

    // A save that cannot complete leaves the earlier file as it was and no
    // stray file beside it.
    void failedSaveKeepsEarlierFile_data()
    {
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("row");
        // What the user reads, when it is a cause the user can mend.
        QTest::addColumn<QString>("userText");
        // An empty user text means that only the exception itself is checked, not its wording.
        QTest::newRow("invalid worksheet name") << "a/b" << 1 << 0 << "";
        QTest::newRow("text longer than a cell holds")
            << "Relatório" << 40000 << 0
            << "A planilha \"%1\" não pode ser gravada: a célula da linha 1, coluna 1 da folha \"Relatório\" tem "
               "40000 caracteres, e uma célula guarda no máximo 32.767.";
        // Row indexes run from 0 to 1048575, so this is the first one past the end.
        QTest::newRow("row beyond the worksheet") << "Relatório" << 1 << 1048576 << "";
    }

    void failedSaveKeepsEarlierFile()
    {
        QFETCH(QString, sheetName);
        QFETCH(int, textLength);
        QFETCH(int, row);
        QFETCH(QString, userText);
        // A folder of its own, because the listing below must show nothing but this test's file.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("relatorio.xlsx"));
        Workbook good;
        good.sheet(0).writeText(0, 0, QStringLiteral("antes"));
        good.save(file);
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        // Read back instead of reusing the flags set above: on Unix, Qt also reports the current
        // user's rights, so the two values can differ.
        const QFileDevice::Permissions permissions = QFile::permissions(file);
        const QByteArray before = bytes(file);

        Workbook bad;
        // The name and the text are set outside the try block, so both must accept bad values
        // without throwing; the failure is expected from save alone.
        bad.sheet(0).setName(sheetName);
        bad.sheet(0).writeText(row, 0, QString(textLength, u'x'));
        try {
            bad.save(file);
            QFAIL("the save did not fail");
        } catch (const karvo::Exception &e) {
            if (!userText.isEmpty())
                QCOMPARE(karvo::userMessage(e), userText.arg(file));
        }
        QCOMPARE(bytes(file), before);
        // Hidden files are listed too, so a staged file left behind under a dot name would show
        // up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"relatorio.xlsx"});

        // A good save replaces it and keeps its permissions.
        good.sheet(0).writeText(0, 0, QStringLiteral("depois"));
        // The same Workbook is saved a second time: a save does not use it up, and writing A1
        // again replaces its text.
        good.save(file);
        QCOMPARE(xlsxtest::readXlsx(file).sheets.value(0).at("A1").value, QStringLiteral("depois"));
        QCOMPARE(QFile::permissions(file), permissions);
    }

    void noFolderNoFile()
    {
        Workbook book;
        // save does not create missing folders; the check below confirms that the failed attempt
        // left none.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, book.save(path(QStringLiteral("none/relatorio.xlsx"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("none"))));
    }

    void longestFileName()
    {
        // The file staged beside it needs a name of its own that fits too.
        const QString file = path(QString(250, u'r') + QStringLiteral(".xlsx"));
        // 250 letters and ".xlsx" make 255 characters, the longest name common Linux file systems
        // take, so a staged name made by adding to this one would not fit.
        Workbook().save(file);
        QVERIFY(xlsxtest::readXlsx(file).ok);
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::newRow("as it is") << "Q_Geral" << QStringList{"Q_Empresa"} << "Q_Geral";
        // Each forbidden character becomes one underscore, so the four at the end give four
        // underscores.
        QTest::newRow("forbidden characters") << "a/b:c[d]*?\\" << QStringList{} << "a_b_c_d____";
        QTest::newRow("at most 31 characters") << QString(40, u'q') << QStringList{} << QString(31, u'q');
        QTest::newRow("taken without regard to case") << "q_geral" << QStringList{"Q_GERAL"} << "q_geral (2)";
        // The suffix counts towards the limit of 31: the name is cut to 27 characters to make room
        // for the 4 of " (2)".
        QTest::newRow("long and taken") << QString(40, u'q') << QStringList{QString(31, u'q')}
                                        << QString(27, u'q') + " (2)";
        QTest::newRow("empty") << "" << QStringList{} << "Planilha";
    }

    void sheetNames()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QCOMPARE(uniqueSheetName(wanted, taken), name);
    }

    // The file reaches the desktop or LibreOffice whole, as one argument.
    void opener_data()
    {
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QStringList>("programsThatStart");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("throws");
        QTest::newRow("desktop") << true << QStringList{} << QStringList{"url"} << false;
        QTest::newRow("soffice") << false << QStringList{"soffice"} << QStringList{"url", "soffice"} << false;
        // A program that fails to start is still recorded, so the calls show the whole order of
        // attempts up to the one that worked.
        QTest::newRow("libreoffice") << false << QStringList{"libreoffice"}
                                     << QStringList{"url", "soffice", "libreoffice"} << false;
        QTest::newRow("nothing") << false << QStringList{} << QStringList{"url", "soffice", "libreoffice"} << true;
    }

    void opener()
    {
        QFETCH(bool, desktopOpens);
        QFETCH(QStringList, programsThatStart);
        QFETCH(QStringList, calls);
        QFETCH(bool, throws);
        // A name that breaks careless handling: the leading dash looks like an option, a shell
        // would split it at the spaces and the semicolon, and "#" starts a fragment in a URL. It
        // is relative, while the launcher must receive the absolute path.
        const QString name = QStringLiteral("-p relatório; rm #1.xlsx");
        const QString absolute = QDir(m_dir.path()).filePath(name);

        QStringList seen;
        Launcher dbl;
        dbl.openUrl = [&](const QUrl &url) {
            seen << QStringLiteral("url");
            // A mismatch adds an extra entry instead of asserting inside the callback; the
            // comparison of seen with calls then fails after the process state is restored.
            if (url.toLocalFile() != absolute)
                seen << QStringLiteral("wrong url ") + url.toString();
            return desktopOpens;
        };
        dbl.startProgram = [&](const QString &program, const QStringList &arguments) {
            seen << program;
            if (arguments != QStringList{absolute})
                seen << QStringLiteral("wrong arguments ") + arguments.join(u'|');
            return programsThatStart.contains(program);
        };
        // The callbacks capture local variables by reference, so this launcher must not stay
        // installed after the slot returns.
        const Launcher previous = setLauncher(dbl);
        const QString cwd = QDir::currentPath();
        // The relative name is resolved against the current directory, so that has to be the
        // folder absolute was built from.
        QDir::setCurrent(m_dir.path());
        bool thrown = false;
        try {
            openWithDesktop(name);
        } catch (const karvo::Exception &) {
            // The office suite is tried only after the desktop has refused, and thrown is set only
            // when both have failed.
            try {
                openWithOfficeSuite(name);
            } catch (const karvo::Exception &) {
                thrown = true;
            }
        }
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the changes to later tests.
        QDir::setCurrent(cwd);
        setLauncher(previous);
        QCOMPARE(seen, calls);
        QCOMPARE(thrown, throws);
    }
};

// No widget or window is used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestOffice)
#include "tst_office.moc"
