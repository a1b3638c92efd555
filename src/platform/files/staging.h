#pragma once
// The pieces every output file of the program shares: how a file is staged
// beside its target, which mode a written file gets, and how a failed write
// is told to the user.
//
// Staging names. A file or folder written before it replaces its target is
// named ".<target's name>.<pid>.XXXXXX.part" in the target's folder (a backup
// kept while outputs are replaced: ".<name>.<pid>.XXXXXX.old"), the pid being
// the writing process. A run that is killed leaves such entries behind; the
// next run over the same target removes those whose process is gone
// (removeStaleStaging), never those of a live process.
//
// Modes. A file that replaces another keeps the mode of the one it replaces;
// a new file gets the mode the user's umask gives (0666 & ~umask, folders
// 0777 & ~umask), as any program's output does.
//
// Failures. A write that fails (a full disk, a file size limit, an I/O error)
// is an exception of kind General whose text names the user's file and the
// cause, in the session's language (writeFailure).

#include "platform/app/exception.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace karvo {

// The QTemporaryFile/QTemporaryDir template of a staging entry for `target`
// (absolute, in the target's folder); `suffix` "part" or "old".
QString stagingTemplate(const QString &target, const QString &suffix = QStringLiteral("part"));
// Whether `name` (a file name, no folder) is a staging entry; when it is, the
// name of its target and the pid of its process.
bool parseStagingName(const QString &name, QString *targetName = nullptr, qint64 *pid = nullptr,
                      QString *suffix = nullptr);
// Removes the staging entries of `target` (named after it, beside it) left by
// processes that no longer run. A backup whose target is gone is put back in
// its place instead.
void removeStaleStaging(const QString &target);
// The same for every staging entry directly inside `folder`, whatever its target.
void removeStaleStagingIn(const QString &folder);

// The mode `target` should get when written now: its own when it exists,
// else the umask's.
mode_t modeForTarget(const QString &target, bool folder = false);

// The cause of a failed write (errno value) as the user reads it.
QString writeFailureCause(int errnum);
// "Cannot write <file>: <cause>" in the session's language.
Exception writeFailure(const QString &file, int errnum);

// Writes all of `data` to the open descriptor `fd`, then flushes it to the
// disk; throws writeFailure(shownAs, errno) when any part of it fails.
void writeAllTo(int fd, const QByteArray &data, const QString &shownAs);

} // namespace karvo
