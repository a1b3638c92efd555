#include "bystatedesign.h"

#include "platform/app/exception.h"

#include <QFile>

namespace karvo::bystate {

namespace {

QString resourcePath(const QString &name, const QString &suffix)
{
    const QString path = QStringLiteral(":/reports/detalhamento_uf/%1.%2").arg(name, suffix);
    if (name.isEmpty() || !QFile::exists(path))
        throw Exception(QStringLiteral("Unknown by-state design resource: %1.%2").arg(name, suffix));
    return path;
}

} // namespace

QStringList designSql(const QString &name)
{
    QFile file(resourcePath(name, QStringLiteral("sql")));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1").arg(file.fileName()));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QString layoutPath(const QString &name)
{
    return resourcePath(name, QStringLiteral("xml"));
}

} // namespace karvo::bystate
