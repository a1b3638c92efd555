/*
 * Reserves a uniquely named file in the target's folder and later renames it over the target.
 * Staying in one folder keeps both names on one file system, which rename needs. Until commit()
 * succeeds, the object is responsible for deleting the staged file.
 */
#include "platform/office/stagedfile.h"

#include "platform/app/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace karvo::office {

StagedFile::StagedFile(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    // The hidden name stays within the length a file name may have.
    QTemporaryFile reserve(
        info.absoluteDir().filePath(QStringLiteral(".") + info.fileName().left(200) + QStringLiteral(".XXXXXX")));
    // The file must outlive this local object, since a writer reopens it by name.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot write beside \"%1\": %2").arg(target, reserve.errorString()),
                        {target});
    m_path = reserve.fileName();
    reserve.close();
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::discard()
{
    // After a commit the staged name no longer belongs to this object, so nothing is removed.
    if (!m_committed && !m_path.isEmpty())
        QFile::remove(m_path);
}

void StagedFile::commit()
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    // The staged file was made private (0600); give it the target's
    // permissions, or the default ones for a new file.
    struct stat existing {};
    mode_t mode;
    if (::stat(to.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(from.constData(), mode);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // Read before discard(), whose file removal may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot replace \"%1\": %2").arg(m_target, reason), {m_target});
    }
    m_committed = true;
}

} // namespace karvo::office
