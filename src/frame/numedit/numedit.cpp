#include "frame/numedit/numedit.h"

#include "platform/app/formats.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <limits>

namespace {

int s_beeps = 0;

// Control characters of the classic edit that the filter lets through.
constexpr char16_t CtrlC = 3;
constexpr char16_t BackspaceChar = 8;
constexpr char16_t CtrlV = 22;
constexpr char16_t CtrlX = 24;

// The line edit keeps this many pixels between its contents rectangle and the
// text on either side; the formatted value is placed the same way so that it
// does not jump when the focus comes or goes.
constexpr int TextHorizontalMargin = 2;

Qt::Alignment toQtAlignment(TNumEdit::TAlignment alignment)
{
    switch (alignment) {
    case TNumEdit::taLeftJustify:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case TNumEdit::taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TNumEdit::taRightJustify:
        break;
    }
    return Qt::AlignRight | Qt::AlignVCenter;
}

// The digits of the text and its first decimal separator; everything else
// (thousands separators, blanks, letters, further separators, the minus sign)
// is skipped. A leading '-' negates a non-empty digit string.
double parseNumber(const QString &text, QChar decimalSeparator)
{
    QString digits = QStringLiteral("0");
    bool separatorSeen = false;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            digits += ch;
        } else if (ch == decimalSeparator && !separatorSeen) {
            digits += u'.';
            separatorSeen = true;
        }
    }
    if (digits == u"0")
        return 0;
    if (digits.endsWith(u'.'))
        digits += u'0';
    bool ok = false;
    double result = QLocale::c().toDouble(digits, &ok);
    if (!ok) {
        // Only a digit string too long for a double gets here (pasted text).
        result = std::numeric_limits<double>::max();
    }
    if (text.startsWith(u'-'))
        result = -result;
    return result == 0 ? 0.0 : result; // never a negative zero
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent)
    : QLineEdit(parent)
{
    QLineEdit::setAlignment(toQtAlignment(m_alignment));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

TNumEdit::~TNumEdit() = default;

double TNumEdit::value() const
{
    const QString current = text();
    // The control's name is the placeholder text of an empty field on a form
    // being designed; it stands for 0.
    if (!objectName().isEmpty() && current == objectName())
        return 0;
    return parseNumber(current, karvo::formatSettings().decimalSeparator);
}

void TNumEdit::setValue(double value)
{
    setText(toFixed(value));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    const double current = value();
    m_decimals = qBound(0, decimals, MaxDecimals);
    setText(toFixed(current));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    QLineEdit::setAlignment(toQtAlignment(alignment));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

bool TNumEdit::valueInRange() const
{
    if (m_minValue == 0 && m_maxValue == 0)
        return true;
    const double current = value();
    return m_minValue <= current && current <= m_maxValue;
}

QString TNumEdit::toFixed(double value) const
{
    return karvo::floatToStrF(value, karvo::FloatFormat::Fixed, 20, m_decimals);
}

QString TNumEdit::fixedText() const
{
    return toFixed(value());
}

QString TNumEdit::formattedText() const
{
    if (!m_showSeparator)
        return fixedText();
    return karvo::floatToStrF(value(), karvo::FloatFormat::Number, 20, m_decimals);
}

QString TNumEdit::shownText() const
{
    return paintsNatively() ? displayText() : formattedText();
}

int TNumEdit::beepCount()
{
    return s_beeps;
}

void TNumEdit::beep()
{
    ++s_beeps;
    Q_EMIT beeped();
    QApplication::beep();
}

bool TNumEdit::paintsNatively() const
{
    return hasFocus();
}

int TNumEdit::caretPosition() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::wholeTextSelected() const
{
    // An empty text counts as wholly selected, as in the classic edit.
    return selectedText().size() == text().size();
}

// ---------------------------------------------------------------- focus

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    if (m_entered) {
        // The window got activated again, a popup menu closed, or the focus
        // came back after a failed range check: no new entry.
        QLineEdit::focusInEvent(event);
        return;
    }
    m_entered = true;
    m_mouseEntry = event->reason() == Qt::MouseFocusReason;
    // Fixed notation while editing: drops the thousands separators and
    // normalises whatever was typed or pasted last time.
    setText(fixedText());
    QLineEdit::focusInEvent(event);
    Q_EMIT entered();
    selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (!m_entered || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        // Another window became active or a menu opened: the focus is still
        // ours as far as the form is concerned.
        QLineEdit::focusOutEvent(event);
        update();
        return;
    }
    m_mouseEntry = false;
    m_holdSelection = false;

    // A control being hidden or disabled cannot keep the focus.
    if (valueInRange() || !isVisible() || !isEnabled()) {
        m_entered = false;
        QLineEdit::focusOutEvent(event);
        update();
        Q_EMIT exited();
        return;
    }

    QLineEdit::focusOutEvent(event);
    const bool listened = m_onOutOfRange || isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::outOfRange));
    Q_EMIT outOfRange();
    if (m_onOutOfRange)
        m_onOutOfRange(this);
    if (!listened)
        beep();
    selectAll();
    // Taking the focus back from inside its own loss would hand the widget
    // that is receiving it a focus-out before its focus-in; wait until the
    // change is complete.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_entered || hasFocus())
                return;
            if (isVisible() && isEnabled() && window()->isActiveWindow()) {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            } else {
                m_entered = false;
                update();
            }
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- mouse

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    const bool entryClick = m_mouseEntry && event->button() == Qt::LeftButton;
    m_mouseEntry = false;
    QLineEdit::mousePressEvent(event);
    if (entryClick && hasFocus()) {
        // The click that brought the focus selects everything, like a tab in.
        selectAll();
        m_holdSelection = true;
    }
}

void TNumEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_holdSelection && (event->buttons() & Qt::LeftButton))
        return;
    QLineEdit::mouseMoveEvent(event);
}

void TNumEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_holdSelection = false;
    QLineEdit::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- keys

bool TNumEdit::characterOf(const QKeyEvent *event, QChar &ch)
{
    if (event->matches(QKeySequence::Copy)) {
        ch = QChar(CtrlC);
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        ch = QChar(CtrlV);
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        ch = QChar(CtrlX);
        return true;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Backspace:
        if (alt)
            return false;
        ch = QChar(ctrl ? char16_t(127) : BackspaceChar);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ch = QChar(ctrl ? char16_t(10) : char16_t(13));
        return true;
    case Qt::Key_Escape:
        ch = QChar(char16_t(27));
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            ch = QChar(char16_t(key - Qt::Key_A + 1));
            return true;
        }
        return false;
    }
    if (alt && !ctrl)
        return false; // menu accelerators
    const QString text = event->text();
    if (text.isEmpty() || text.at(0) == QChar(char16_t(127)))
        return false;
    ch = text.at(0);
    return true;
}

bool TNumEdit::filterCharacter(QChar &ch)
{
    const QChar separator = karvo::formatSettings().decimalSeparator;

    // 1. Both the comma and the full stop stand for the decimal separator.
    if (ch == u',' || ch == u'.')
        ch = separator;

    // 2. Only what can form a number, plus the clipboard keys and Backspace.
    const char16_t code = ch.unicode();
    const bool accepted = code == CtrlC || code == BackspaceChar || code == CtrlV || code == CtrlX
        || ch == u'-' || ch == separator || (ch >= u'0' && ch <= u'9');
    if (!accepted) {
        beep();
        return false;
    }

    // 3. Nothing goes in front of the minus sign.
    if (ch != u'-' && caretPosition() == 0 && !hasSelectedText() && value() < 0) {
        beep();
        return false;
    }

    // 4. No decimal part to start.
    if (ch == separator && m_decimals == 0) {
        beep();
        return false;
    }

    // 5. The minus key toggles the sign, unless it replaces the whole text.
    if (ch == u'-') {
        if (wholeTextSelected())
            return true;
        const double current = value();
        if (current == 0)
            return false;
        const int oldLength = text().size();
        const int caret = caretPosition();
        if (current > 0) {
            setCursorPosition(0);
            insert(QStringLiteral("-"));
        } else {
            setSelection(0, 1);
            del();
        }
        setCursorPosition(qMax(0, caret + int(text().size()) - oldLength));
        return false;
    }

    // 6. The decimal separator: jump behind an existing one, or cut the text
    //    so that at most Decimals digits follow the new one.
    if (ch == separator) {
        if (wholeTextSelected())
            return true;
        const int existing = text().indexOf(separator);
        if (existing >= 0) {
            setCursorPosition(existing + 1);
            return false;
        }
        const int caret = caretPosition();
        const int keep = caret + m_decimals;
        if (keep < text().size()) {
            setSelection(keep, int(text().size()) - keep);
            del();
            setCursorPosition(caret);
        }
        return true; // no separator in the text: the limit below cannot apply
    }

    // 7. The decimal part keeps its length: a digit typed inside a full decimal
    //    part pushes the last digit out; at the end it is refused. Only typed
    //    characters count here: Backspace and the clipboard keys never remove a
    //    digit on their own.
    if (code == BackspaceChar || code == CtrlC || code == CtrlV || code == CtrlX)
        return true;
    const QString current = text();
    const int separatorAt = current.indexOf(separator);
    if (separatorAt >= 0 && !hasSelectedText()) {
        const int caret = cursorPosition();
        const int decimalLength = int(current.size()) - (separatorAt + 1);
        if (caret >= separatorAt + 1 && decimalLength >= m_decimals) {
            if (caret < current.size()) {
                setSelection(int(current.size()) - 1, 1);
                del();
                setCursorPosition(caret);
            } else {
                beep();
                return false;
            }
        }
    }
    return true;
}

void TNumEdit::deliverCharacter(QChar ch)
{
    switch (ch.unicode()) {
    case CtrlC:
        copy();
        return;
    case CtrlV:
        paste(); // pasted text is not filtered; Value reads what it can
        return;
    case CtrlX:
        cut();
        return;
    case BackspaceChar:
        backspace();
        return;
    default:
        break;
    }
    insert(QString(ch));
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    QChar ch;
    if (isReadOnly() || !characterOf(event, ch)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT keyPressed(ch);
    if (m_onKeyPress && !ch.isNull())
        m_onKeyPress(this, ch);
    if (ch.isNull())
        return;
    if (filterCharacter(ch))
        deliverCharacter(ch);
}

bool TNumEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && !isReadOnly()) {
        // Control characters that the filter refuses (Ctrl+Z, Ctrl+A, Enter,
        // Escape ...) belong to the window's short-cuts, as they would if the
        // line edit did not claim some of them for itself.
        QChar ch;
        if (characterOf(static_cast<QKeyEvent *>(event), ch)) {
            const char16_t code = ch.unicode();
            const bool control = code < 32 || code == 127;
            if (control && code != CtrlC && code != BackspaceChar && code != CtrlV && code != CtrlX) {
                event->ignore();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

// ---------------------------------------------------------------- painting

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (paintsNatively()) {
        QLineEdit::paintEvent(event);
        return;
    }

    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // Background with the control's colour and the frame, as the edit draws them.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    contents = contents.marginsRemoved(textMargins());

    const QString shown = formattedText();
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shown);

    int top = contents.y() + (contents.height() - metrics.height() + 1) / 2;
    const Qt::Alignment vertical = QLineEdit::alignment() & Qt::AlignVertical_Mask;
    if (vertical == Qt::AlignTop)
        top = contents.y();
    else if (vertical == Qt::AlignBottom)
        top = contents.bottom() + 1 - metrics.height();

    const int left = contents.left() + TextHorizontalMargin;
    const int right = contents.right() + 1 - TextHorizontalMargin; // exclusive
    int x = left;
    switch (m_alignment) {
    case taLeftJustify:
        x = left;
        break;
    case taRightJustify:
        x = right - textWidth - 1;
        break;
    case taCenter:
        x = (left + right - textWidth) / 2;
        break;
    }

    painter.setPen(isEnabled() ? palette().color(QPalette::Text)
                               : palette().color(QPalette::Disabled, QPalette::Text));
    painter.setClipRect(contents);
    painter.drawText(x, top + metrics.ascent(), shown);
}
