#pragma once
// TcxDateEdit (also karvo::DateBox): the date box of the report windows'
// period fields. A single-line edit with the input mask "99/99/9999" of
// optional digits (Qt spells it "00/00/0000"), so that it may stay empty.
// The text is the only store of the date: date() reads it in the library's
// short date format (karvo::tryStrToDate), setDate() writes it with
// karvo::formatDate.
//
// A date is valid only when all eight digits are there and they name a day of
// the calendar: an empty box, a half-typed one ("12/05/20") and an impossible
// day ("31/02/2025") are no valid date; date() is then a null QDate.
//
// A click in the empty part of the box puts the caret on the first empty
// position (the first blank of the mask), so typing goes on from there; a click
// on the digits already typed places the caret where it was clicked.
//
// Usable from Qt Designer forms as a custom widget:
//   <customwidget><class>TcxDateEdit</class><extends>QLineEdit</extends>
//   <header>frame/datebox/datebox.h</header></customwidget>
// Its design property is Date (a QDate; uic calls setDate).

#include <QDate>
#include <QLineEdit>

class TcxDateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate Date READ date WRITE setDate)

public:
    explicit TcxDateEdit(QWidget *parent = nullptr);

    // The date in the box; a null QDate when isValidDate() is false.
    QDate date() const;
    // Writes the date in the short date format; a null or invalid date empties
    // the box.
    void setDate(const QDate &date);
    bool isValidDate() const;
    // Whether no digit has been typed.
    bool isEmpty() const;

    // The digits typed so far (no separators, no blanks).
    QString digits() const;

public Q_SLOTS:
    // Empties the box (the mask stays).
    void clear();

protected:
    void mousePressEvent(QMouseEvent *event) override;

Q_SIGNALS:
    // The text changed; `date` is the new date, null when not valid.
    void dateChanged(const QDate &date);
};

namespace karvo {
using DateBox = ::TcxDateEdit;
}
