#pragma once
// A file written beside its target under a staging name (staging.h) and moved
// over the target only when it is complete, so that the target never holds a
// half-written file and an earlier file stays as it was when writing fails.
//
//   StagedFile staged(target);        // reserves ".<name>.<pid>.XXXXXX.part" beside target
//   write(staged.path());             // any writer that takes a file name, or
//   staged.write(bytes);              // every byte and the final flush checked
//   staged.commit();                  // atomically replaces target
//
// The staged file is removed when the object goes without commit(). A replaced
// target keeps its mode; a new one gets the umask's. Creating one removes the
// stale staging entries of the same target left by runs that were killed.

#include <QByteArray>
#include <QString>

namespace karvo {

class StagedFile {
public:
    // Throws karvo::Exception when nothing can be created beside `target`.
    // `shownAs`: the name failures give the file (default: `target`).
    explicit StagedFile(const QString &target, const QString &shownAs = QString());
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    QString path() const { return m_path; }
    QString target() const { return m_target; }
    bool committed() const { return m_committed; }

    // Writes `data` as the whole staged file. Throws writeFailure (staging.h),
    // naming the target, when any byte or the final flush fails.
    void write(const QByteArray &data);
    // Moves the staged file over the target. Throws karvo::Exception when it
    // cannot (the staged file is then removed and the target left as it was).
    void commit();
    // Removes the staged file now (also done by the destructor).
    void discard();

private:
    QString m_target;
    QString m_shownAs;
    QString m_path;
    bool m_committed = false;
};

// Writes `data` to `path` whole through a StagedFile.
void writeFileWhole(const QString &path, const QByteArray &data, const QString &shownAs = QString());

} // namespace karvo
