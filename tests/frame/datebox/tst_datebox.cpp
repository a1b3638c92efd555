// The date box: what counts as a date, typed through the mask, and the text
// written for a date.

#include "frame/datebox/datebox.h"
#include "platform/app/formats.h"

#include <QSignalSpy>
#include <QtTest>

class TestDateBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typed_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("expected");   // null: not a valid date
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty") << "" << QDate() << true;
        QTest::newRow("ordinary day") << "15032025" << QDate(2025, 3, 15) << false;
        QTest::newRow("leap day") << "29022024" << QDate(2024, 2, 29) << false;
        QTest::newRow("no leap day") << "29022025" << QDate() << false;
        QTest::newRow("impossible day") << "31022025" << QDate() << false;
        QTest::newRow("month 13") << "01132025" << QDate() << false;
        QTest::newRow("all zeros") << "00000000" << QDate() << false;
        QTest::newRow("half typed") << "120520" << QDate() << false;
        QTest::newRow("letters refused") << "1a5b032025" << QDate(2025, 3, 15) << false;
    }

    void typed()
    {
        QFETCH(QString, keys);
        QFETCH(QDate, expected);
        QFETCH(bool, empty);
        TcxDateEdit box;
        box.setCursorPosition(0);
        QTest::keyClicks(&box, keys);
        QCOMPARE(box.isEmpty(), empty);
        QCOMPARE(box.isValidDate(), expected.isValid());
        QCOMPARE(box.date(), expected);
    }

    // A click puts the caret on the first empty position when it lands in the
    // empty part, and where it lands on the digits typed; the digits typed
    // next then make the date in order.
    void clickPlacesTheCaret_data()
    {
        QTest::addColumn<QString>("typed");   // before the click
        QTest::addColumn<int>("at");          // character clicked; -1: the box's right end
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("rest");    // typed after the click
        QTest::addColumn<QDate>("date");
        QTest::newRow("empty, right end") << "" << -1 << 0 << "15032025" << QDate(2025, 3, 15);
        QTest::newRow("empty, middle") << "" << 5 << 0 << "15032025" << QDate(2025, 3, 15);
        QTest::newRow("day typed, right end") << "15" << -1 << 3 << "032025" << QDate(2025, 3, 15);
        QTest::newRow("day and month, in the year") << "1503" << 8 << 6 << "2025" << QDate(2025, 3, 15);
        QTest::newRow("on a typed digit") << "150320" << 1 << 1 << "" << QDate();
        QTest::newRow("full, right end") << "15032025" << -1 << 10 << "" << QDate(2025, 3, 15);
    }

    void clickPlacesTheCaret()
    {
        QFETCH(QString, typed);
        QFETCH(int, at);
        QFETCH(int, caret);
        QFETCH(QString, rest);
        QFETCH(QDate, date);
        TcxDateEdit box;
        box.resize(120, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setCursorPosition(0);
        QTest::keyClicks(&box, typed);

        QPoint point(box.width() - 4, box.height() / 2);
        if (at >= 0) {
            box.setCursorPosition(at);
            point = box.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        }
        box.setCursorPosition(0);
        QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(box.cursorPosition(), caret);

        QTest::keyClicks(&box, rest);
        QCOMPARE(box.date(), date);
    }

    void setDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("day") << QDate(2025, 1, 31) << "31/01/2025";
        QTest::newRow("padded") << QDate(987, 7, 4) << "04/07/0987";
        QTest::newRow("null empties") << QDate() << "//";
    }

    void setDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        TcxDateEdit box;
        box.setText(QStringLiteral("01/01/2000"));
        QSignalSpy changed(&box, &TcxDateEdit::dateChanged);
        box.setDate(date);
        QCOMPARE(box.text(), text);
        QCOMPARE(box.date(), date);
        QCOMPARE(box.isValidDate(), date.isValid());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toDate(), date);
    }

    void clear()
    {
        TcxDateEdit box;
        box.setDate(QDate(2024, 12, 1));
        box.clear();
        QVERIFY(box.isEmpty());
        QVERIFY(!box.isValidDate());
    }

    // The date goes through the process-wide settings: another separator in
    // the settings still reads the digits of the mask as day, month, year.
    void followsTheSettings()
    {
        const karvo::FormatSettings saved = karvo::formatSettings();
        karvo::formatSettings().dateSeparator = u'-';
        karvo::formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
        TcxDateEdit box;
        QTest::keyClicks(&box, QStringLiteral("05062023"));
        const QDate read = box.date();
        karvo::formatSettings() = saved;
        QCOMPARE(read, QDate(2023, 6, 5));
    }
};

QTEST_MAIN(TestDateBox)
#include "tst_datebox.moc"
