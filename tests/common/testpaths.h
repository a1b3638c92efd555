#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Files the build makes or the tree holds, given to a test program as paths
// relative to the program's own folder (karvo_test_path in cmake/karvo.cmake):
// an absolute folder compiled in would differ in every checkout.
namespace testpaths {

inline QString besideProgram(const char *relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromUtf8(relative));
}

} // namespace testpaths
