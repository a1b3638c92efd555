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
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace karvo::frame {

namespace {

const char kClientName[] = "Panel_Client";
const char kToolBarName[] = "ToolBar1";
const char kExtraButtons[] = "ToolBar1_Buttons";

QWidget *directChild(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The widgets a fragment holds, in the order of its layout (or of creation).
QList<QWidget *> fragmentWidgets(QWidget *fragment)
{
    QList<QWidget *> widgets;
    if (QLayout *layout = fragment->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget())
                widgets << w;
        return widgets;
    }
    const QList<QWidget *> children = fragment->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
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

QPixmap canvas() { QPixmap p(16, 16); p.fill(Qt::transparent); return p; }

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
    button->setIconSize(QSize(14, 14));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    button->setPalette(palette);
    button->setFixedSize(width > 0 ? width : kButtonWidth, kButtonHeight);
    const QString name = button->property("Glyph").toString();
    if (!name.isEmpty())
        button->setIcon(glyph(name));
}

void addToToolBar(Form *window, QWidget *control)
{
    QWidget *toolBar = window->findChild<QWidget *>(QString::fromLatin1(kToolBarName));
    if (!toolBar || !toolBar->layout())
        throw Exception(QStringLiteral("%1: the window has no tool bar")
                            .arg(QString::fromLatin1(window->metaObject()->className())));
    auto *layout = static_cast<QBoxLayout *>(toolBar->layout());
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        // A width set in the fragment (minimum = maximum) is kept.
        const int width = control->minimumWidth() == control->maximumWidth() ? control->minimumWidth() : 0;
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
    for (const QByteArray &name : names)
        if (!name.startsWith("_q_"))
            window->setProperty(name.constData(), fragment->property(name.constData()));
    if (!fragment->windowTitle().isEmpty() && fragment->parent() != window)
        window->setWindowTitle(fragment->windowTitle());

    for (QWidget *w : fragmentWidgets(fragment))
        addToToolBar(window, w);

    const QList<QMenu *> menus = fragment->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    for (QMenu *menu : menus)
        menu->setParent(window, menu->windowFlags());
    const QList<QAction *> actions = fragment->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : actions)
        action->setParent(window);
    delete fragment;
}

bool forwardProperty(Form *window, const QByteArray &name)
{
    const qsizetype dot = name.indexOf('.');
    if (dot <= 0 || name.startsWith("_q_"))
        return false;
    const QString objectName = QString::fromLatin1(name.left(dot));
    QObject *target = window->findChild<QObject *>(objectName);
    if (!target)
        return false;
    target->setProperty(name.mid(dot + 1).constData(), window->property(name.constData()));
    return true;
}

void arrangeFrame(Form *window)
{
    if (directChild(window, kClientName))
        return;
    QWidget *toolBarPanel = directChild(window, "Panel_ToolBar");
    auto *client = new QWidget(window);
    client->setObjectName(QString::fromLatin1(kClientName));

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
            const QRect geometry = w->geometry();
            w->setParent(client);
            w->setGeometry(geometry);
            used |= geometry;
        }
        client->setMinimumSize(used.right() + 1, used.bottom() + 1);
    }

    forwardAll(window);
    if (QWidget *extra = window->findChild<QWidget *>(QString::fromLatin1(kExtraButtons))) {
        // Its dynamic properties are only a container's: not copied.
        for (QWidget *w : fragmentWidgets(extra))
            addToToolBar(window, w);
        delete extra;
    }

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
        arrangeFrame(window);
        if (fixedBorder) {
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
    const int visual = current.isValid() ? header->visualIndex(current.column()) : -1;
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
    if (QTableView *grid = dataGrid(control)) {
        moveToNextColumn(grid);
        return;
    }
    Key = QChar();
    window->selectNextControl(true);
}

// --- sorting ------------------------------------------------------------------

void setOrderBy(Query &query, const QString &fieldName)
{
    const QString orderMarker = QString::fromUtf16(kOrderByMarker);
    QStringList lines = query.sql();
    qsizetype last = -1;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].contains(orderMarker)) {
            last = i;
            break;
        }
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
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy(0, 0, 128);
    const QColor red(192, 0, 0);
    if (name == QLatin1String("sair")) {
        // A door with an arrow leaving it.
        p.setPen(QPen(navy, 1.2));
        p.setBrush(QColor(222, 200, 150));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(QPen(red, 2));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(11, 5), QPointF(14, 8));
        p.drawLine(QPointF(11, 11), QPointF(14, 8));
    } else if (name == QLatin1String("visualiza")) {
        // A screen on its stand.
        p.setPen(QPen(navy, 1.2));
        p.setBrush(QColor(170, 210, 255));
        p.drawRect(QRectF(1.5, 1.5, 13, 9));
        p.drawLine(QPointF(8, 11), QPointF(8, 13));
        p.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
    } else if (name == QLatin1String("imprime")) {
        // A printer with a sheet.
        p.setPen(QPen(navy, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
    } else if (name == QLatin1String("exportar")) {
        p.setPen(QPen(navy, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 6.5, 10, 8));
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.drawLine(QPointF(7, 9), QPointF(14, 2));
        p.drawLine(QPointF(10, 2), QPointF(14, 2));
        p.drawLine(QPointF(14, 2), QPointF(14, 6));
    } else if (name == QLatin1String("envia")) {
        p.setPen(QPen(navy, 1.2));
        p.setBrush(QColor(255, 250, 220));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    } else if (name == QLatin1String("localiza")) {
        p.setPen(QPen(navy, 1.6));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
        p.setPen(QPen(navy, 2.5));
        p.drawLine(QPointF(8.5, 8.5), QPointF(14, 14));
    } else if (name == QLatin1String("detalhe")) {
        p.setPen(QPen(navy, 1.5));
        for (int y : {3, 7, 11})
            p.drawLine(QPointF(2, y + 0.5), QPointF(14, y + 0.5));
    } else if (name == QLatin1String("grafico")) {
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRect(QRectF(2, 8, 3, 7));
        p.setBrush(QColor(0, 128, 0));
        p.drawRect(QRectF(6.5, 4, 3, 11));
        p.setBrush(navy);
        p.drawRect(QRectF(11, 1, 3, 14));
    } else {
        return QIcon();
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace karvo::frame
