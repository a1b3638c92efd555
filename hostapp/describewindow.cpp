/*
 * Opens a report window through its library export, reads the controls that can be filled and
 * prints them as an aligned table. The export is called first and Qt's events are processed, so
 * that the window is on screen before its widgets are looked at. Walking the widget tree, kindOf
 * decides whether a widget counts at all, and the word it returns then selects how valueOf reads
 * it, so the two must use the same words. Captions come from a button's own text or from a search
 * by position for a label on the same row.
 */
#include "describewindow.h"

#include "hostsession_loader.h"
#include "namedoptions.h"

#include "platform/app/language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QTextEdit>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace karvo::hostapp {

namespace {

using WindowExportFn = void (*)(int32_t, uint8_t);

// The window's classes live in the library (loaded on its own), so its own
// classes are known by name; Qt's by their meta-objects.
QString kindOf(const QWidget *w)
{
    // The library's own classes are tested before Qt's: one that derives from a Qt edit would
    // otherwise be reported as plain text.
    if (w->inherits("TNumEdit"))
        return QStringLiteral("number");
    if (w->inherits("TcxDateEdit"))
        return QStringLiteral("date");
    if (qobject_cast<const QLineEdit *>(w))
        return QStringLiteral("text");
    if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
        return QStringLiteral("memo");
    if (qobject_cast<const QCheckBox *>(w))
        return QStringLiteral("check");
    if (qobject_cast<const QRadioButton *>(w))
        return QStringLiteral("radio");
    if (qobject_cast<const QComboBox *>(w))
        return QStringLiteral("list");
    // A group is a widget with an ItemIndex property or a group box with radio buttons somewhere
    // inside. A group box without them gets no kind, so the controls it frames are still listed
    // one by one.
    if (w->metaObject()->indexOfProperty("ItemIndex") >= 0
        || (qobject_cast<const QGroupBox *>(w) && !w->findChildren<QRadioButton *>().isEmpty()))
        return QStringLiteral("group");
    return QString();
}

// The kind must be the one kindOf gave for this same widget, because the static casts below rely
// on it without a further test.
QString valueOf(const QWidget *w, const QString &kind)
{
    // Fifteen significant digits show a double as it was typed: 0.1 comes out as 0.1, without a
    // tail of rounding digits.
    if (kind == u"number")
        return QString::number(w->property("Value").toDouble(), 'g', 15);
    if (kind == u"date") {
        const QDate date = w->property("Date").toDate();
        return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    if (kind == u"text")
        return static_cast<const QLineEdit *>(w)->text();
    if (kind == u"memo") {
        const QString text = qobject_cast<const QPlainTextEdit *>(w) ? static_cast<const QPlainTextEdit *>(w)->toPlainText()
                                                                     : static_cast<const QTextEdit *>(w)->toPlainText();
        // Each line end becomes the two characters \n, the form --set takes for a memo, which also
        // keeps the value on one table row.
        return QString(text).replace(u'\n', QStringLiteral("\\n"));
    }
    if (kind == u"check" || kind == u"radio")
        return static_cast<const QAbstractButton *>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (kind == u"list")
        return static_cast<const QComboBox *>(w)->currentText();
    if (kind == u"group") {
        // The index property wins when there is one. Otherwise the text of the checked button is
        // the value, and with none checked the result is empty.
        if (w->metaObject()->indexOfProperty("ItemIndex") >= 0)
            return w->property("ItemIndex").toString();
        for (const QRadioButton *r : w->findChildren<QRadioButton *>())
            if (r->isChecked())
                return r->text().remove(u'&');
    }
    return QString();
}

// The label before a control on its row: the nearest one to its left whose
// middle lies within the control's height. A label that starts in lower case
// ("a" between two dates) continues the row's first label ("Período a").
QString labelBefore(const QWidget *window, const QWidget *control)
{
    // Control and labels may have different parents, so all positions are converted to the
    // window's coordinates before they are compared.
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    const QLabel *nearest = nullptr;
    const QLabel *first = nullptr;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().trimmed().isEmpty() || !label->isVisibleTo(window))
            continue;
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const int middle = l.center().y();
        // A control from y 100 with height 21 reaches to 120. A label from y 103 with height 15
        // has its middle at 110 and counts as being on that row, provided it ends no further right
        // than the control's left edge.
        if (middle < box.top() || middle > box.bottom() || l.right() > box.left())
            continue;
        if (!nearest || l.right() > nearest->mapTo(window, QPoint(0, 0)).x() + nearest->width())
            nearest = label;
        if (!first || l.left() < first->mapTo(window, QPoint(0, 0)).x())
            first = label;
    }
    if (!nearest)
        return QString();
    const QString text = nearest->text().remove(u'&').trimmed();
    if (first && first != nearest && !text.isEmpty() && text.at(0).isLower())
        return first->text().remove(u'&').trimmed() + u' ' + text;
    return text;
}

// A control inside another fillable control (the line of a combo box, the
// buttons of a group) is filled through that one.
bool insideFillable(const QWidget *w, const QWidget *window)
{
    // The walk stops below the window, which is not itself tested; one ancestor with a kind is
    // enough.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (!kindOf(p).isEmpty())
            return true;
    return false;
}

// Returns the first match or null. The class is compared by name because it is defined in the
// library, which this program does not link.
QWidget *shownWindow(const QString &exportName)
{
    // The report window is the visible top-level window the export opened.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("TF_Print_Form5"))
            return top;
    Q_UNUSED(exportName);
    return nullptr;
}

// Fills up with blanks on the right; a text longer than the width is kept whole.
QString pad(const QString &text, int width) { return text.leftJustified(width); }

} // namespace

QList<ControlDescription> describeControls(QWidget *window, const QString &exportName)
{
    const ReportOptions *report = reportOptions(exportName);
    QList<ControlDescription> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // A control without an object name cannot be addressed by --set, and names starting with
        // qt_ belong to the inner parts of Qt's own widgets.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window))
            continue;
        const QString kind = kindOf(w);
        if (kind.isEmpty() || insideFillable(w, window))
            continue;
        ControlDescription d;
        d.name = name;
        d.kind = kind;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            d.caption = button->text().remove(u'&');
        else
            d.caption = labelBefore(window, w);
        if (kind == u"group") {
            QStringList items;
            for (const QRadioButton *r : w->findChildren<QRadioButton *>())
                items << r->text().remove(u'&');
            // The choices are added to the caption: "Layout" with buttons A and B becomes "Layout
            // (A|B)", and without a caption it is "(A|B)". A group that has no radio buttons keeps
            // its caption as it is.
            if (!items.isEmpty())
                d.caption += (d.caption.isEmpty() ? QString() : QStringLiteral(" ")) + u'(' + items.join(u'|') + u')';
        }
        d.value = valueOf(w, kind);
        if (report)
            d.option = optionForControl(*report, name);
        controls << d;
    }
    return controls;
}

// Returns 0 after printing the table, or 2 when the export left no report window open. The caller
// remains responsible for shutting the library down.
int describeWindow(LoadedLibrary &library, const QString &exportName)
{
    const QByteArray name = exportName.toUtf8();
    auto open = library.function<WindowExportFn>(name.constData());
    open(0, 0);
    // Lets the window's pending show and layout events run, since the search for labels depends on
    // final positions.
    QApplication::processEvents();
    QWidget *window = shownWindow(exportName);
    if (!window) {
        std::fprintf(stderr, "karvo-host: %s\n",
                     sessionText("%1 não abriu uma janela de relatório", "%1 no abrió una ventana de informe",
                                 "%1 opened no report window")
                         .arg(exportName)
                         .toLocal8Bit()
                         .constData());
        return 2;
    }
    const QList<ControlDescription> controls = describeControls(window, exportName);
    const QStringList header{sessionText("controle", "control", "control"), sessionText("tipo", "tipo", "kind"),
                             sessionText("legenda", "leyenda", "caption"), sessionText("padrão", "por defecto", "default"),
                             sessionText("opção", "opción", "option")};
    // The header is an ordinary first row, so its words count in the column widths too.
    QList<QStringList> rows{header};
    for (const ControlDescription &c : controls)
        rows << QStringList{c.name, c.kind, c.caption, c.value, c.option};
    QList<int> widths(header.size(), 0);
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], int(row[i].size()));
    QString out = exportName + QStringLiteral(" (") + QString::fromLatin1(window->metaObject()->className())
                  + QStringLiteral(")\n");
    for (const QStringList &row : rows) {
        QString line;
        // Each column but the last is padded to its widest entry plus two blanks: a widest name of
        // 10 characters gives a column of 12. Trimming then removes the blanks left before an
        // empty option.
        for (int i = 0; i < row.size(); ++i)
            line += (i + 1 < row.size() ? pad(row[i], widths[i] + 2) : row[i]);
        out += line.trimmed() + u'\n';
    }
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
    // Comes after the last use of the window. The events that closing causes are processed while
    // the library's code is still loaded.
    window->close();
    QApplication::processEvents();
    return 0;
}

} // namespace karvo::hostapp
