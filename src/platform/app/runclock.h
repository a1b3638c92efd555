#pragma once
// Where the time of one report run goes. A RunClock, once installed, hears
// of the phases the platform marks with a RunPhase: each statement a query
// runs (Query::open, named by the query), the production of the pages
// (Report::generate) and the writing of a PDF (writePdfPages). Whatever else
// the run does (the window's checks, the staging of its lists, the output
// files) is the rest: the clock's wall time less its phases.
//
//   karvo::RunClock clock;
//   clock.install();                 // the wall clock starts
//   ... run the report ...
//   clock.uninstall();               // and stops
//   clock.ownNs(RunClock::Phase::Query), clock.restNs(), clock.entries() ...
//
// Nothing is installed unless a bench (or a test) installs a clock; a phase
// then costs one read of a pointer. One clock at a time, heard on the thread
// that installed it (phases on other threads are not recorded). A phase run
// inside another (a query opened while pages are produced) counts in the
// inner phase's own time, not in the outer one's.

#include "platform/app/exception.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <type_traits>
#include <vector>

namespace karvo {

namespace report {
class Page;
}

class RunClock {
public:
    enum class Phase { Query, Pages, Pdf };

    struct Entry {
        Phase phase = Phase::Query;
        QString name;          // the query's name (an unnamed one's statement); the report's for pages
        qint64 startNs = 0;    // from install()
        qint64 elapsedNs = 0;  // start to end
        qint64 ownNs = 0;      // less the phases that ran inside it
        qint64 count = -1;     // rows read, pages produced or written; -1 when not told
        int depth = 0;         // 0: begun outside every other phase
        bool ended = false;
    };

    RunClock() = default;
    virtual ~RunClock()
    {
        if (isInstalled())
            uninstall();
    }
    RunClock(const RunClock &) = delete;
    RunClock &operator=(const RunClock &) = delete;

    // Makes this the process's clock and starts its wall time, clearing what
    // it heard before. Throws karvo::Exception when another clock is installed.
    void install()
    {
        RunClock *none = nullptr;
        if (!s_current.compare_exchange_strong(none, this, std::memory_order_acq_rel))
            throw Exception(none == this ? QStringLiteral("The run clock is installed already.")
                                         : QStringLiteral("Another run clock is installed."));
        m_entries.clear();
        m_open.clear();
        m_thread = QThread::currentThreadId();
        m_wallNs = -1;
        m_wall.start();
    }
    // Stops the wall time and takes the clock away (the destructor does too).
    void uninstall()
    {
        RunClock *self = this;
        if (s_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
            m_wallNs = m_wall.nsecsElapsed();
    }
    bool isInstalled() const { return current() == this; }

    // The installed clock, or null.
    static RunClock *current() noexcept { return s_current.load(std::memory_order_acquire); }

    // Every phase heard, in the order they began.
    const std::vector<Entry> &entries() const { return m_entries; }
    // From install() to uninstall() (or to now while installed).
    qint64 wallNs() const
    {
        if (m_wallNs >= 0)
            return m_wallNs;
        return m_wall.isValid() ? m_wall.nsecsElapsed() : 0;
    }
    // The own time of every phase of a kind.
    qint64 ownNs(Phase phase) const
    {
        qint64 sum = 0;
        for (const Entry &e : m_entries)
            if (e.phase == phase)
                sum += e.ownNs;
        return sum;
    }
    // The wall time less every phase begun outside another one.
    qint64 restNs() const
    {
        qint64 rest = wallNs();
        for (const Entry &e : m_entries)
            if (e.depth == 0)
                rest -= e.elapsedNs;
        return rest;
    }

    static QString phaseName(Phase phase)
    {
        switch (phase) {
        case Phase::Query:
            return QStringLiteral("query");
        case Phase::Pages:
            return QStringLiteral("pages");
        case Phase::Pdf:
            return QStringLiteral("pdf");
        }
        return QString();
    }

    // Hears the pages of every PDF written while the clock is installed (before
    // the writing is timed); does nothing unless overridden.
    virtual void pdfPagesWritten(const QList<report::Page> &) {}
    // Hands the pages of a PDF about to be written to the installed clock, if any.
    static void hearPdfPages(const QList<report::Page> &pages)
    {
        RunClock *clock = current();
        if (clock && clock->m_thread == QThread::currentThreadId())
            clock->pdfPagesWritten(pages);
    }

private:
    friend class RunPhase;

    int begin(Phase phase, const QString &name)
    {
        if (m_thread != QThread::currentThreadId())
            return -1;
        Entry e;
        e.phase = phase;
        e.name = name;
        e.depth = int(m_open.size());
        e.startNs = m_wall.nsecsElapsed();
        m_entries.push_back(std::move(e));
        m_open.push_back(int(m_entries.size()) - 1);
        return m_open.back();
    }
    void setCount(int index, qint64 count)
    {
        if (index >= 0 && size_t(index) < m_entries.size())
            m_entries[size_t(index)].count = count;
    }
    void end(int index)
    {
        if (index < 0 || size_t(index) >= m_entries.size() || m_entries[size_t(index)].ended)
            return;
        Entry &e = m_entries[size_t(index)];
        e.elapsedNs = m_wall.nsecsElapsed() - e.startNs;
        e.ownNs += e.elapsedNs;   // the inner phases were taken off as they ended
        e.ended = true;
        // Phases end innermost first; the enclosing one loses this one's time.
        while (!m_open.empty() && m_open.back() != index)
            m_open.pop_back();
        if (!m_open.empty())
            m_open.pop_back();
        if (!m_open.empty())
            m_entries[size_t(m_open.back())].ownNs -= e.elapsedNs;
    }

    static inline std::atomic<RunClock *> s_current{nullptr};

    QElapsedTimer m_wall;
    qint64 m_wallNs = -1;   // set by uninstall()
    std::vector<Entry> m_entries;
    std::vector<int> m_open;   // indexes of the phases begun and not ended, innermost last
    const void *m_thread = nullptr;
};

// Marks one phase for the installed clock, from construction to destruction.
class RunPhase {
public:
    // Named after `named`'s object name.
    RunPhase(RunClock::Phase phase, const QObject *named) : m_clock(RunClock::current())
    {
        if (m_clock)
            m_index = m_clock->begin(phase, named ? named->objectName() : QString());
    }
    // Named by what `name()` returns, asked only when a clock listens.
    template<typename NameFn>
        requires std::is_invocable_r_v<QString, NameFn &>
    RunPhase(RunClock::Phase phase, NameFn &&name) : m_clock(RunClock::current())
    {
        if (m_clock)
            m_index = m_clock->begin(phase, name());
    }
    ~RunPhase()
    {
        if (m_index >= 0 && RunClock::current() == m_clock)
            m_clock->end(m_index);
    }
    RunPhase(const RunPhase &) = delete;
    RunPhase &operator=(const RunPhase &) = delete;

    // What the phase handled: rows read, pages produced or written.
    void setCount(qint64 count)
    {
        if (m_index >= 0 && RunClock::current() == m_clock)
            m_clock->setCount(m_index, count);
    }

private:
    RunClock *m_clock;
    int m_index = -1;
};

} // namespace karvo
