/*
 * Reserves a uniquely named file in the target's folder, lets it be filled, then renames it over
 * the target. m_path names the staged file, and m_committed tells discard() whether that file is
 * still this object's to remove. Content has to be written before commit(), and writeFileWhole()
 * shows the full sequence.
 */
#include "platform/files/stagedfile.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/files/staging.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvo {

StagedFile::StagedFile(const QString &target, const QString &shownAs)
    : m_target(target), m_shownAs(shownAs.isEmpty() ? target : shownAs)
{
    removeStaleStaging(target);
    QTemporaryFile reserve(stagingTemplate(target));
    // The reserved file must outlive this local object; from here on StagedFile owns its removal.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw Exception(ErrorKind::ReportOutput,
                        QStringLiteral("Cannot write beside \"%1\": %2").arg(m_shownAs, reserve.errorString()),
                        {m_shownAs});
    // The unique part of the name is filled in by open(), so the name is read only afterwards.
    m_path = reserve.fileName();
    reserve.close();
}

StagedFile::~StagedFile()
{
    discard();
}

// After a commit the staged name has been moved to the target, so nothing is removed.
void StagedFile::discard()
{
    if (!m_committed && !m_path.isEmpty())
        QFile::remove(m_path);
}

void StagedFile::write(const QByteArray &data)
{
    // Truncation makes a second write() replace the first. The file is not created here, so
    // writing after discard() fails.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw writeFailure(m_shownAs, errno);
    try {
        writeAllTo(fd, data, m_shownAs);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0)
        throw writeFailure(m_shownAs, errno);
}

void StagedFile::commit()
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    // The staged file was made private (0600).
    ::chmod(from.constData(), modeForTarget(m_target));
    if (std::rename(from.constData(), to.constData()) != 0) {
        // The reason is taken before discard(), whose file removal may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot replace \"%1\": %2").arg(m_shownAs, reason),
                        {m_shownAs});
    }
    m_committed = true;
}

void writeFileWhole(const QString &path, const QByteArray &data, const QString &shownAs)
{
    StagedFile staged(path, shownAs);
    staged.write(data);
    staged.commit();
}

} // namespace karvo
