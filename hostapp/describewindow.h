#pragma once
// `karvo-host render EXPORT --describe`: the controls a report window offers to
// --set and to the named options, read from the window itself.

#include <QList>
#include <QString>

class QWidget;

namespace karvo::hostapp {

class LoadedLibrary;

struct ControlDescription {
    QString name;      // the control's object name, as --set takes it
    QString kind;      // number, date, text, memo, check, radio, group, list
    QString caption;   // its own text, or the label before it on its row
    QString value;     // its value as --set writes it
    QString option;    // the named option that sets it ("--layout estado"), or empty
};

// The controls --set can fill, in the window's order of children; `window` is
// a shown report window.
QList<ControlDescription> describeControls(QWidget *window, const QString &exportName);

// Opens the export's window (modeless, as the menu does), prints its controls
// on stdout as a table and closes it. Returns the exit code.
int describeWindow(LoadedLibrary &library, const QString &exportName);

} // namespace karvo::hostapp
