#pragma once
// The report windows of the library: one creator per window export, in the
// order of the host's menu. The host depends on the report modules, never the
// other way round.

#include <QString>
#include <functional>
#include <vector>

class QObject;

namespace karvo {

class Form;

struct BuiltInReportWindow {
    QString exportName;
    // Creates the window owned by `owner` without showing it; empty while the
    // export's window is not part of this build.
    std::function<Form *(QObject *owner)> creator;
};

const std::vector<BuiltInReportWindow> &builtInReportWindows();

} // namespace karvo
