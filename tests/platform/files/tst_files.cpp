// Output files: a write that fails part way is reported with the user's file
// and its cause and leaves the earlier file; the modes of written files; the
// staging entries that killed runs left behind.

#include "common/filesizelimit.h"
#include "platform/app/exception.h"
#include "platform/files/stagedfile.h"
#include "platform/files/staging.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &file, const QByteArray &data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// The pid of a process that has ended.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file size limit stops the write part way (as a full disk does): the
    // failure names the user's file and the cause, and the earlier file stays
    // with nothing beside it. Small files matter most: they are written in one
    // piece at the end.
    void failedWriteKeepsEarlierFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("small file, limit inside it") << 1000 << 100;
        QTest::newRow("small file, nothing fits") << 1000 << 0;
        QTest::newRow("large file") << 200000 << 65536;
    }

    void failedWriteKeepsEarlierFile()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("linhas.csv"));
        writeBytes(target, "earlier");

        QString message;
        {
            const testfiles::FileSizeLimit limited(limit);
            QVERIFY(limited.isSet());
            try {
                karvo::writeFileWhole(target, QByteArray(size, 'x'));
            } catch (const karvo::Exception &e) {
                message = e.message();
            }
        }

        QCOMPARE(message, QStringLiteral("Não foi possível gravar \"%1\": o arquivo passa do tamanho permitido.").arg(target));
        QCOMPARE(bytes(target), QByteArray("earlier"));
        QCOMPARE(entries(dir.path()), QStringList{"linhas.csv"});
    }

    // A full disk is named as such.
    void fullDisk()
    {
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        QVERIFY2(fd >= 0, "/dev/full cannot be opened");
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        QString message;
        try {
            karvo::writeAllTo(fd, "x", QStringLiteral("/saida/livro.pdf"));
        } catch (const karvo::Exception &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Não foi possível gravar \"/saida/livro.pdf\": o disco está cheio."));
    }

    // A replaced file keeps its mode; a new one gets the umask's.
    void modes_data()
    {
        QTest::addColumn<int>("earlierMode");   // -1: no earlier file
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("new, umask 022") << -1 << 0022 << 0644;
        QTest::newRow("new, umask 027") << -1 << 0027 << 0640;
        QTest::newRow("replaced 0604") << 0604 << 0022 << 0604;
        QTest::newRow("replaced 0600, umask 0") << 0600 << 0 << 0600;
    }

    void modes()
    {
        QFETCH(int, earlierMode);
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("livro.pdf"));
        if (earlierMode >= 0) {
            writeBytes(target, "earlier");
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(earlierMode)), 0);
        }
        const mode_t previous = ::umask(mode_t(mask));
        karvo::writeFileWhole(target, "new");
        ::umask(previous);
        QCOMPARE(bytes(target), QByteArray("new"));
        QCOMPARE(int(modeOf(target)), mode);
    }

    // The next writer of a target removes the staging entries of runs that
    // no longer live, and only those.
    void staleStaging_data()
    {
        QTest::addColumn<QString>("entry");   // %1: a dead pid, %2: a live one
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QStringList>("after");
        const QStringList target{"livro.pdf"};
        QTest::newRow("a dead run's file") << ".livro.pdf.%1.aB3dE9.part" << false << target;
        QTest::newRow("a dead run's folder") << ".livro.pdf.%1.aB3dE9.part" << true << target;
        QTest::newRow("a dead run's backup") << ".livro.pdf.%1.aB3dE9.old" << false << target;
        QTest::newRow("a live run's file") << ".livro.pdf.%2.aB3dE9.part" << false
                                           << QStringList{".livro.pdf.%2.aB3dE9.part", "livro.pdf"};
        QTest::newRow("another target's") << ".livro2.pdf.%1.aB3dE9.part" << false
                                          << QStringList{".livro2.pdf.%1.aB3dE9.part", "livro.pdf"};
        QTest::newRow("not a staging name") << ".livro.pdf.%1.part" << false
                                            << QStringList{".livro.pdf.%1.part", "livro.pdf"};
    }

    void staleStaging()
    {
        QFETCH(QString, entry);
        QFETCH(bool, folder);
        QFETCH(QStringList, after);
        const QString dead = QString::number(deadPid());
        const QString live = QString::number(::getppid());
        QTemporaryDir dir;
        const auto withPids = [&](QString text) {
            return text.replace(QStringLiteral("%1"), dead).replace(QStringLiteral("%2"), live);
        };
        const QString name = withPids(entry);
        if (folder) {
            QVERIFY(QDir(dir.path()).mkpath(name + QStringLiteral("/inner")));
        } else {
            writeBytes(dir.filePath(name), "left over");
        }
        const QString target = dir.filePath(QStringLiteral("livro.pdf"));
        karvo::writeFileWhole(target, "new");
        QStringList expected;
        for (const QString &e : after)
            expected << withPids(e);
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
        QCOMPARE(bytes(target), QByteArray("new"));
    }

    // A run killed after moving its target aside and before putting the new
    // file in its place: the earlier file comes back.
    void staleBackupComesBack()
    {
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral(".livro.pdf.%1.aB3dE9.old").arg(deadPid()));
        writeBytes(backup, "earlier");
        const QString target = dir.filePath(QStringLiteral("livro.pdf"));
        karvo::removeStaleStaging(target);
        QCOMPARE(entries(dir.path()), QStringList{"livro.pdf"});
        QCOMPARE(bytes(target), QByteArray("earlier"));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
