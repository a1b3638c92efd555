#pragma once
// A bench's command line, option by option: an option's value, a positive whole
// number or a comma list; a missing or bad value ends the program (exit code 2,
// the message and the usage on stderr).

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace benchargs {

class Reader {
public:
    Reader(QStringList args, const char *usage) : m_args(std::move(args)), m_usage(usage) {}

    // Moves to the next option; false after the last.
    bool next()
    {
        if (++m_i >= m_args.size())
            return false;
        m_option = m_args[m_i];
        return true;
    }
    const QString &option() const { return m_option; }

    QString value()
    {
        if (m_i + 1 >= m_args.size()) {
            std::fprintf(stderr, "%s needs a value\n%s", qPrintable(m_option), m_usage);
            std::exit(2);
        }
        return m_args[++m_i];
    }
    int number()
    {
        bool ok = false;
        const int n = value().toInt(&ok);
        if (!ok || n <= 0) {
            std::fprintf(stderr, "%s takes a positive whole number\n", qPrintable(m_option));
            std::exit(2);
        }
        return n;
    }
    QStringList names() { return value().split(QLatin1Char(','), Qt::SkipEmptyParts); }

private:
    QStringList m_args;
    const char *m_usage;
    qsizetype m_i = -1;
    QString m_option;
};

} // namespace benchargs
