#pragma once
// The white tool-bar frame shared by the window bases (TF_Global_Form5 and its
// descendants) and by the report window base TF_Print_Form5.
//
// How a window gets its frame
// ---------------------------
// A base class builds its part of the window in its constructor, before the
// descendant's constructor runs:
//   1. buildToolBarFrame() creates Panel_ToolBar (from tf_global_form5.ui) as a
//      child of the window: Panel_TopToolBar, ToolBar1 (holding the 1-pixel
//      Panel_Separator_1) and Bevel_Panel;
//   2. each base merges its own fragment .ui (mergeFragment): a QWidget root
//      whose dynamic properties become the window's (KeyPreview, PopupMenu,
//      OnCreate ...), whose buttons and dividers are appended to ToolBar1 in
//      layout order, and whose menus and actions move to the window.
// The descendant then runs `ui.setupUi(this)` on its own .ui, whose root is the
// window (a QDialog with its caption, bindings and a layout holding only the
// descendant's controls). Nothing of the base is repeated there:
//   - window properties of the .ui (caption, OnShow, KeyPreview ...) replace
//     the ones the base set;
//   - a window dynamic property named "<control>.<property>" is forwarded to a
//     control of the base, e.g.
//         <property name="B_Visualiza.OnClick" stdset="0"><string notr="true">EmitirRelatorio</string></property>
//         <property name="B_Sair.toolTip" stdset="0"><string>Fechar</string></property>
//     (forwardProperty(); the property is forwarded the moment uic sets it, so
//     bindings reach the control before createForm() binds the events);
//   - a widget named "ToolBar1_Buttons" anywhere in the .ui is a container of
//     tool-bar buttons: its buttons and dividers (QFrame) are appended to
//     ToolBar1 after the base's ones, in its layout order, and the container
//     itself goes away;
//   - the window's content (the layout uic installed, or the free widgets of a
//     .ui without layout) is moved into "Panel_Client", placed under the tool
//     bar (arrangeFrame()). The designed window height grows by the tool bar.
// arrangeFrame() runs when the window is first polished (before it is first
// shown); a descendant may call it at the end of its constructor to have the
// final widget tree at once. It runs once.
//
// Buttons on ToolBar1 get the tool-bar look (styleToolButton): flat, bold navy
// caption under the picture, no focus (Enter never stops on them); a button's
// dynamic property "Glyph" names its picture (see glyph()). A disabled button
// keeps the style's greyed-out caption and picture.

#include <QChar>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QAbstractItemView;
class QEvent;
class QTableView;
class QWidget;

namespace karvo {
class Form;
class Query;
} // namespace karvo

namespace karvo::frame {

// Height of Panel_ToolBar and size of a tool-bar button.
inline constexpr int kToolBarHeight = 37;
inline constexpr int kButtonWidth = 70;
inline constexpr int kButtonHeight = 31;
// The one size of every button picture of the library's windows.
inline constexpr int kIconSize = 16;

// Creates Panel_ToolBar with its children on `window`; returns it.
QWidget *buildToolBarFrame(Form *window);

// The look the framed windows share: a fixed single border with only the
// system menu in the title bar, and the 8 point "MS Sans Serif" font (served by
// Liberation Sans where it is missing).
void applyWindowFrame(Form *window);

// Merges a fragment (see the top comment) into `window` and deletes it.
void mergeFragment(Form *window, QWidget *fragment);

// Appends a button or a divider to ToolBar1 (buttons get the tool-bar look).
void addToToolBar(Form *window, QWidget *control);

// The tool-bar look; `width` 0 keeps kButtonWidth.
void styleToolButton(QAbstractButton *button, int width = 0);

// The caption colour, bold font, picture size and picture (dynamic property
// "Glyph") of a tool-bar button, without its size or focus rules; for buttons
// of windows that lay out their own tool bar (search dialogs, preview).
void setToolBarLook(QAbstractButton *button);

// Pictures of the buttons, one set of kIconSize pixels (icons/README): "sair",
// "visualiza", "imprime", "exportar", "salvar", "envia", "localiza", "detalhe",
// "grafico", "ok", "cancela", "selecionar", "primeira", "anterior", "proxima",
// "ultima"; a null icon for another name.
QIcon glyph(const QString &name);

// Forwards a window dynamic property "<control>.<property>" to the control.
// Returns false when the name has no dot or no such control exists (yet).
bool forwardProperty(Form *window, const QByteArray &name);

// Moves the window's content under the tool bar (see the top comment). Runs
// once per window; later calls do nothing.
void arrangeFrame(Form *window);

// What the bases do in their event(): forwards dotted properties as they are
// set and arranges the frame at the first polish. `fixedBorder`: the window
// cannot be resized (its size at the first polish stays).
void frameEvent(Form *window, QEvent *event, bool fixedBorder);

// --- Enter key ----------------------------------------------------------------

// Whether `control` is a multi-line text (QPlainTextEdit, QTextEdit).
bool isMultiLineText(const QWidget *control);
// Whether `control` is the data area of a grid of the control library: an item
// view whose name, or the name of a control around it, begins with "cx"
// (cxGrid1, cxGrid1DBTableView1).
bool isGridDataArea(const QWidget *control);
// Whether `control` is a data grid: a QTableView that is no such data area.
QTableView *dataGrid(QWidget *control);

// Moves the grid's current cell one visible column to the right, from the last
// column back to the first (the row stays; the first row when there is none).
void moveToNextColumn(QTableView *grid);

// The Enter rules of the bases' FormKeyPress, for the key typed in `window`:
// in a data grid the selected column moves and the key goes on to the grid; a
// multi-line text and a grid's data area get the key; anywhere else the key is
// swallowed and the focus moves to the next control in tab order. Other keys
// are left alone.
void enterKeyPress(Form *window, QChar &Key);

// --- sorting by a column ------------------------------------------------------

// The two markers that the search dialogs put into their statements.
inline constexpr char16_t kWhereMarker[] = u"/* Clausula WHERE */";
inline constexpr char16_t kOrderByMarker[] = u"/* Clausula ORDER BY */";

// Makes the query's statement end with the ORDER BY marker and
// `ORDER BY "<field>"` (a double quote in the name doubled), replacing a
// previous ordering after the last ORDER BY marker; a statement without that
// marker gets the WHERE marker first. Closes the query (it does not reopen it).
void setOrderBy(Query &query, const QString &fieldName);

} // namespace karvo::frame
