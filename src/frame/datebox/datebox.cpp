#include "frame/datebox/datebox.h"

#include "platform/app/formats.h"

#include <QMouseEvent>

namespace {
// What the mask shows in a position not typed yet.
constexpr char16_t kBlank = u'_';
} // namespace

TcxDateEdit::TcxDateEdit(QWidget *parent) : QLineEdit(parent)
{
    // "99/99/9999" with optional digits (Qt writes an optional digit as '0'),
    // so the box may stay empty or half-typed; date() decides what is valid.
    setInputMask(QStringLiteral("00/00/0000;") + QChar(kBlank));
    connect(this, &QLineEdit::textChanged, this, [this] { Q_EMIT dateChanged(date()); });
}

void TcxDateEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || hasSelectedText())
        return;
    const qsizetype firstEmpty = displayText().indexOf(QChar(kBlank));
    if (firstEmpty >= 0 && cursorPosition() > firstEmpty)
        setCursorPosition(int(firstEmpty));
}

QString TcxDateEdit::digits() const
{
    QString out;
    for (const QChar c : text())
        if (c.isDigit())
            out += c;
    return out;
}

bool TcxDateEdit::isEmpty() const
{
    return digits().isEmpty();
}

QDate TcxDateEdit::date() const
{
    const QString d = digits();
    if (d.size() != 8)
        return QDate();
    // The mask fixes the order day, month, year; the text goes through the
    // library's conversion with the settings' separator.
    const QChar sep = karvo::formatSettings().dateSeparator;
    const QString text = d.left(2) + sep + d.mid(2, 2) + sep + d.mid(4);
    QDate value;
    if (!karvo::tryStrToDate(text, value) || !value.isValid())
        return QDate();
    return value;
}

bool TcxDateEdit::isValidDate() const
{
    return date().isValid();
}

void TcxDateEdit::setDate(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        clear();
        return;
    }
    setText(karvo::formatDate(karvo::formatSettings().shortDateFormat, date));
}

void TcxDateEdit::clear()
{
    QLineEdit::clear();
}
