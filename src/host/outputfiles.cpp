#include "host/outputfiles.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace karvo {

namespace {

// Two paths name one file (hard and symbolic links included).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString templateBeside(const QString &target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".XXXXXX.part"));
}

// Replaces `to` by `from` in one step (POSIX rename).
bool replaceWith(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A file or folder that could not be written: the user reads what to check
// (usermessage.h), then this text with its path.
Exception outputFailure(const QString &text) { return Exception(ErrorKind::ReportOutput, text); }

Exception cannotWriteBeside(const QString &target, const QString &reason)
{
    return outputFailure(sessionText("Não foi possível gravar ao lado de \"%1\": %2",
                                     "No fue posible grabar junto a \"%1\": %2", "Cannot write beside \"%1\": %2")
                             .arg(target, reason));
}

Exception cannotReplace(const QString &target)
{
    return outputFailure(sessionText("Não foi possível substituir o arquivo \"%1\".",
                                     "No fue posible reemplazar el archivo \"%1\".", "Cannot replace the file \"%1\".")
                             .arg(target));
}

} // namespace

OutputFiles::OutputFiles(QString databaseFile) : m_databaseFile(std::move(databaseFile)) {}

OutputFiles::~OutputFiles() { discard(); }

void OutputFiles::refuse(const QString &target) const
{
    if (target.trimmed().isEmpty())
        throw Exception(sessionText("Um caminho de saída está vazio.", "Una ruta de salida está vacía.",
                                    "An output path is empty."));
    if (sameFile(target, m_databaseFile))
        throw Exception(sessionText("A saída \"%1\" é o arquivo do banco de dados; escolha outro caminho.",
                                    "La salida \"%1\" es el archivo de la base de datos; elija otra ruta.",
                                    "The output \"%1\" is the database file; choose another path.")
                            .arg(target));
}

QString OutputFiles::file(const QString &target)
{
    refuse(target);
    const QFileInfo info(target);
    if (info.isDir())
        throw Exception(sessionText("A saída \"%1\" é uma pasta, não um arquivo.",
                                    "La salida \"%1\" es una carpeta, no un archivo.",
                                    "The output \"%1\" is a folder, not a file.")
                            .arg(target));
    if (!info.absoluteDir().exists())
        throw Exception(sessionText("A pasta da saída \"%1\" não existe.", "La carpeta de la salida \"%1\" no existe.",
                                    "The folder of the output \"%1\" does not exist.")
                            .arg(target));
    QTemporaryFile staged(templateBeside(target));
    staged.setAutoRemove(false);
    if (!staged.open())
        throw cannotWriteBeside(target, staged.errorString());
    staged.close();
    m_entries.push_back({info.absoluteFilePath(), staged.fileName(), false});
    return staged.fileName();
}

QString OutputFiles::folder(const QString &target)
{
    refuse(target);
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        throw Exception(sessionText("A pasta de saída \"%1\" é um arquivo.", "La carpeta de salida \"%1\" es un archivo.",
                                    "The output folder \"%1\" is a file.")
                            .arg(target));
    if (!QDir().mkpath(info.absolutePath()))
        throw outputFailure(sessionText("Não foi possível criar a pasta de \"%1\".",
                                        "No fue posible crear la carpeta de \"%1\".",
                                        "Cannot create the folder of \"%1\".")
                                .arg(target));
    QTemporaryDir staged(templateBeside(target));
    if (!staged.isValid())
        throw cannotWriteBeside(target, staged.errorString());
    staged.setAutoRemove(false);
    m_entries.push_back({info.absoluteFilePath(), staged.path(), true});
    return staged.path();
}

QString OutputFiles::finalPath(const QString &stagedPath) const
{
    const QString path = QFileInfo(stagedPath).absoluteFilePath();
    for (const Entry &e : m_entries) {
        if (path == e.staged)
            return e.target;
        if (e.isFolder && path.startsWith(e.staged + u'/'))
            return e.target + path.mid(e.staged.size());
    }
    return stagedPath;
}

void OutputFiles::checkTargets() const
{
    for (const Entry &e : m_entries) {
        const QFileInfo target(e.target);
        if (!e.isFolder) {
            if (target.isDir() || sameFile(e.target, m_databaseFile))
                throw cannotReplace(e.target);
            continue;
        }
        if (target.exists() && !target.isDir())
            throw cannotReplace(e.target);
        const QDir staged(e.staged);
        for (const QString &name : staged.entryList(QDir::Files | QDir::Hidden)) {
            const QString file = QDir(e.target).filePath(name);
            if (QFileInfo(file).isDir() || sameFile(file, m_databaseFile))
                throw cannotReplace(file);
        }
    }
}

void OutputFiles::commit()
{
    // A target that something put in the way meanwhile (a folder where a file
    // goes, the database) fails the commit before any output has moved.
    checkTargets();
    for (const Entry &e : m_entries) {
        if (!e.isFolder) {
            if (!replaceWith(e.staged, e.target))
                throw cannotReplace(e.target);
            continue;
        }
        if (!QDir().mkpath(e.target))
            throw outputFailure(sessionText("Não foi possível criar a pasta \"%1\".", "No fue posible crear la carpeta \"%1\".",
                                            "Cannot create the folder \"%1\".")
                                    .arg(e.target));
        const QDir staged(e.staged);
        for (const QString &name : staged.entryList(QDir::Files | QDir::Hidden)) {
            const QString target = QDir(e.target).filePath(name);
            if (sameFile(target, m_databaseFile) || QFileInfo(target).isDir()
                || !replaceWith(staged.filePath(name), target))
                throw cannotReplace(target);
        }
        QDir().rmdir(e.staged);
    }
    m_entries.clear();
}

void OutputFiles::discard()
{
    for (const Entry &e : m_entries) {
        if (e.isFolder)
            QDir(e.staged).removeRecursively();
        else
            QFile::remove(e.staged);
    }
    m_entries.clear();
}

} // namespace karvo
