// The numeric edit driven as a user drives it: focus moves, key strokes and
// clicks in a real top-level window (offscreen), Brazilian format settings.

#include "common/formtest.h"
#include "frame/numedit/numedit.h"
#include "platform/app/formats.h"
#include "ui_numedit_form.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A window with the numeric edit followed by a plain edit to move the focus to.
struct Form {
    QWidget window;
    TNumEdit *edit = nullptr;
    QLineEdit *other = nullptr;

    // The edit is created before the plain edit, and Qt's default tab order follows creation, so
    // the edit is the first field to take the focus when the window opens. Both are children of
    // the window and are deleted with it.
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TNumEdit(&window);
        edit->setObjectName(QStringLiteral("Edit_Folha_Inicial"));
        // The alignment test measures in eighths and sixteenths of the width, so the field has to
        // be much wider than the short number it paints.
        edit->setMinimumWidth(200);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(240, 90);
    }
};

// Keys as the table names them: one character, or a named key.
void pressKey(QWidget *target, const QString &key)
{
    // Named keys are compared before the single-character case. QFAIL records the failure and
    // returns from this helper only, so a misspelt key name still lets the calling test go on to
    // its own comparisons.
    if (key == u"Backspace")
        QTest::keyClick(target, Qt::Key_Backspace);
    else if (key == u"Enter")
        QTest::keyClick(target, Qt::Key_Return);
    else if (key == u"Ctrl+C")
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    else if (key == u"Ctrl+A")
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    else if (key == u"Delete")
        QTest::keyClick(target, Qt::Key_Delete);
    else if (key.size() == 1)
        QTest::keyClick(target, key.at(0).toLatin1());
    else
        QFAIL(qPrintable(QStringLiteral("unknown key name ") + key));
}

// Columns of dark pixels (text ink) inside the frame of a grabbed widget.
std::pair<int, int> inkColumns(QWidget *widget)
{
    // The grab paints the widget as it currently stands, focused or not. The result is the first
    // and last inked column, or -1 for both when nothing dark was found, which the caller has to
    // check before using the numbers.
    const QImage image = widget->grab().toImage();
    int first = -1;
    int last = -1;
    for (int x = 4; x < image.width() - 4; ++x) {
        for (int y = 4; y < image.height() - 4; ++y) {
            // qGray runs from 0 for black to 255 for white, so the limit keeps the dark strokes
            // and leaves out the pale edges of smoothed text. One dark pixel settles a column, and
            // as x only grows, the last hit is the rightmost one.
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot it
// is named after, which then runs once for each row and reads its columns with QFETCH.
class TestNumEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These three names are special to Qt Test: the first runs once before all tests, init before
    // every test or table row, and cleanup after it, also when the test failed.
    void initTestCase();
    void init();
    void cleanup();

    void keyFilter_data();
    void keyFilter();
    void ownerSeesKeyFirst();
    void refusedControlKeysLeaveShortcutsToTheWindow();

    void value_data();
    void value();

    void notation_data();
    void notation();
    void focusEntryNormalisesAndSelectsAll();
    void decimalsRewriteText();
    void switchingWindowsIsNoExit();
    void showingTheWindowEntersTheFirstField();

    void rangeCheck_data();
    void rangeCheck();

    void click();
    void alignmentPlacesText_data();
    void alignmentPlacesText();
    void disabledTextTakesTheSystemGreyText();

    void designerForm();

private:
    // Made anew for each row, so that text, range, handlers and connections set on the edit by one
    // test cannot reach the next.
    std::unique_ptr<Form> m_form;
};

void TestNumEdit::initTestCase()
{
    // The offscreen platform warns about every shown window; nothing to see.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // Installing a null handler above serves to obtain the handler in force, which the call
    // returns. It is kept in a static because only a lambda without captures converts to the plain
    // function pointer Qt expects. Other messages still go to that handler.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.contains(u"propagateSizeHints"))
            previous(type, context, message);
    });
    // The settings are shared by the whole process. The texts expected below, such as "1.234,56",
    // hold only with these defaults.
    karvo::formatSettings() = karvo::FormatSettings(); // comma decimals, full-stop thousands
}

void TestNumEdit::init()
{
    m_form = std::make_unique<Form>();
    if (!formtest::showActive(&m_form->window))
        return;
    // Showing gave the edit the focus as the first field; start outside it.
    m_form->other->setFocus(Qt::OtherFocusReason);
    // Without this, a later setFocus on the edit would change nothing: no entry, no rewriting of
    // the text and no signal for the tests to count.
    QVERIFY(!m_form->edit->hasFocus());
}

void TestNumEdit::cleanup()
{
    // Closes the window and deletes both edits before the next row shows its own window.
    m_form.reset();
}

// ------------------------------------------------------------------ keys

void TestNumEdit::keyFilter_data()
{
    // A row that beeps is a refused key and leaves text and caret as they were. The reverse does
    // not hold: a minus on zero also changes nothing, yet makes no sound.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength"); // 0: caret only, at selStart
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedCaret");
    QTest::addColumn<bool>("beeps");

    // Separator keys.
    QTest::newRow("full stop types the comma") << 2 << "12" << 2 << 0 << "." << "12," << 3 << false;
    QTest::newRow("comma types the comma") << 2 << "12" << 2 << 0 << "," << "12," << 3 << false;
    QTest::newRow("comma without decimals") << 0 << "12" << 2 << 0 << "," << "12" << 2 << true;
    QTest::newRow("full stop without decimals") << 0 << "12" << 2 << 0 << "." << "12" << 2 << true;
    // The comma goes in at the caret, giving "1,2345", and the text is then cut to two decimals,
    // "1,23". The digits 4 and 5 are lost; the caret ends behind the comma.
    QTest::newRow("separator cuts to the decimals") << 2 << "12345" << 1 << 0 << "," << "1,23" << 2 << false;
    QTest::newRow("separator with few digits behind") << 2 << "123" << 1 << 0 << "," << "1,23" << 2 << false;
    QTest::newRow("second separator jumps behind the first") << 2 << "1,25" << 0 << 0 << "." << "1,25" << 2 << false;
    // The selection covers the old comma too, so the new one is not a second separator and simply
    // replaces everything.
    QTest::newRow("separator replaces the whole text") << 2 << "1,25" << 0 << 4 << "," << "," << 1 << false;

    // Characters that cannot form a number.
    QTest::newRow("letter") << 2 << "12" << 1 << 0 << "a" << "12" << 1 << true;
    QTest::newRow("blank") << 2 << "12" << 1 << 0 << " " << "12" << 1 << true;
    QTest::newRow("enter") << 0 << "12" << 2 << 0 << "Enter" << "12" << 2 << true;
    // The line edit's own select-all would move the caret to the end, 2. That it stays at 1 shows
    // the key never got that far.
    QTest::newRow("ctrl+a") << 0 << "12" << 1 << 0 << "Ctrl+A" << "12" << 1 << true;

    // The minus key.
    QTest::newRow("minus makes negative") << 0 << "15" << 2 << 0 << "-" << "-15" << 3 << false;
    // The sign shifts the caret with the digits, from 1 to 2, so it stays between the 1 and the 5.
    // Taking the sign away shifts it back by one, but not below 0.
    QTest::newRow("minus keeps caret between digits") << 0 << "15" << 1 << 0 << "-" << "-15" << 2 << false;
    QTest::newRow("minus makes positive") << 0 << "-15" << 3 << 0 << "-" << "15" << 2 << false;
    QTest::newRow("minus in front of minus") << 0 << "-15" << 0 << 0 << "-" << "15" << 0 << false;
    // Zero takes no sign, so the key has no effect; it is still an accepted key and does not beep.
    QTest::newRow("minus on zero") << 2 << "0,00" << 4 << 0 << "-" << "0,00" << 4 << false;
    QTest::newRow("minus replaces the whole text") << 0 << "15" << 0 << 2 << "-" << "-" << 1 << false;
    QTest::newRow("minus into an empty field") << 0 << "" << 0 << 0 << "-" << "-" << 1 << false;
    QTest::newRow("digit into an empty field") << 0 << "" << 0 << 0 << "7" << "7" << 1 << false;
    QTest::newRow("digit into an empty field with decimals") << 2 << "" << 0 << 0 << "7" << "7" << 1 << false;
    // Only a selection of the whole text is replaced by a minus. Here the 5 stays, and the caret
    // is counted from the selection's start, 1 + 1 = 2; counted from the line edit's cursor at the
    // selection's end it would be 3.
    QTest::newRow("minus with part selected toggles") << 0 << "150" << 1 << 1 << "-" << "-150" << 2 << false;

    // Nothing in front of the minus sign.
    QTest::newRow("digit in front of minus") << 0 << "-15" << 0 << 0 << "3" << "-15" << 0 << true;
    QTest::newRow("separator in front of minus") << 2 << "-15" << 0 << 0 << "," << "-15" << 0 << true;
    // The same digit is refused at position 0 without a selection, but here the minus goes away
    // with the selected text, so nothing would stand in front of it.
    QTest::newRow("digit replaces negative text") << 0 << "-15" << 0 << 3 << "3" << "3" << 1 << false;
    QTest::newRow("digit behind minus") << 0 << "-15" << 1 << 0 << "3" << "-315" << 2 << false;

    // The decimal part keeps its length.
    QTest::newRow("digit inside full decimals") << 2 << "1,25" << 3 << 0 << "7" << "1,27" << 4 << false;
    // The digit is inserted and the last one drops off: "1,725" becomes "1,72". Overwriting would
    // give "1,75", so this row tells the two apart, which the row above cannot.
    QTest::newRow("digit right behind separator") << 2 << "1,25" << 2 << 0 << "7" << "1,72" << 3 << false;
    // Behind the last decimal the inserted digit would itself be the one to drop off, so the key
    // is refused instead.
    QTest::newRow("digit at end of full decimals") << 2 << "1,25" << 4 << 0 << "7" << "1,25" << 4 << true;
    QTest::newRow("digit into short decimals") << 2 << "1,2" << 3 << 0 << "7" << "1,27" << 4 << false;
    QTest::newRow("digit in integer part") << 2 << "1,25" << 1 << 0 << "3" << "13,25" << 2 << false;
    QTest::newRow("digit over selected decimal") << 2 << "1,25" << 3 << 1 << "7" << "1,27" << 4 << false;
    QTest::newRow("backspace inside full decimals") << 2 << "1,25" << 3 << 0 << "Backspace" << "1,5" << 2 << false;
    QTest::newRow("backspace at end of full decimals") << 2 << "1,25" << 4 << 0 << "Backspace" << "1,2" << 3 << false;
    // Making room for a digit must happen only for digits. A control key handled like one would
    // cost the text its last decimal.
    QTest::newRow("copy inside full decimals keeps the digits") << 2 << "1,25" << 3 << 0 << "Ctrl+C" << "1,25" << 3 << false;

    // Keys that are no characters reach the line edit unchanged.
    QTest::newRow("delete") << 2 << "1,25" << 0 << 0 << "Delete" << ",25" << 0 << false;
}

void TestNumEdit::keyFilter()
{
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, key);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedCaret);
    QFETCH(bool, beeps);

    TNumEdit *edit = m_form->edit;
    edit->setDecimals(decimals);
    edit->setFocus(Qt::OtherFocusReason);
    QVERIFY(edit->hasFocus());
    // The text is set after the decimals and the focus because both rewrite it: "12" with two
    // decimals would become "12,00". Setting it last also drops the selection made on entry.
    edit->setText(text);
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(selStart);

    QSignalSpy beeped(edit, &TNumEdit::beeped);
    // The count belongs to the class and goes on rising through the run, so only the difference
    // tells what this key did. The signal is checked beside it because it reports the beeps of
    // this one edit.
    const int beepsBefore = TNumEdit::beepCount();
    pressKey(edit, key);

    QCOMPARE(edit->text(), expectedText);
    QCOMPARE(edit->cursorPosition(), expectedCaret);
    QCOMPARE(beeped.count(), beeps ? 1 : 0);
    QCOMPARE(TNumEdit::beepCount() - beepsBefore, beeps ? 1 : 0);
}

// The owner gets the character by reference through a signal and a handler function, and the edit
// goes on with what they leave in it. A null character means the key was dealt with: no text, no
// beep.
void TestNumEdit::ownerSeesKeyFirst()
{
    TNumEdit *edit = m_form->edit;
    edit->setDecimals(0);
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(QStringLiteral("15"));
    edit->setCursorPosition(2);

    // The owner drops '5' and turns '+' into the minus key.
    connect(edit, &TNumEdit::keyPressed, edit, [](QChar &ch) {
        if (ch == u'5')
            ch = QChar();
    });
    // The changed character passes through the edit's normal rules: '+' arrives as a minus, which
    // toggles the sign of "15" instead of being typed at the caret.
    edit->setOnKeyPress([](TNumEdit *, QChar &ch) {
        if (ch == u'+')
            ch = u'-';
    });
    QSignalSpy beeped(edit, &TNumEdit::beeped);

    QTest::keyClick(edit, '5');
    QCOMPARE(edit->text(), QStringLiteral("15"));
    QTest::keyClick(edit, '+');
    QCOMPARE(edit->text(), QStringLiteral("-15"));
    QCOMPARE(beeped.count(), 0);
}

void TestNumEdit::refusedControlKeysLeaveShortcutsToTheWindow()
{
    // The preview binds Ctrl+Z to its zoom list while the page field has the
    // focus; the line edit's own undo must not swallow it.
    int triggered = 0;
    auto *zoom = new QAction(&m_form->window);
    zoom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(zoom, &QAction::triggered, zoom, [&triggered] { ++triggered; });
    // A shortcut works only once its action is attached to a widget; being a child of the window
    // is not enough.
    m_form->window.addAction(zoom);

    m_form->edit->setFocus(Qt::OtherFocusReason);
    // Qt first offers a shortcut key to the focused widget as a shortcut override. A plain line
    // edit accepts it for undo, and the window's action would then not fire.
    QTest::keyClick(m_form->edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(triggered, 1);
}

// ------------------------------------------------------------------ value

void TestNumEdit::value_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("minus zero") << "-0,0" << 0.0;
    QTest::newRow("thousands separators skipped") << "1.234,56" << 1234.56;
    QTest::newRow("letters skipped") << "abc12,5" << 12.5;
    QTest::newRow("negative") << "-1.234,5" << -1234.5;
    // A minus counts only as the very first character; the blank in front makes this one an
    // ignored character, like the inner minus below.
    QTest::newRow("minus not first") << " -5" << 5.0;
    QTest::newRow("inner minus skipped") << "12-3" << 123.0;
    // The first comma starts the decimals and the later one is skipped, so the 2 and the 3 both
    // become decimals: 1.23.
    QTest::newRow("second separator skipped") << "1,2,3" << 1.23;
    QTest::newRow("trailing separator") << "5," << 5.0;
    QTest::newRow("leading separator") << ",5" << 0.5;
    QTest::newRow("placeholder name") << "Edit_Folha_Inicial" << 0.0;
}

void TestNumEdit::value()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    m_form->edit->setText(text);
    const double actual = m_form->edit->value();
    QCOMPARE(actual, expected);
    // QCOMPARE takes -0.0 and 0.0 as equal, so the sign has to be compared separately for rows
    // such as "-0,0".
    QCOMPARE(std::signbit(actual), std::signbit(expected)); // no negative zero

}

// ------------------------------------------------------------------ notation and focus

void TestNumEdit::notation_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("showSeparator");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("unfocused");

    // Each value fits its number of decimals, because the value is read back from the text at the
    // end of the test and a rounded one would no longer match.
    QTest::newRow("grouped") << 1234.5 << 2 << true << "1234,50" << "1.234,50";
    QTest::newRow("ungrouped") << 1234.5 << 2 << false << "1234,50" << "1234,50";
    QTest::newRow("negative millions") << -1234567.891 << 3 << true << "-1234567,891" << "-1.234.567,891";
    QTest::newRow("page number") << 1.0 << 0 << true << "1" << "1";
    QTest::newRow("zero") << 0.0 << 2 << true << "0,00" << "0,00";
}

void TestNumEdit::notation()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, showSeparator);
    QFETCH(QString, focused);
    QFETCH(QString, unfocused);

    TNumEdit *edit = m_form->edit;
    edit->setDecimals(decimals);
    edit->setShowSeparator(showSeparator);
    edit->setValue(value);
    // What is painted differs from the text being edited: thousands separators appear only without
    // the focus, and only if switched on.
    QCOMPARE(edit->shownText(), unfocused);

    edit->setFocus(Qt::TabFocusReason);
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), focused);
    QCOMPARE(edit->shownText(), focused);

    m_form->other->setFocus(Qt::TabFocusReason);
    QVERIFY(m_form->other->hasFocus());
    QCOMPARE(edit->shownText(), unfocused);
    QCOMPARE(edit->value(), value);
}

void TestNumEdit::focusEntryNormalisesAndSelectsAll()
{
    TNumEdit *edit = m_form->edit;
    QSignalSpy entered(edit, &TNumEdit::entered);
    QString textAtEntry;
    // The text is taken while the signal is being sent; read after setFocus, it could not show
    // whether the rewriting came before or after the handler.
    connect(edit, &TNumEdit::entered, edit, [&] { textAtEntry = edit->text(); });

    edit->setText(QStringLiteral("x1.234,5"));
    edit->setFocus(Qt::OtherFocusReason);

    QCOMPARE(entered.count(), 1);
    QCOMPARE(textAtEntry, QStringLiteral("1234,50")); // rewritten before the handler runs
    QCOMPARE(edit->selectedText(), QStringLiteral("1234,50"));

    // Right after the entry a minus replaces the whole text.
    QTest::keyClick(edit, '-');
    QCOMPARE(edit->text(), QStringLiteral("-"));
    QCOMPARE(edit->value(), 0.0);
}

void TestNumEdit::decimalsRewriteText()
{
    TNumEdit *edit = m_form->edit;
    edit->setValue(1234.5);
    edit->setDecimals(3);
    // Even without the focus, text() carries no thousands separator; the grouped form is found in
    // shownText() only.
    QCOMPARE(edit->text(), QStringLiteral("1234,500"));

    // Focused, the new notation comes selected.
    edit->setFocus(Qt::OtherFocusReason);
    edit->setDecimals(1);
    QCOMPARE(edit->text(), QStringLiteral("1234,5"));
    QCOMPARE(edit->selectedText(), edit->text());
}

void TestNumEdit::switchingWindowsIsNoExit()
{
    TNumEdit *edit = m_form->edit;
    QSignalSpy entered(edit, &TNumEdit::entered);
    QSignalSpy exited(edit, &TNumEdit::exited);
    edit->setFocus(Qt::OtherFocusReason);
    QCOMPARE(entered.count(), 1);

    QWidget elsewhere;
    elsewhere.resize(100, 40);
    if (!formtest::showActive(&elsewhere))
        return;
    // The edit does lose the focus here, but to another window. Counting that as an exit would
    // make each return to the window a new entry.
    QVERIFY(!edit->hasFocus());
    QCOMPARE(exited.count(), 0);

    if (!formtest::showActive(&m_form->window))
        return;
    QVERIFY(edit->hasFocus());
    QCOMPARE(entered.count(), 1);
    QCOMPARE(exited.count(), 0);

    // Moving on within the window is the real exit, and it is reported once, in spite of the
    // earlier loss of focus.
    m_form->other->setFocus(Qt::TabFocusReason);
    QCOMPARE(exited.count(), 1);
}

void TestNumEdit::showingTheWindowEntersTheFirstField()
{
    // The preview produces its pages from the page field's entry handler,
    // which must run when the window opens with the field focused.
    Form form;
    form.edit->setDecimals(0);
    form.edit->setValue(1);
    // A form of its own is needed, as the one from init has already been shown. The spy must be in
    // place before the window opens, or the entry would go uncounted.
    QSignalSpy entered(form.edit, &TNumEdit::entered);
    if (!formtest::showActive(&form.window))
        return;
    QVERIFY(form.edit->hasFocus());
    QCOMPARE(entered.count(), 1);
    QCOMPARE(form.edit->selectedText(), QStringLiteral("1"));
}

// ------------------------------------------------------------------ range

void TestNumEdit::rangeCheck_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("listener"); // "", "function" or "signal"
    QTest::addColumn<bool>("refused");

    QTest::newRow("above, beeps") << 1.0 << 10.0 << 11.0 << "" << true;
    QTest::newRow("above, handler") << 1.0 << 10.0 << 11.0 << "function" << true;
    QTest::newRow("above, signal") << 1.0 << 10.0 << 11.0 << "signal" << true;
    QTest::newRow("below") << 1.0 << 10.0 << 0.0 << "" << true;
    QTest::newRow("upper bound included") << 1.0 << 10.0 << 10.0 << "" << false;
    QTest::newRow("inside") << 1.0 << 10.0 << 5.0 << "function" << false;
    // Both bounds at zero switch the check off. One bound other than zero is enough to switch it
    // on, so in the next row 3 is refused by an upper bound of 0.
    QTest::newRow("no range") << 0.0 << 0.0 << 11.0 << "" << false;
    QTest::newRow("range up to zero") << -5.0 << 0.0 << 3.0 << "" << true;
}

void TestNumEdit::rangeCheck()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, value);
    QFETCH(QString, listener);
    QFETCH(bool, refused);

    TNumEdit *edit = m_form->edit;
    edit->setMinValue(minValue);
    edit->setMaxValue(maxValue);
    QSignalSpy entered(edit, &TNumEdit::entered);
    QSignalSpy exited(edit, &TNumEdit::exited);
    int notified = 0;
    if (listener == u"function")
        edit->setOnOutOfRange([&notified](TNumEdit *sender) { notified += sender == nullptr ? 0 : 1; });
    else if (listener == u"signal")
        connect(edit, &TNumEdit::outOfRange, edit, [&notified] { ++notified; });

    edit->setFocus(Qt::OtherFocusReason);
    // Set after the entry, so that the value is tested by leaving the field and not by getting
    // into it.
    edit->setValue(value);
    const int beepsBefore = TNumEdit::beepCount();
    m_form->other->setFocus(Qt::TabFocusReason);

    if (!refused) {
        QVERIFY(m_form->other->hasFocus());
        QCOMPARE(exited.count(), 1);
        QCOMPARE(notified, 0);
        QCOMPARE(TNumEdit::beepCount(), beepsBefore);
        return;
    }
    // The focus may come back only after the event loop has run, so this waits and retries instead
    // of testing once.
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(exited.count(), 0);
    QCOMPARE(entered.count(), 1); // taking the focus back is no new entry
    QCOMPARE(edit->selectedText(), edit->text());
    // Either a listener hears of it or the control beeps, never both.
    QCOMPARE(notified, listener.isEmpty() ? 0 : 1);
    QCOMPARE(TNumEdit::beepCount() - beepsBefore, listener.isEmpty() ? 1 : 0);

    // Once the value is put right the focus can leave.
    edit->setValue(minValue);
    m_form->other->setFocus(Qt::TabFocusReason);
    QVERIFY(m_form->other->hasFocus());
    QCOMPARE(exited.count(), 1);
}

// ------------------------------------------------------------------ mouse and painting

void TestNumEdit::click()
{
    TNumEdit *edit = m_form->edit;
    edit->setValue(12345);
    m_form->other->setFocus(Qt::OtherFocusReason);
    const QPoint inside(edit->width() / 2, edit->height() / 2);

    QTest::mouseClick(edit, Qt::LeftButton, {}, inside);
    QVERIFY(edit->hasFocus());
    // The click that brings the focus must leave the entry's selection standing. A plain line edit
    // would place the caret on the press and lose it; the second click does just that.
    QCOMPARE(edit->selectedText(), QStringLiteral("12345,00"));

    QTest::mouseClick(edit, Qt::LeftButton, {}, inside);
    QVERIFY(edit->hasFocus());
    QVERIFY(!edit->hasSelectedText());
}

void TestNumEdit::alignmentPlacesText_data()
{
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << int(TNumEdit::taLeftJustify);
    QTest::newRow("right") << int(TNumEdit::taRightJustify);
    QTest::newRow("centre") << int(TNumEdit::taCenter);
}

void TestNumEdit::alignmentPlacesText()
{
    QFETCH(int, alignment);
    TNumEdit *edit = m_form->edit;
    edit->setAlignment(TNumEdit::TAlignment(alignment));
    edit->setDecimals(0);
    edit->setValue(1234);
    QVERIFY(!edit->hasFocus());
    QCOMPARE(edit->shownText(), QStringLiteral("1.234"));

    // The limits scale with the width. At 200 pixels, left text must start before column 25, right
    // text must end after 175, and the middle of centred text must lie less than 12 from the
    // centre.
    const auto [first, last] = inkColumns(edit);
    QVERIFY2(first >= 0, "no text painted");
    const int width = edit->width();
    switch (alignment) {
    case TNumEdit::taLeftJustify:
        QVERIFY(first < width / 8);
        break;
    case TNumEdit::taRightJustify:
        QVERIFY(last > width - width / 8);
        break;
    case TNumEdit::taCenter:
        QVERIFY(qAbs((first + last) / 2 - width / 2) < width / 16);
        break;
    }

    // Focused, the line edit paints with the same alignment.
    edit->setFocus(Qt::OtherFocusReason);
    edit->deselect();
    // The qualified call asks the base class for the alignment it paints with. The mask drops the
    // vertical flags, which would spoil the comparison.
    QCOMPARE(edit->QLineEdit::alignment() & Qt::AlignHorizontal_Mask,
             alignment == TNumEdit::taLeftJustify ? Qt::AlignLeft
                 : alignment == TNumEdit::taCenter ? Qt::AlignHCenter
                                                   : Qt::AlignRight);
}

void TestNumEdit::disabledTextTakesTheSystemGreyText()
{
    // The system's grey-text colour is the palette's disabled text colour; red
    // stands in for it here so that its pixels can be told apart.
    TNumEdit *edit = m_form->edit;
    QPalette palette = edit->palette();
    // Only the disabled colour group is changed, so red can appear only when the control paints
    // its text from that group.
    palette.setColor(QPalette::Disabled, QPalette::Text, Qt::red);
    edit->setPalette(palette);
    edit->setDecimals(0);
    edit->setValue(888);

    const auto paintsRed = [edit] {
        const QImage image = edit->grab().toImage();
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // The limits leave room for smoothed edges, where red is mixed with the
                // background; one matching pixel is enough.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    QVERIFY(!paintsRed());   // enabled: the normal text colour
    edit->setEnabled(false);
    QVERIFY(paintsRed());
}

// ------------------------------------------------------------------ forms

void TestNumEdit::designerForm()
{
    QWidget form;
    Ui::NumEditForm ui;
    ui.setupUi(&form);

    QCOMPARE(ui.NumEdit1->textAlignment(), TNumEdit::taCenter);
    QCOMPARE(ui.NumEdit1->decimals(), 0);
    QCOMPARE(ui.NumEdit1->value(), 1.0);
    QCOMPARE(ui.NumEdit1->shownText(), QStringLiteral("1"));

    QCOMPARE(ui.Edit_Natureza->textAlignment(), TNumEdit::taRightJustify);
    QCOMPARE(ui.Edit_Natureza->decimals(), 3);
    QCOMPARE(ui.Edit_Natureza->maxValue(), 9999.0);
    QVERIFY(!ui.Edit_Natureza->showSeparator());
    // Three decimals also apply to an untouched zero, so the field starts with "0,000" and not
    // with an empty text.
    QCOMPARE(ui.Edit_Natureza->text(), QStringLiteral("0,000"));

    // The raw text is not part of a form's design.
    const QMetaObject *meta = ui.NumEdit1->metaObject();
    // The lookup by name finds the property of the most derived class, so the edit can override
    // the line edit's text property, which is designable.
    const QMetaProperty text = meta->property(meta->indexOfProperty("text"));
    QVERIFY(!text.isDesignable());
}

// Creates the QApplication that widgets need before the test object runs. The include below brings
// in the generated meta-object code, as the class is declared in a source file.
QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
