#pragma once
// TNumEdit: the single-line edit control for numbers used by the report windows
// (book and page numbers, nature of operation) and by the preview's page field.
//
// The text is the only store of the value. It holds fixed notation (no thousands
// separators, `Decimals` digits after the decimal separator) after every write of
// `Value`, every change of `Decimals` and every focus entry; `Value` parses it on
// each read. Without the focus the control paints the value itself, with
// thousands separators when `ShowSeparator` is set and with its own alignment.
//
// Keystrokes are filtered so that only what can form a number gets in: the
// comma and the full stop become the decimal separator, the minus key toggles
// the sign, the decimal part never grows beyond `Decimals` digits, and every
// refused character beeps.
//
// The control can hold the focus while its value lies outside
// [`MinValue`, `MaxValue`] (unless both are 0): it then signals outOfRange(),
// or beeps when nobody listens, and takes the focus back.
//
// Usable from Qt Designer forms as a promoted/custom widget with the header
// "frame/numedit/numedit.h"; its design properties are Alignment, Decimals,
// MaxValue, MinValue, ShowSeparator and Value (uic calls the set<Name> setters).

#include <QLineEdit>
#include <QString>
#include <functional>

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(TAlignment Alignment READ textAlignment WRITE setAlignment)
    Q_PROPERTY(int Decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double MaxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double MinValue READ minValue WRITE setMinValue)
    Q_PROPERTY(bool ShowSeparator READ showSeparator WRITE setShowSeparator)
    Q_PROPERTY(double Value READ value WRITE setValue)
    // The raw text is not a design property: the value is set through Value.
    Q_PROPERTY(QString text READ text WRITE setText USER true DESIGNABLE false STORED false)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    // Largest number of decimals the float-to-text conversion can produce.
    static constexpr int MaxDecimals = 18;

    explicit TNumEdit(QWidget *parent = nullptr);
    ~TNumEdit() override;

    // The number in the text: its digits and first decimal separator, negated
    // when the text starts with '-'. Anything else in the text is skipped.
    double value() const;
    // Rewrites the text in fixed notation; selects all when focused.
    void setValue(double value);

    int decimals() const { return m_decimals; }
    // Clamped to 0..MaxDecimals; rewrites the text from the current value.
    void setDecimals(int decimals);

    TAlignment textAlignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);

    bool showSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);

    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }

    // True when both bounds are 0 or the value lies within them.
    bool valueInRange() const;

    // Called (besides the outOfRange() signal) when the range check fails on
    // leaving the control. Without it and without a listener on the signal, the
    // control beeps instead.
    using NotifyHandler = std::function<void(TNumEdit *sender)>;
    void setOnOutOfRange(NotifyHandler handler) { m_onOutOfRange = std::move(handler); }

    // The owner's look at every character before the filter; setting the
    // character to zero drops it silently, changing it changes what is typed.
    // Characters are as the classic edit sees them: Ctrl+C is 3, Backspace 8,
    // Enter 13, Ctrl+V 22, Ctrl+X 24, Escape 27, Ctrl+<letter> its control code.
    using KeyPressHandler = std::function<void(TNumEdit *sender, QChar &key)>;
    void setOnKeyPress(KeyPressHandler handler) { m_onKeyPress = std::move(handler); }

    // The value in fixed notation (what the text holds while focused).
    QString fixedText() const;
    // What the control paints when it is not focused: display notation with
    // ShowSeparator, fixed notation without.
    QString formattedText() const;
    // The text on screen right now: the raw text while focused, the formatted
    // value otherwise.
    QString shownText() const;

    // Number of beeps sounded by all numeric edits of the process (refused
    // keys, failed range checks); tests read it.
    static int beepCount();

Q_SIGNALS:
    // The control received the focus (after the text was rewritten in fixed
    // notation, before the text is selected): the window's OnEnter.
    void entered();
    // The control lost the focus and the range check passed: the window's OnExit.
    void exited();
    // The range check failed on leaving the control; the focus stays.
    void outOfRange();
    // A keystroke was refused, or the range check failed with nobody listening.
    void beeped();
    // The owner's OnKeyPress (direct connections only): may zero or change key.
    void keyPressed(QChar &key);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void beep();
    QString toFixed(double value) const;
    // The character a key press stands for; false for keys that are not
    // characters (arrows, Home, End, Delete, function keys ...).
    static bool characterOf(const QKeyEvent *event, QChar &ch);
    // Runs the filter over ch; returns false when the character is dropped.
    bool filterCharacter(QChar &ch);
    // Lets the line edit type ch (or run its copy/cut/paste/backspace).
    void deliverCharacter(QChar ch);
    int caretPosition() const;
    bool wholeTextSelected() const;
    bool paintsNatively() const;

    TAlignment m_alignment = taRightJustify;
    int m_decimals = 2;
    double m_maxValue = 0;
    double m_minValue = 0;
    bool m_showSeparator = true;

    NotifyHandler m_onOutOfRange;
    KeyPressHandler m_onKeyPress;

    // Between a focus entry and the matching exit (the window losing
    // activation or a popup menu opening does not end it).
    bool m_entered = false;
    // The focus came with the press of a mouse button that is still to arrive.
    bool m_mouseEntry = false;
    // The entry click selected all; ignore dragging until the button is released.
    bool m_holdSelection = false;
};
