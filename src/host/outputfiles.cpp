/*
 * Hands out temporary paths for a run's outputs and swaps them into place as a group. Each request
 * is checked against the database file and the outputs already asked for, then gets a temporary
 * file or folder that is recorded as an entry; translating paths, committing and discarding all
 * work through that list. The commit checks the targets again and moves the entries in the order
 * asked, logging each move so that a failure can be reversed. It empties the list at the end, so
 * that the destructor, which discards what is still listed, has nothing to remove after a success.
 */
#include "host/outputfiles.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/files/staging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace karvo {

namespace {

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

// Follows links. An empty path counts as no file, so an empty database path matches no target in
// sameFile().
bool statOf(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0;
}

// lstat() does not follow links, so a symbolic link that points nowhere still counts as an entry
// that occupies the name.
bool existsAsEntry(const QString &path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

// Two paths name one file (hard and symbolic links included).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (!statOf(a, sa) || !statOf(b, sb))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The path with its links resolved as far as it exists, for comparing two
// outputs' paths (a path that does not exist yet may still name one file
// through two spellings).
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // Only the folder can be resolved for a file that does not exist yet: with /tmp/l linking to
    // /data, /tmp/l/a.csv becomes /data/a.csv. When the folder is missing too, the cleaned
    // absolute path has to do, its links unresolved.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

bool isWithin(const QString &path, const QString &folder)
{
    // The closing slash keeps /output/a.csv from counting as inside /out, and a folder from
    // counting as inside itself.
    const QString f = resolvedPath(folder);
    return resolvedPath(path).startsWith(f.endsWith(u'/') ? f : f + u'/');
}

// A free name for a staging template (its "XXXXXX" replaced).
QString freeName(const QString &templ)
{
    // The loop ends at the first name that no entry has. The template must contain its
    // placeholder, or every round would try the same name.
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (;;) {
        QString name = templ;
        QString random;
        // sizeof counts the closing null, so the bound is 62 and the index runs from 0 to 61.
        for (int i = 0; i < 6; ++i)
            random += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
        name.replace(QStringLiteral("XXXXXX"), random);
        if (!existsAsEntry(name))
            return name;
    }
}

// rename() replaces an existing file in one step, where QFile::rename would refuse; it fails
// between file systems, which is why outputs are staged close to their targets.
bool renamePath(const QString &from, const QString &to)
{
    return std::rename(nativePath(from).constData(), nativePath(to).constData()) == 0;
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

// One output moved into place by commit(), and what undoes it.
struct Move {
    QString target;
    QString from;          // where it came from (undo: back there)
    QString backup;        // the file it replaced, kept aside; empty when there was none
};

// Moves `from` over `to`, keeping what `to` held aside until the commit ends.
Move moveInto(const QString &from, const QString &to, mode_t mode)
{
    Move m{to, from, QString()};
    bool movedAside = false;
    if (existsAsEntry(to)) {
        m.backup = freeName(stagingTemplate(to, QStringLiteral("old")));
        // A second link keeps the earlier file while the new one takes its
        // name in one step; where links cannot be made, it is moved aside.
        if (::link(nativePath(to).constData(), nativePath(m.backup).constData()) != 0) {
            if (!renamePath(to, m.backup))
                throw cannotReplace(to);
            // From here until the rename below, nothing stands under the target's name, so a
            // failure has to move the backup back.
            movedAside = true;
        }
    }
    ::chmod(nativePath(from).constData(), mode);
    // The mode is set before this rename, so the new file does not appear under the target's name
    // with its temporary mode.
    if (!renamePath(from, to)) {
        // A file moved aside gets its name back. A backup made by link is only a second name of
        // the untouched target, and rename() between two names of one file does nothing, so that
        // name is removed instead.
        if (movedAside)
            renamePath(m.backup, to);
        else if (!m.backup.isEmpty())
            QFile::remove(m.backup);
        throw cannotReplace(to);
    }
    return m;
}

// Undoes the moves, last first: every target holds what it held before.
void undo(const std::vector<Move> &done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        // Without a backup the target was new and returns to its staging name, where discard()
        // finds it. With one, renaming the backup over the target drops the new output in the same
        // step.
        if (it->backup.isEmpty())
            renamePath(it->target, it->from);
        else
            renamePath(it->backup, it->target);
    }
}

} // namespace

OutputFiles::OutputFiles(QString databaseFile) : m_databaseFile(std::move(databaseFile)) {}

OutputFiles::~OutputFiles() { discard(); }

// Runs before file() or folder() creates anything. The outcome depends on the earlier requests: of
// two outputs that clash, the later one is refused.
void OutputFiles::refuse(const QString &target, bool isFolder) const
{
    if (target.trimmed().isEmpty())
        throw Exception(sessionText("Um caminho de saída está vazio.", "Una ruta de salida está vacía.",
                                    "An output path is empty."));
    if (sameFile(target, m_databaseFile))
        throw Exception(sessionText("A saída \"%1\" é o arquivo do banco de dados; escolha outro caminho.",
                                    "La salida \"%1\" es el archivo de la base de datos; elija otra ruta.",
                                    "The output \"%1\" is the database file; choose another path.")
                            .arg(target));
    struct stat st {};
    // A target that does not exist yet skips these type checks. Links are followed, so a link to a
    // regular file counts as a regular file.
    if (statOf(target, st)) {
        if (isFolder && !S_ISDIR(st.st_mode))
            throw Exception(sessionText("A pasta de saída \"%1\" é um arquivo.",
                                        "La carpeta de salida \"%1\" es un archivo.", "The output folder \"%1\" is a file.")
                                .arg(target));
        if (!isFolder && S_ISDIR(st.st_mode))
            throw Exception(sessionText("A saída \"%1\" é uma pasta, não um arquivo.",
                                        "La salida \"%1\" es una carpeta, no un archivo.",
                                        "The output \"%1\" is a folder, not a file.")
                                .arg(target));
        if (!isFolder && !S_ISREG(st.st_mode))
            throw Exception(sessionText("A saída \"%1\" não é um arquivo comum (é um dispositivo, FIFO ou soquete); "
                                        "escolha outro caminho.",
                                        "La salida \"%1\" no es un archivo común (es un dispositivo, FIFO o socket); "
                                        "elija otra ruta.",
                                        "The output \"%1\" is not a regular file (it is a device, FIFO or socket); "
                                        "choose another path.")
                                .arg(target));
    }
    for (const Entry &e : m_entries) {
        // Comparing resolved paths catches two spellings of a file that does not exist yet;
        // sameFile() adds hard links, whose paths differ. Nesting is tested both ways because
        // either may be asked for first: /out and then /out/a.csv, or the reverse.
        const bool same = resolvedPath(target) == resolvedPath(e.target) || sameFile(target, e.target);
        if (same || (e.isFolder && isWithin(target, e.target)) || (isFolder && isWithin(e.target, target)))
            throw Exception(sessionText("As saídas \"%1\" e \"%2\" são o mesmo arquivo ou um fica dentro da pasta "
                                        "do outro; escolha caminhos separados.",
                                        "Las salidas \"%1\" y \"%2\" son el mismo archivo o una queda dentro de la "
                                        "carpeta de la otra; elija rutas separadas.",
                                        "The outputs \"%1\" and \"%2\" are one file, or one lies inside the other's "
                                        "folder; choose separate paths.")
                                .arg(e.target, QFileInfo(target).absoluteFilePath()));
    }
}

QString OutputFiles::file(const QString &target)
{
    refuse(target, false);
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw Exception(sessionText("A pasta da saída \"%1\" não existe.", "La carpeta de la salida \"%1\" no existe.",
                                    "The folder of the output \"%1\" does not exist.")
                            .arg(target));
    removeStaleStaging(info.absoluteFilePath());
    QTemporaryFile staged(stagingTemplate(info.absoluteFilePath()));
    // The object ends with this method, but its file must stay until commit() or discard() deals
    // with it.
    staged.setAutoRemove(false);
    if (!staged.open())
        throw cannotWriteBeside(target, staged.errorString());
    // Opening created the file and settled its name; the caller opens that path itself to write.
    staged.close();
    // The target is stored as an absolute path, so a later change of the working directory does
    // not redirect the commit.
    m_entries.push_back({info.absoluteFilePath(), staged.fileName(), false, false});
    return staged.fileName();
}

QString OutputFiles::folder(const QString &target)
{
    refuse(target, true);
    const QFileInfo info(target);
    const QString absolute = info.absoluteFilePath();
    removeStaleStaging(absolute);
    // An existing folder takes the staging folder inside itself: its files
    // then move within one file system even when the folder is a mount point.
    const bool inside = info.isDir();
    // For a new folder only the parent is made here, and mkpath() also succeeds when it exists
    // already; the folder itself appears at commit().
    if (inside) {
        removeStaleStagingIn(absolute);
    } else if (!QDir().mkpath(info.absolutePath())) {
        throw outputFailure(sessionText("Não foi possível criar a pasta de \"%1\".",
                                        "No fue posible crear la carpeta de \"%1\".",
                                        "Cannot create the folder of \"%1\".")
                                .arg(target));
    }
    // An existing /data/out is staged as if for /data/out/out, which places the entry inside it; a
    // new one as if for /data/out, which places it beside.
    QTemporaryDir staged(stagingTemplate(inside ? QDir(absolute).filePath(info.fileName()) : absolute));
    if (!staged.isValid())
        throw cannotWriteBeside(target, staged.errorString());
    staged.setAutoRemove(false);
    m_entries.push_back({absolute, staged.path(), true, inside});
    return staged.path();
}

QString OutputFiles::finalPath(const QString &stagedPath) const
{
    const QString path = QFileInfo(stagedPath).absoluteFilePath();
    for (const Entry &e : m_entries) {
        if (path == e.staged)
            return e.target;
        // The slash keeps a longer sibling name from matching. With /d/tmp1 staged for /d/out,
        // /d/tmp1/a.csv becomes /d/out/a.csv, as mid() keeps the part from the slash on.
        if (e.isFolder && path.startsWith(e.staged + u'/'))
            return e.target + path.mid(e.staged.size());
    }
    return stagedPath;
}

QString OutputFiles::withFinalPaths(QString text) const
{
    // A plain text replacement: it finds a staged path only where the text spells it as it was
    // handed out.
    for (const Entry &e : m_entries)
        text.replace(e.staged, e.target);
    return text;
}

void OutputFiles::checkTargets() const
{
    struct stat st {};
    for (const Entry &e : m_entries) {
        if (!e.isFolder) {
            // A missing target passes, since statOf() fails for it; the database is compared again
            // because links may have changed since the request.
            if ((statOf(e.target, st) && !S_ISREG(st.st_mode)) || sameFile(e.target, m_databaseFile))
                throw cannotReplace(e.target);
            continue;
        }
        if (statOf(e.target, st) && !S_ISDIR(st.st_mode))
            throw cannotReplace(e.target);
        const QDir staged(e.staged);
        // The same listing as in commit(), hidden files included, so each file that is moved
        // singly has been checked under its final name.
        for (const QString &name : staged.entryList(QDir::Files | QDir::Hidden)) {
            const QString file = QDir(e.target).filePath(name);
            if ((statOf(file, st) && !S_ISREG(st.st_mode)) || sameFile(file, m_databaseFile))
                throw cannotReplace(file);
        }
    }
}

void OutputFiles::commit()
{
    // A target that something put in the way meanwhile (a folder where a file
    // goes, the database) fails the commit before any output has moved.
    checkTargets();
    // Declared outside the try block so that the handler can undo the moves made so far.
    std::vector<Move> done;
    try {
        for (const Entry &e : m_entries) {
            if (!e.isFolder) {
                // The mode is worked out before moveInto() runs, while the file to be replaced is
                // still there to give it.
                done.push_back(moveInto(e.staged, e.target, modeForTarget(e.target)));
                continue;
            }
            // If a folder has appeared under the target's name since it was staged beside it, this
            // is skipped and the files are moved into that folder one by one.
            if (!e.stagedInside && !existsAsEntry(e.target)) {
                // A new folder: the staged one takes its name whole.
                ::chmod(nativePath(e.staged).constData(), modeForTarget(e.target, true));
                if (!renamePath(e.staged, e.target))
                    throw outputFailure(sessionText("Não foi possível criar a pasta \"%1\".",
                                                    "No fue posible crear la carpeta \"%1\".",
                                                    "Cannot create the folder \"%1\".")
                                            .arg(e.target));
                // The empty backup makes undo() rename the whole folder back to its staging name.
                done.push_back({e.target, e.staged, QString()});
                continue;
            }
            // Files of the existing folder are replaced only where a staged file has the same
            // name; the others stay.
            const QDir staged(e.staged);
            for (const QString &name : staged.entryList(QDir::Files | QDir::Hidden)) {
                const QString target = QDir(e.target).filePath(name);
                done.push_back(moveInto(staged.filePath(name), target, modeForTarget(target)));
            }
        }
    } catch (...) {
        // The entries stay listed after a failure, so discard() can still remove what was staged.
        undo(done);
        throw;
    }
    // Every output is in place: the files they replaced go.
    for (const Move &m : done)
        if (!m.backup.isEmpty())
            QFile::remove(m.backup);
    // rmdir() takes only an empty folder. A staged folder that was renamed whole no longer exists
    // under this name and is passed over.
    for (const Entry &e : m_entries)
        if (e.isFolder && existsAsEntry(e.staged))
            QDir().rmdir(e.staged);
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
    // Emptying the list makes a second call, such as the destructor's, do nothing.
    m_entries.clear();
}

} // namespace karvo
