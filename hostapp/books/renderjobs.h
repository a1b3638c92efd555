#pragma once
// Runs `karvo-host render` processes, a few at once. The library keeps
// process-wide state (its application object, the session, the engine's
// caches), so each report runs in a process of its own.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace karvo::hostapp::books {

struct RenderJob {
    QString label;          // "1 apuracao-entradas-icms", for the progress line
    QStringList arguments;  // karvo-host's arguments, "render" first
    // Results.
    bool ok = false;
    QString message;        // the failure as the process wrote it
};

// Runs the jobs, at most `parallel` at a time, in the environment `env`.
// With `progress` (a terminal) one line on stderr is kept current: done/total,
// the job that finished last and the time left. Returns the seconds taken.
double runRenderJobs(QList<RenderJob> &jobs, int parallel, const QProcessEnvironment &env, bool progress);

// A time as minutes:seconds ("2:05"), for the progress line and the summary.
QString clock(double seconds);

// The cores of the machine (the default of --jobs).
int machineCores();

} // namespace karvo::hostapp::books
