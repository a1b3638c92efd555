/*
 * Builds resource paths under one fixed root and refuses a missing one at once, so a wrong folder
 * or name fails with its full path instead of reaching the caller as an empty query.
 */
#include "reports/common/designresource.h"

#include "platform/app/exception.h"

#include <QFile>

namespace karvo::reports {

namespace {

QString resourcePath(const QString &folder, const QString &name, const QString &suffix)
{
    const QString path = QStringLiteral(":/reports/%1/%2.%3").arg(folder, name, suffix);
    if (folder.isEmpty() || name.isEmpty() || !QFile::exists(path))
        throw Exception(QStringLiteral("Unknown report design resource: %1/%2.%3").arg(folder, name, suffix));
    return path;
}

} // namespace

QStringList designSqlIn(const QString &folder, const QString &name)
{
    QFile file(resourcePath(folder, name, QStringLiteral("sql")));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1").arg(file.fileName()));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    // Only trailing line feeds go; inner blank lines keep their positions: "a\n\nb\n\n" gives "a",
    // "", "b". An empty file gives one empty line.
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QString layoutPathIn(const QString &folder, const QString &name)
{
    return resourcePath(folder, name, QStringLiteral("xml"));
}

} // namespace karvo::reports
