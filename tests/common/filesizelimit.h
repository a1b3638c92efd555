#pragma once
// While it lives, no file of this process may grow past `bytes` (RLIMIT_FSIZE,
// SIGXFSZ ignored): a write past it fails with EFBIG part way, as on a disk that
// fills. The earlier limit and signal handling come back when it goes.

#include <csignal>
#include <sys/resource.h>

namespace testfiles {

class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // Whether the limit holds (the system took it).
    bool isSet() const { return m_set; }

private:
    void (*m_signal)(int);
    struct rlimit m_previous {};
    bool m_set = false;
};

} // namespace testfiles
