#pragma once
// `karvo-host books`: a period's books for every chosen company and report in
// one run, numbered on from the books table, with a manifest; `books status`
// lists the books; `books verify` makes a manifest's files again and says
// which still hold the same data.

#include "platform/sign/signer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace karvo::hostapp::books {

struct RunOptions {
    QString database;
    QString out;
    QString libraryPath;
    QString from, to;                 // as given (ISO or dd/mm/yyyy)
    QString companies;                // "1,2,4", "all" or empty (all)
    QStringList reports;              // short or export names; empty: all
    QString layout;
    QStringList taxes{QStringLiteral("icms")};
    std::optional<qint64> firstSheet, book;   // overrides of the numbering
    QList<std::pair<QString, QString>> passOn; // divergences, categories, nature, cfops, state
    bool terms = false, pdfa = false, xlsx = false, rows = false;
    sign::SignerSource sign;          // every PDF signed with it when set
    int jobs = 1;
    int language = 1;
};

// Returns the exit code: 0 every file written, 1 some report failed (listed),
// 2 nothing could be done. Messages go to stderr, the summary to stdout.
int runBooks(const RunOptions &options);

int listBooks(const QString &database);

// A run's signed files are made again signed by `sign` (the same credential,
// or another that names the same holder); without it, they cannot be.
int verifyBooks(const QString &dir, const QString &database, const QString &libraryPath, int jobs,
                const sign::SignerSource &sign);

} // namespace karvo::hostapp::books
