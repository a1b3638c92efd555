#pragma once
// The files one batch run writes, kept apart from their targets until the run
// has succeeded.
//
// Each output is written under a temporary name in the target's own folder
// (".<name>.XXXXXX.part", or a folder of that form for a folder of outputs)
// and moved over its target only by commit(), after the whole run succeeded:
// a rename within one folder, so a reader sees the old file or the new one,
// never half of either. A run that fails or is abandoned removes its temporary
// files and leaves every earlier file as it was.
//
// A target that is the database in use (the same file, by device and inode,
// whatever path names it), an existing folder where a file is wanted, or an
// existing file where a folder is wanted is refused before anything is written.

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

    // The staged path of a file written into a staged folder, or of a staged
    // file, as its final path.
    QString finalPath(const QString &stagedPath) const;

    // Moves every staged output over its target, in the order they were
    // asked for. A target that cannot take its output (now a folder where a
    // file goes or the reverse, or the database) throws karvo::Exception
    // before anything is moved; a move that fails anyway throws as well (what
    // was moved before stays; the rest is removed).
    void commit();
    // Removes every temporary file and folder; the targets stay untouched.
    void discard();

private:
    struct Entry {
        QString target;
        QString staged;
        bool isFolder = false;
    };
    void refuse(const QString &target) const;
    void checkTargets() const;

    QString m_databaseFile;
    std::vector<Entry> m_entries;
};

} // namespace karvo
