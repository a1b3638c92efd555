#pragma once
// DIR/MANIFEST.json of a books run: what each file is, how it was made and
// what it holds, so that `books verify` can make it again and tell whether
// the file or the data under it changed.
//
// {
//   "manifest": 1,
//   "program": "karvo-host 0.1",
//   "database": "/srv/host.db" | "postgresql://user@host:5432/db" (never a password),
//   "sourceDateEpoch": 1735732800,   // the moment every file of the run prints
//   "language": 1,
//   "files": [{
//     "file": "1/apuracao-entradas-icms.pdf", "company": 1, "report": "apuracao-entradas",
//     "export": "Ex_F_Rel_Apuracao_ICMS", "layout": "geral", "tax": "icms",
//     "from": "2025-01-01", "to": "2025-06-30",
//     "book": 1, "firstSheet": 2, "lastSheet": 31, "pages": 32,   // book and sheets null without a book
//     "terms": true, "pdfa": true,
//     "arguments": ["--companies", "1", "--from", ...],   // the named options it was rendered with
//     "sha256": "...",
//     "queries": [{"query": "Q_Geral", "rows": 12, "sha256": "..."}, ...],   // the rows as --rows-dir writes them
//     "total": {"column": "VALOR_TOTAL", "value": "12345.67"},             // of the rows the layout prints
//     "signature": null | {"signer": "FULANO DE TAL", "documentKind": "CPF", "document": "123.456.789-09"}
//                                       // who signed the file (render --sign), from its certificate
//   }],
//   "failures": [{"company": 3, "report": "saidas-uf", "tax": "", "message": "..."}]
// }

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace karvo::hostapp::books {

struct QueryDigest {
    QString query;
    qint64 rows = 0;
    QString sha256;
    bool operator==(const QueryDigest &) const = default;
};

// Who signed a file, as its certificate names the holder.
struct ManifestSignature {
    QString signer, documentKind, document;
    bool operator==(const ManifestSignature &) const = default;
};

struct ManifestFile {
    QString file;
    qint64 company = 0;
    QString report, exportName, layout, tax;
    QDate from, to;
    std::optional<qint64> book, firstSheet, lastSheet;
    int pages = 0;
    bool terms = false, pdfa = false;
    QStringList arguments;
    QString sha256;
    QList<QueryDigest> queries;
    QString totalColumn, total;
    std::optional<ManifestSignature> signature;   // none: an unsigned file
};

struct ManifestFailure {
    qint64 company = 0;
    QString report, tax, message;
};

struct Manifest {
    QString program;
    QString database;
    qint64 sourceDateEpoch = 0;
    int language = 1;
    QList<ManifestFile> files;
    QList<ManifestFailure> failures;

    QJsonObject toJson() const;
    static Manifest fromJson(const QJsonObject &json);
    // Written beside `path` and renamed over it when complete.
    void write(const QString &path) const;
    // Throws karvo::Exception when the file cannot be read or is no manifest.
    static Manifest read(const QString &path);
};

QString sha256OfFile(const QString &path);

// The digest of each CSV file of a rows folder, by query name (file name
// without ".csv"), in name order.
QList<QueryDigest> digestRowsFolder(const QString &dir);

// The sum of one column of a rows CSV file, exactly as its decimals read;
// empty when the file has no such column.
QString columnTotal(const QString &csvPath, const QString &column);

// Pages of a PDF file as its page tree counts them; 0 when unreadable.
int pdfPageCount(const QString &path);

} // namespace karvo::hostapp::books
