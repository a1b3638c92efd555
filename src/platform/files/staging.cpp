/*
 * Names, recognises and clears the temporary entries that stand beside a target, and holds the
 * helpers for writing them. The process id inside a name links the two halves: stagingTemplate()
 * puts it there, and the cleanup functions read it back with parseStagingName() and touch an entry
 * only when that process no longer exists. For writers, modeForTarget() gives the final
 * permissions, and writeAllTo() turns a failed system call into the exception built by
 * writeFailure().
 */
#include "platform/files/staging.h"

#include "platform/app/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <signal.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace karvo {

namespace {

// A staging name keeps within the 255 bytes a file name may have: the
// target's part is cut to 200 characters (such a name is then never taken
// for a staging entry of its target, and stays until removed by hand).
constexpr int kNameRoom = 200;

// Signal 0 delivers nothing and only tests for existence. ESRCH alone means gone; EPERM means that
// the process runs under another user. Ids of 0 or less would address process groups, and this
// process's own entries may still be in use.
bool processGone(qint64 pid)
{
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool isStaleEntry(const QString &name, QString *targetName, QString *suffix)
{
    qint64 pid = 0;
    return parseStagingName(name, targetName, &pid, suffix) && processGone(pid);
}

void removeEntry(const QString &path)
{
    // isDir() follows links, so a link to a folder is singled out and removed as a link, leaving
    // the folder's contents alone.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A stale entry at `path` of a target named `targetName` in `folder`.
void clearStale(const QDir &folder, const QString &name, const QString &targetName, const QString &suffix)
{
    const QString path = folder.filePath(name);
    const QString target = folder.filePath(targetName);
    // A run killed between moving its target aside and putting the new file in
    // its place left the earlier file only under the backup's name.
    if (suffix == u"old" && !QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
        // Renaming puts the earlier file back under its own name. When something already stands at
        // the target, even a dangling link, the backup is removed instead.
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData());
        return;
    }
    removeEntry(path);
}

} // namespace

// The entry lies in the target's own folder, so a later rename stays within one file system. For
// "/data/report.pdf", process 4321 and suffix "part" the result is
// "/data/.report.pdf.4321.XXXXXX.part", with the X's left for the file's creator to replace.
QString stagingTemplate(const QString &target, const QString &suffix)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2.XXXXXX.%3")
                                           .arg(info.fileName().left(kNameRoom))
                                           .arg(qint64(::getpid()))
                                           .arg(suffix));
}

// The reverse of stagingTemplate(). The first group is greedy, so dots in the target's name stay
// with it: ".a.b.txt.4321.Ab12Cd.part" gives "a.b.txt", 4321 and "part". Outputs may be null, and
// are left untouched when the name does not match.
bool parseStagingName(const QString &name, QString *targetName, qint64 *pid, QString *suffix)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.([0-9]{1,10})\\.[A-Za-z0-9]{6}\\.(part|old)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    if (targetName)
        *targetName = m.captured(1);
    if (pid)
        *pid = m.captured(2).toLongLong();
    if (suffix)
        *suffix = m.captured(3);
    return true;
}

void removeStaleStaging(const QString &target)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    const QString wanted = info.fileName().left(kNameRoom);
    // A path ending in a slash has no file name, so there is no target to compare with.
    if (wanted.isEmpty())
        return;
    // Staging names begin with a dot, so they are listed only with the Hidden flag.
    const QStringList names =
        folder.entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        QString targetName, suffix;
        if (isStaleEntry(name, &targetName, &suffix) && targetName == wanted)
            clearStale(folder, name, targetName, suffix);
    }
}

// Unlike removeStaleStaging(), clears the stale entries of whichever target they belong to.
// Subfolders are not searched.
void removeStaleStagingIn(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        QString targetName, suffix;
        if (isStaleEntry(name, &targetName, &suffix))
            clearStale(dir, name, targetName, suffix);
    }
}

mode_t modeForTarget(const QString &target, bool folder)
{
    struct stat existing {};
    // Keeps the permission, set-id and sticky bits and drops the file type.
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0)
        return existing.st_mode & 07777;
    // umask() can only be read by setting it, so the old value is put back at once. With a mask of
    // 022 a new file gets 0644 and a new folder 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return (folder ? 0777 : 0666) & ~mask;
}

// The phrases start in lower case and have no full stop, because writeFailure() sets them into its
// own sentence.
QString writeFailureCause(int errnum)
{
    switch (errnum) {
    case ENOSPC:
        return sessionText("o disco está cheio", "el disco está lleno", "the disk is full");
    case EDQUOT:
        return sessionText("a cota de disco do usuário acabou", "se agotó la cuota de disco del usuario",
                           "the user's disk quota is used up");
    case EFBIG:
        return sessionText("o arquivo passa do tamanho permitido", "el archivo supera el tamaño permitido",
                           "the file exceeds the size allowed");
    case EROFS:
        return sessionText("o disco é somente leitura", "el disco es de solo lectura", "the disk is read-only");
    case EACCES:
    case EPERM:
        return sessionText("sem permissão de gravação", "sin permiso de escritura", "no permission to write");
    case EIO:
        return sessionText("erro de entrada/saída do disco", "error de entrada/salida del disco",
                           "an input/output error of the disk");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

Exception writeFailure(const QString &file, int errnum)
{
    // Both texts go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return Exception(sessionText("Não foi possível gravar \"%1\": %2.", "No fue posible grabar \"%1\": %2.",
                                 "Cannot write \"%1\": %2.")
                         .arg(file, writeFailureCause(errnum)));
}

// Empty data skips the loop but is still synchronised. The descriptor stays open on success and
// failure alike; closing it is the caller's task.
void writeAllTo(int fd, const QByteArray &data, const QString &shownAs)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // One call may take only part of the data: if 4096 of 10000 bytes are written, the loop
        // goes on with the remaining 5904. A call interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so it is reported as a full disk instead of looping
        // forever.
        if (n <= 0)
            throw writeFailure(shownAs, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
    // What the system still holds for the disk fails here, if it fails
    // (a descriptor that cannot be synchronised, EINVAL, has nothing held).
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw writeFailure(shownAs, errno);
}

} // namespace karvo
