#pragma once
// A PAdES baseline B-B signature in a finished PDF, and its check.
//
// The signature is an incremental update appended to the file as the report
// engine wrote it (one cross-reference table, no earlier update): a signature
// dictionary (/Filter /Adobe.PPKLite, /SubFilter /ETSI.CAdES.detached, the
// signer's name, the reason, the location and the signing time /M), a
// signature field as a widget annotation of zero size on the last page
// (printable and locked, as PDF/A-1 wants an annotation) in the last page's
// annotations and the catalogue with the form (/SigFlags 3). Nothing of
// the original bytes changes: fonts, XMP, the output intent and /ID stay, so
// a PDF/A-1b file stays one.
//
// /ByteRange covers the whole file except the hexadecimal /Contents, which
// holds the detached CMS (Signer::signDetached) padded with zeros to the room
// reserved for it. The room depends only on the certificates, and the time is
// documentTime() (SOURCE_DATE_EPOCH when set): the same file, the same RSA key
// and the same epoch give the same signed bytes.

#include "platform/sign/signer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace karvo::sign {

struct SignatureDetails {
    QString name;        // /Name: the signer's name
    QString reason;      // /Reason
    QString location;    // /Location; left out when empty
    QDateTime time;      // /M; invalid: documentTime()
};

// The details of a fiscal book's signature by `signer`: its name and location
// from the certificate, the reason "Escrituração fiscal" in the session's
// language, the document time.
SignatureDetails bookSignatureDetails(const Signer &signer);

// `pdf` with the signature appended. Throws karvo::Exception when the file is
// not one the report engine wrote (or was signed or updated already) or the
// signer cannot sign.
QByteArray signPdf(const QByteArray &pdf, const Signer &signer, const SignatureDetails &details);

// Signs the PDF at `path` in place with bookSignatureDetails: the signed file
// replaces it only once it is complete. Throws karvo::Exception.
void signPdfFile(const QString &path, const Signer &signer);

// What the check of one signature found.
struct SignatureCheck {
    QString field;            // the field's name (/T)
    QString signer;           // the signing certificate's subject, as one line
    SignerIdentity identity;  // the same, as a book prints it
    QDateTime time;           // /M; invalid when it has none
    QString subFilter;        // e.g. "ETSI.CAdES.detached"
    bool coversWholeFile = false;   // /ByteRange: all of the file but /Contents
    qint64 contentsAt = -1;         // where /Contents' hexadecimal string starts ('<')
    qint64 contentsEnd = -1;        // and the offset after its '>': the bytes the signature leaves out
    bool intact = false;            // the CMS signature verifies over the byte range
    QString problem;                // why it is not intact, when it is not
    bool trustChecked = false;      // a trust file was given
    bool trusted = false;           // the certificate chains to a root of the trust file
    QString trustProblem;           // why not, when not
};

// Checks every signature of `pdf`; with `trustFile` (PEM certificates), also
// whether each signer's certificate chains to one of them (at the present
// time). Throws karvo::Exception when `trustFile` cannot be read.
QList<SignatureCheck> checkPdfSignatures(const QByteArray &pdf, const QString &trustFile = QString());

} // namespace karvo::sign
