#pragma once
// A file written beside its target under a hidden name and moved over the
// target only when it is complete, so that the target never holds a
// half-written file and an earlier file stays as it was when writing fails.
//
//   StagedFile staged(target);        // reserves ".<name>.XXXXXX" in target's folder
//   write(staged.path());             // any writer that takes a file name
//   staged.commit();                  // atomically replaces target
//
// The staged file is removed when the object goes without commit(). A replaced
// target keeps its permissions; a new one gets the default ones (umask).

#include <QString>

namespace karvo::office {

class StagedFile {
public:
    // Throws karvo::Exception when nothing can be created beside `target`.
    explicit StagedFile(const QString &target);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    QString path() const { return m_path; }
    QString target() const { return m_target; }
    bool committed() const { return m_committed; }

    // Moves the staged file over the target. Throws karvo::Exception when it
    // cannot (the staged file is then removed and the target left as it was).
    void commit();
    // Removes the staged file now (also done by the destructor).
    void discard();

private:
    QString m_target;
    QString m_path;
    bool m_committed = false;
};

} // namespace karvo::office
