/*
 * Builds the tool-bar frame of a window in two phases and supplies the behaviour its bases share.
 * During construction, fragments are merged: their properties, buttons, menus and actions pass to
 * the window. At the first polish, arrangeFrame() moves the content into a client panel below the
 * bar and forwards the dotted properties again, since some may have been set before their control
 * existed. The window's object tree is the only state, so controls are looked up by object name.
 * The rest handles Enter, rewrites a query's ordering and styles buttons.
 */
#include "frame/bases/toolbarframe.h"

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/db/query.h"
#include "platform/forms/form.h"
#include "ui_tf_global_form5.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QDynamicPropertyChangeEvent>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace karvo::frame {

namespace {

const char kClientName[] = "Panel_Client";
const char kToolBarName[] = "ToolBar1";
const char kExtraButtons[] = "ToolBar1_Buttons";

// Searches direct children only, so a widget of the same name deeper in the content is not taken
// for a part of the frame.
QWidget *directChild(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The widgets a fragment holds, in the order of its layout (or of creation).
QList<QWidget *> fragmentWidgets(QWidget *fragment)
{
    // The result is a separate list because callers move these widgets to another parent while
    // looping, which changes the fragment's layout and children.
    QList<QWidget *> widgets;
    if (QLayout *layout = fragment->layout()) {
        // Spacers and nested layouts have no widget and are skipped.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget())
                widgets << w;
        return widgets;
    }
    const QList<QWidget *> children = fragment->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Menus are windows of their own and are left out here; mergeFragment() moves them separately.
    for (QWidget *w : children)
        if (!w->isWindow())
            widgets << w;
    return widgets;
}

void forwardAll(Form *window)
{
    const QList<QByteArray> names = window->dynamicPropertyNames();
    for (const QByteArray &name : names)
        if (name.contains('.') && !forwardProperty(window, name))
            qWarning("%s: no control for the property \"%s\"", window->metaObject()->className(),
                     name.constData());
}

const QColor kCaptionColour(0, 0, 128);

} // namespace

void applyWindowFrame(Form *window)
{
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFont(uiFont());
}

QWidget *buildToolBarFrame(Form *window)
{
    auto *panel = new QWidget(window);
    Ui::TF_Global_Form5 ui;
    ui.setupUi(panel);
    panel->setFixedHeight(kToolBarHeight);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}

void styleToolButton(QAbstractButton *button, int width)
{
    button->setFocusPolicy(Qt::NoFocus);
    if (auto *tool = qobject_cast<QToolButton *>(button)) {
        tool->setAutoRaise(true);
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
    setToolBarLook(button);
    button->setFixedSize(width > 0 ? width : kButtonWidth, kButtonHeight);
}

void addToToolBar(Form *window, QWidget *control)
{
    QWidget *toolBar = window->findChild<QWidget *>(QString::fromLatin1(kToolBarName));
    // ToolBar1 must already exist with a layout, so buildToolBarFrame() has to run before the
    // first merge.
    if (!toolBar || !toolBar->layout())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1: the window has no tool bar")
                            .arg(QString::fromLatin1(window->metaObject()->className())));
    auto *layout = static_cast<QBoxLayout *>(toolBar->layout());
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        // A width set in the fragment (minimum = maximum) is kept.
        const int width = control->minimumWidth() == control->maximumWidth() ? control->minimumWidth() : 0;
        // A button without a fixed width has different minimum and maximum widths, so 0 is passed
        // and it becomes 70 pixels wide; one fixed at 90 stays at 90.
        styleToolButton(button, width);
    } else if (qobject_cast<QFrame *>(control)) {
        control->setFixedSize(8, kButtonHeight);
        control->setFocusPolicy(Qt::NoFocus);
    }
    // Before the trailing spacer.
    layout->insertWidget(layout->count() - 1, control);
}

void mergeFragment(Form *window, QWidget *fragment)
{
    const QList<QByteArray> names = fragment->dynamicPropertyNames();
    // Names beginning with "_q_" are Qt's internal properties and must not be carried over to the
    // window.
    for (const QByteArray &name : names)
        if (!name.startsWith("_q_"))
            window->setProperty(name.constData(), fragment->property(name.constData()));
    if (!fragment->windowTitle().isEmpty() && fragment->parent() != window)
        window->setWindowTitle(fragment->windowTitle());

    for (QWidget *w : fragmentWidgets(fragment))
        addToToolBar(window, w);

    const QList<QMenu *> menus = fragment->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    // The flags are passed again because setParent() with only a parent clears the window flags,
    // and the menu would become an embedded child instead of a popup.
    for (QMenu *menu : menus)
        menu->setParent(window, menu->windowFlags());
    const QList<QAction *> actions = fragment->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : actions)
        action->setParent(window);
    // Must come last: whatever is still a child of the fragment is destroyed with it.
    delete fragment;
}

bool forwardProperty(Form *window, const QByteArray &name)
{
    // The first dot splits the name: "B_Sair.toolTip" gives the control "B_Sair" and the property
    // "toolTip". The test below rejects a missing dot (-1) as well as a leading one (0).
    const qsizetype dot = name.indexOf('.');
    if (dot <= 0 || name.startsWith("_q_"))
        return false;
    const QString objectName = QString::fromLatin1(name.left(dot));
    QObject *target = window->findChild<QObject *>(objectName);
    if (!target)
        return false;
    target->setProperty(name.mid(dot + 1).constData(), window->property(name.constData()));
    // True means that the control was found; the window keeps its own copy of the property, so
    // forwarding can be repeated.
    return true;
}

void arrangeFrame(Form *window)
{
    // The client panel doubles as the mark that the frame has been arranged, which makes repeated
    // calls harmless.
    if (directChild(window, kClientName))
        return;
    QWidget *toolBarPanel = directChild(window, "Panel_ToolBar");
    auto *client = new QWidget(window);
    client->setObjectName(QString::fromLatin1(kClientName));

    // Taking the layout away also clears the way for the outer layout below, as Qt does not
    // install a second layout on a widget.
    if (QLayout *content = window->layout()) {
        // Takes the layout off the window together with the widgets it manages.
        client->setLayout(content);
    } else {
        // A .ui without a layout: the free widgets move, keeping their places.
        QRect used;
        const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : children) {
            if (w == toolBarPanel || w == client || w->isWindow())
                continue;
            // Saved first because setParent() moves a widget to position (0,0) of its new parent.
            const QRect geometry = w->geometry();
            w->setParent(client);
            w->setGeometry(geometry);
            used |= geometry;
        }
        // QRect::right() is left + width - 1, hence the + 1: a widget at x 10 with width 100 has
        // right 109 and needs 110. With no free widgets the rectangle is null and the minimum is 0
        // by 0.
        client->setMinimumSize(used.right() + 1, used.bottom() + 1);
    }

    forwardAll(window);
    if (QWidget *extra = window->findChild<QWidget *>(QString::fromLatin1(kExtraButtons))) {
        // Its dynamic properties are only a container's: not copied.
        for (QWidget *w : fragmentWidgets(extra))
            addToToolBar(window, w);
        // Its buttons and dividers belong to ToolBar1 by now, so they survive the container.
        delete extra;
    }

    // Both values are read before the outer layout is installed, so they describe the designed
    // window. A design of 400 by 300 becomes 400 by 337 with the 37-pixel bar; a window never
    // given a size is left to its layout.
    const bool resized = window->testAttribute(Qt::WA_Resized);
    const QSize designed = window->size();
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (toolBarPanel)
        outer->addWidget(toolBarPanel);
    outer->addWidget(client, 1);
    if (resized && toolBarPanel)
        window->resize(designed.width(), designed.height() + toolBarPanel->height());
}

void frameEvent(Form *window, QEvent *event, bool fixedBorder)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if (name.contains('.'))
            forwardProperty(window, name);   // a later arrangeFrame() retries
    } else if (event->type() == QEvent::Polish) {
        // Has to precede the fixing of the size, which must include the tool bar.
        arrangeFrame(window);
        if (fixedBorder) {
            // Without an explicit size the layout's hint is used; either way the result is not
            // smaller than the minimum hint.
            QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
            window->setFixedSize(size.expandedTo(window->minimumSizeHint()));
        }
    }
}

// --- Enter key ----------------------------------------------------------------

bool isMultiLineText(const QWidget *control)
{
    return qobject_cast<const QPlainTextEdit *>(control) || qobject_cast<const QTextEdit *>(control);
}

bool isGridDataArea(const QWidget *control)
{
    if (!qobject_cast<const QAbstractItemView *>(control))
        return false;
    // The walk starts at the control itself and stops below the window, so a window's own name
    // does not count.
    for (const QWidget *w = control; w && !w->isWindow(); w = w->parentWidget())
        if (w->objectName().startsWith(QLatin1String("cx")))
            return true;
    return false;
}

QTableView *dataGrid(QWidget *control)
{
    auto *grid = qobject_cast<QTableView *>(control);
    return grid && !isGridDataArea(grid) ? grid : nullptr;
}

void moveToNextColumn(QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model || model->rowCount() == 0 || model->columnCount() == 0)
        return;
    const QHeaderView *header = grid->horizontalHeader();
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const int count = header->count();
    // Steps follow the visual order, so columns the user has dragged are visited as they appear.
    // With no current cell, -1 makes the first step land on position 0.
    const int visual = current.isValid() ? header->visualIndex(current.column()) : -1;
    // With four columns and the current one at position 3, step 1 gives (3 + 1) % 4 = 0. Hidden
    // columns are passed over, and the last step returns to the starting column, so a lone visible
    // column stays current.
    for (int step = 1; step <= count; ++step) {
        const int logical = header->logicalIndex((visual + step) % count);
        if (logical >= 0 && !header->isSectionHidden(logical)) {
            grid->setCurrentIndex(model->index(row, logical));
            return;
        }
    }
}

void enterKeyPress(Form *window, QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    QWidget *control = window->activeControl();
    if (!control || isMultiLineText(control) || isGridDataArea(control))
        return;
    // Key is left unchanged here, so the grid still receives Enter after the column has moved.
    if (QTableView *grid = dataGrid(control)) {
        moveToNextColumn(grid);
        return;
    }
    // Key is a reference; the null character tells the caller that the key has been used up.
    Key = QChar();
    window->selectNextControl(true);
}

// --- sorting ------------------------------------------------------------------

void setOrderBy(Query &query, const QString &fieldName)
{
    const QString orderMarker = QString::fromUtf16(kOrderByMarker);
    QStringList lines = query.sql();
    qsizetype last = -1;
    // Searching from the end keeps an earlier marker, such as one in a subquery, untouched.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].contains(orderMarker)) {
            last = i;
            break;
        }
    // The marker line goes too, since it is appended again below. With lines SELECT, marker, ORDER
    // BY "A" and the field B, last is 1, two lines are dropped and the marker and ORDER BY "B"
    // follow.
    if (last >= 0)
        lines.erase(lines.begin() + last, lines.end());
    else
        lines << QString::fromUtf16(kWhereMarker);
    QString quoted = fieldName;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    lines << orderMarker << QStringLiteral("ORDER BY \"%1\"").arg(quoted);
    query.setSql(lines);
}

// --- pictures -----------------------------------------------------------------

QIcon glyph(const QString &name)
{
    // A slash would lead out of the icon folder, so such a name gets no picture.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QIcon();
    const QString path = QStringLiteral(":/frame/icons/%1.png").arg(name);
    if (!QFile::exists(path))
        return QIcon();
    return QIcon(path);
}

void setToolBarLook(QAbstractButton *button)
{
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // Navy while the button can be used; the disabled colours stay the
    // style's, so a button that cannot be used looks greyed out.
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, kCaptionColour);
        palette.setColor(group, QPalette::WindowText, kCaptionColour);
    }
    button->setPalette(palette);
    button->setIconSize(QSize(kIconSize, kIconSize));
    // The name is read only when this runs, so a Glyph set afterwards needs another call. An
    // unknown name clears the icon, while an empty one keeps the icon already set.
    const QString name = button->property("Glyph").toString();
    if (!name.isEmpty())
        button->setIcon(glyph(name));
}

} // namespace karvo::frame
