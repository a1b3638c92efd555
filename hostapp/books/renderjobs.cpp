/*
 * Runs each job as a child process of this same executable and waits in a local event loop until
 * the last one ends, writing the outcome into the job itself. A slot that falls free starts the
 * next job from inside the signal handler. Everything happens on the calling thread, so the
 * counters need no lock, but a QCoreApplication must exist first.
 */
#include "renderjobs.h"

#include "platform/app/language.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace karvo::hostapp::books {

namespace {

// What a failed render said: its "Error: ..." and "karvo-host: ..." lines,
// else its last line (the page counter's carriage returns left out).
QString failureText(const QByteArray &stderrBytes, int exitCode)
{
    QStringList lines;
    QString last;
    for (QString line : QString::fromUtf8(stderrBytes).split(u'\n')) {
        // Keeps what follows the last carriage return: "3/12\r4/12\rError: x" becomes "Error: x".
        line = line.section(u'\r', -1).trimmed();
        if (line.isEmpty())
            continue;
        last = line;
        if (line.startsWith(QLatin1String("Error:")) || line.startsWith(QLatin1String("karvo-host:")))
            lines << line;
    }
    if (lines.isEmpty() && !last.isEmpty())
        lines << last;
    if (lines.isEmpty())
        lines << sessionText("o processo terminou com %1", "el proceso terminó con %1", "the process exited with %1").arg(exitCode);
    return lines.join(QStringLiteral(" "));
}

} // namespace

QString clock(double seconds)
{
    // Rounds to the nearest second; there are no hours, so 3700 seconds read "61:40".
    const int s = int(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

int machineCores() { return std::max(1, QThread::idealThreadCount()); }

// `parallel` must be at least 1: with less, nothing starts and the jobs stay as they were given.
// The handlers reach the jobs by index, so the list must not change during the run.
double runRenderJobs(QList<RenderJob> &jobs, int parallel, const QProcessEnvironment &env, bool progress)
{
    QElapsedTimer timer;
    timer.start();
    const QString program = QCoreApplication::applicationFilePath();
    qsizetype next = 0;
    int running = 0;
    int done = 0;
    QEventLoop loop;

    auto showProgress = [&](const QString &label) {
        if (!progress)
            return;
        const double elapsed = timer.elapsed() / 1000.0;
        // The mean time per finished job already includes the parallel running: 4 of 10 done after
        // 60 s leave 15 * 6 = 90 s, "1:30".
        const double left = done ? elapsed / done * (jobs.size() - done) : 0;
        const QString line = QStringLiteral("[%1/%2] %3  %4 %5")
                                 .arg(done)
                                 .arg(jobs.size())
                                 .arg(label)
                                 .arg(sessionText("restam", "quedan", "left"))
                                 .arg(clock(left));
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
    };

    // A std::function, because the handlers inside have to call it again by name.
    std::function<void()> startMore = [&] {
        while (running < parallel && next < jobs.size()) {
            const qsizetype index = next++;
            auto *process = new QProcess(&loop);
            process->setProcessEnvironment(env);
            // `process` and `index` are captured by value, since these locals are gone when the
            // signal comes.
            QObject::connect(process, &QProcess::finished, &loop, [&, process, index](int exitCode, QProcess::ExitStatus status) {
                RenderJob &job = jobs[index];
                job.ok = status == QProcess::NormalExit && exitCode == 0;
                if (!job.ok)
                    job.message = failureText(process->readAllStandardError(), exitCode);
                process->deleteLater();
                --running;
                ++done;
                showProgress(job.label);
                startMore();
            });
            QObject::connect(process, &QProcess::errorOccurred, &loop, [&, process, index](QProcess::ProcessError error) {
                // A process that failed to start sends no finished(), so it is counted here. Other
                // errors, such as a crash, are followed by finished(); counting them here too
                // would lower `running` twice.
                if (error != QProcess::FailedToStart)
                    return;
                jobs[index].message = process->errorString();
                process->deleteLater();
                --running;
                ++done;
                startMore();
            });
            // Counted before start(), because a failure to start can be signalled while start() is
            // still running.
            ++running;
            showProgress(jobs[index].label);
            process->start(program, jobs[index].arguments);
        }
        if (running == 0)
            loop.quit();
    };
    startMore();
    // A quit() before exec() has no effect, so entering the loop with nothing running would wait
    // forever.
    if (running > 0)
        loop.exec();
    if (progress) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    return timer.elapsed() / 1000.0;
}

} // namespace karvo::hostapp::books
