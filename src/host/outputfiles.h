#pragma once
// The files one batch run writes, kept apart from their targets until the run
// has succeeded.
//
// Each output is written under a staging name (platform/files/staging.h) and
// moved over its target only by commit(), after the whole run succeeded. A
// file is staged beside its target; a folder of outputs that exists already is
// staged inside itself (so that a folder that is a mount point works), one
// that does not exist yet beside itself. A run that fails or is abandoned
// removes its staging entries and leaves every earlier file as it was; staging
// entries that killed runs left over the same targets are removed first.
//
// commit() replaces all of a run's outputs or none: each file is moved over its
// target in one step (a rename within one folder, so a reader sees the old file
// or the new one), the files it replaces kept aside until every output is in
// place; when one move fails, the moves before it are undone.
//
// Refused before anything is written: an empty path, a target that is the
// database in use (the same file, by device and inode, whatever path names
// it), an existing target that is not a regular file (a folder, a device, a
// FIFO) where a file is wanted or not a folder where a folder is wanted, and
// two outputs that name one file (also a file inside the folder of outputs).
//
// A replaced file keeps its mode; a new one gets the mode the umask gives.

#include <QString>
#include <QStringList>

#include <vector>

namespace karvo {

class OutputFiles {
public:
    // `databaseFile`: the file of the database the run reads (may be empty).
    explicit OutputFiles(QString databaseFile);
    ~OutputFiles();
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;

    // The path to write instead of the file `target`. Throws karvo::Exception
    // when the target is refused (see above) or its folder cannot take a file.
    QString file(const QString &target);
    // The folder to write into instead of the folder `target`, which need not
    // exist yet; commit() moves every file written there into it.
    QString folder(const QString &target);

    // The final path of a staged path (a staged file, or a file written into a
    // staged folder); any other path as it is.
    QString finalPath(const QString &stagedPath) const;
    // `text` with every staged path in it replaced by its final path, so that
    // a message names the user's files, never the hidden staging entries.
    QString withFinalPaths(QString text) const;

    // Moves every staged output over its target, in the order they were
    // asked for, all or none (see above). Throws karvo::Exception when a
    // target cannot take its output; the targets are then as they were.
    void commit();
    // Removes every temporary file and folder; the targets stay untouched.
    void discard();

private:
    struct Entry {
        QString target;
        QString staged;
        bool isFolder = false;
        bool stagedInside = false;   // a folder staged inside its target
    };
    void refuse(const QString &target, bool isFolder) const;
    void checkTargets() const;

    QString m_databaseFile;
    std::vector<Entry> m_entries;
};

} // namespace karvo
