/*
 * Appends one signature to a PDF as an incremental update, and checks the signatures a PDF
 * carries. Signing reads the old cross-reference table into a PdfFile, adds new and changed
 * objects behind the untouched bytes, then fills in the byte range and last the CMS, because the
 * signature covers the byte range's own digits. Checking does not use PdfFile: it searches the
 * text for byte ranges, rebuilds the signed bytes from each and verifies them with OpenSSL. A file
 * the parser does not accept is refused by exception, while a bad signature is only reported in
 * its SignatureCheck.
 */
#include "platform/sign/pdfsignature.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/report/pdfdocument.h"
#include "platform/sign/opensslerror_p.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QTimeZone>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace karvo::sign {

namespace {

constexpr int kRangeWidth = 10;   // digits room of each /ByteRange number

// Never returns, so the parsing code can go on after a failed test without a return value or an
// else branch.
[[noreturn]] void notSignable(const QString &why)
{
    throw Exception(ErrorKind::ReportOutput,
                    sessionText("O PDF não pode ser assinado: %1", "El PDF no se puede firmar: %1", "The PDF cannot be signed: %1")
                        .arg(why));
}

// The object number of "/<key> N 0 R" in a dictionary text, or -1.
int referenceIn(const QByteArray &dict, const QByteArray &key)
{
    qsizetype at = 0;
    while ((at = dict.indexOf("/" + key, at)) >= 0) {
        const qsizetype after = at + key.size() + 1;
        // Moves past this match before the test below, so that `continue` resumes the search
        // behind it instead of finding it again.
        at = after;
        // "/Pages" must not match "/PagesX".
        if (after < dict.size() && (QChar::fromLatin1(dict[after]).isLetterOrNumber()))
            continue;
        // For "/Root 12 0 R" the words are "12", "0" and "R", giving 12. The third word is only
        // tested for its first letter because the next token may follow without a blank, as in
        // "R/Info" or "R>>". Generations other than 0 are not accepted.
        const QList<QByteArray> words = dict.mid(after, 40).simplified().split(' ');
        bool ok = false;
        const int number = words.value(0).toInt(&ok);
        if (ok && words.value(1) == "0" && words.value(2).startsWith('R'))
            return number;
        return -1;
    }
    return -1;
}

// The references of an array "/<key> [a 0 R b 0 R ...]".
QList<int> referencesIn(const QByteArray &dict, const QByteArray &key)
{
    const qsizetype at = dict.indexOf("/" + key);
    const qsizetype open = at < 0 ? -1 : dict.indexOf('[', at);
    const qsizetype close = open < 0 ? -1 : dict.indexOf(']', open);
    QList<int> refs;
    if (close < 0)
        return refs;
    const QList<QByteArray> words = dict.mid(open + 1, close - open - 1).simplified().split(' ');
    // Takes three words per reference: "3 0 R 7 0 R" gives 3 and 7. One malformed triple discards
    // the whole list, so a caller gets either a plain list or an empty one; an empty array also
    // ends as an empty list.
    for (qsizetype i = 0; i + 2 < words.size(); i += 3) {
        bool ok = false;
        const int number = words[i].toInt(&ok);
        if (!ok || words[i + 1] != "0" || words[i + 2] != "R")
            return {};
        refs << number;
    }
    return refs;
}

// The file as the report engine writes it: one cross-reference table.
struct PdfFile {
    // A reference, not a copy: the array given to the constructor must outlive this object.
    const QByteArray &bytes;
    qsizetype xrefAt = 0;
    QMap<int, qint64> offsets;   // objects in use
    int size = 0;                // /Size
    int root = -1;
    int info = -1;
    QByteArray id;               // "[<...> <...>]"

    explicit PdfFile(const QByteArray &pdf) : bytes(pdf)
    {
        const qsizetype startxref = bytes.lastIndexOf("startxref");
        if (startxref < 0)
            notSignable(QStringLiteral("no startxref"));
        bool ok = false;
        // The 9 skips the word "startxref". The offset behind it must point before that word and
        // exactly at "xref"; a cross-reference stream has an object header there and is refused.
        xrefAt = bytes.mid(startxref + 9, 24).simplified().split(' ').value(0).toLongLong(&ok);
        if (!ok || xrefAt <= 0 || xrefAt >= startxref || bytes.mid(xrefAt, 4) != "xref")
            notSignable(QStringLiteral("no cross-reference table"));
        // Without a line end indexOf gives -1 and `at` becomes 0, so the loop is skipped and the
        // trailer test below refuses the file.
        qsizetype at = bytes.indexOf('\n', xrefAt) + 1;
        while (at > 0 && at < startxref && !bytes.mid(at, 7).startsWith("trailer")) {
            const qsizetype lineEnd = bytes.indexOf('\n', at);
            // A subsection starts with its first object number and its count: "0 42" is followed
            // by the entries of objects 0 to 41.
            const QList<QByteArray> head = bytes.mid(at, lineEnd - at).simplified().split(' ');
            bool okFirst = false, okCount = false;
            const int first = head.value(0).toInt(&okFirst);
            const int count = head.value(1).toInt(&okCount);
            if (!okFirst || !okCount || head.size() != 2 || count < 0)
                notSignable(QStringLiteral("unexpected cross-reference table"));
            at = lineEnd + 1;
            // Each entry is exactly 20 bytes: a ten-digit offset, a blank, a five-digit
            // generation, a blank, the letter at index 17 and a two-byte line end. Free entries
            // are checked but not stored, so `offsets` answers whether an object is in use.
            for (int i = 0; i < count; ++i, at += 20) {
                const QByteArray entry = bytes.mid(at, 20);
                if (entry.size() != 20 || (entry[17] != 'n' && entry[17] != 'f'))
                    notSignable(QStringLiteral("unexpected cross-reference entry"));
                if (entry[17] == 'n')
                    offsets.insert(first + i, entry.left(10).toLongLong());
            }
        }
        const QByteArray trailer = bytes.mid(at, startxref - at);
        if (!trailer.startsWith("trailer"))
            notSignable(QStringLiteral("no trailer"));
        // Either key means that this table does not describe the whole file, and `offsets` would
        // then be incomplete.
        if (trailer.contains("/Prev") || trailer.contains("/XRefStm"))
            notSignable(sessionText("já foi assinado ou alterado", "ya fue firmado o modificado", "it was signed or updated already"));
        const qsizetype sizeAt = trailer.indexOf("/Size");
        size = sizeAt < 0 ? 0 : trailer.mid(sizeAt + 5, 16).simplified().split(' ').value(0).toInt();
        root = referenceIn(trailer, "Root");
        info = referenceIn(trailer, "Info");
        const qsizetype idAt = trailer.indexOf("/ID");
        const qsizetype idEnd = idAt < 0 ? -1 : trailer.indexOf(']', idAt);
        // From behind "/ID" up to and including the "]", hence the 2 and not 3 in the length. The
        // text is kept as it stands, to be copied into the new trailer.
        if (idEnd > 0)
            id = trailer.mid(idAt + 3, idEnd - idAt - 2).trimmed();
        if (size <= 0 || !offsets.contains(root) || id.isEmpty())
            notSignable(QStringLiteral("unexpected trailer"));
    }

    // The text of object `number` (no stream), trimmed.
    QByteArray object(int number) const
    {
        // The offset must lead to this very object's header, so a table that is off by even one
        // byte is noticed here rather than giving the text of something else.
        const QByteArray head = QByteArray::number(number) + " 0 obj";
        const qsizetype at = offsets.value(number, -1);
        if (at < 0 || bytes.mid(at, head.size()) != head)
            notSignable(QStringLiteral("object %1 not found").arg(number));
        const qsizetype end = bytes.indexOf("endobj", at);
        const QByteArray body = bytes.mid(at + head.size(), end - at - head.size()).trimmed();
        // A body with "stream" in it is refused because stream data may hold any bytes, "endobj"
        // among them, and the text found would not be reliable.
        if (end < 0 || body.contains("stream"))
            notSignable(QStringLiteral("object %1 is unexpected").arg(number));
        return body;
    }

    // The dictionary of object `number`, "<< ... >>".
    QByteArray dictionary(int number) const
    {
        const QByteArray body = object(number);
        if (!body.startsWith("<<") || !body.endsWith(">>"))
            notSignable(QStringLiteral("object %1 is no dictionary").arg(number));
        return body;
    }

    // The array of object `number`, "[ ... ]".
    QByteArray array(int number) const
    {
        const QByteArray body = object(number);
        if (!body.startsWith('[') || !body.endsWith(']'))
            notSignable(QStringLiteral("object %1 is no array").arg(number));
        return body;
    }
};

// `dict` with `entry` added before its closing ">>".
QByteArray withEntry(const QByteArray &dict, const QByteArray &entry)
{
    // Relies on `dict` ending in ">>", which PdfFile::dictionary has checked. It does not look for
    // an existing key of the same name; signPdf rules that out before it calls.
    return dict.left(dict.size() - 2).trimmed() + '\n' + entry + "\n>>";
}

// Blanks behind the number keep its width constant, so the placeholder zeros can later be
// overwritten with real offsets without moving a byte: 512 becomes "512" and seven blanks.
QByteArray paddedNumber(qint64 n) { return QByteArray::number(n).leftJustified(kRangeWidth, ' '); }

// Ten digits and ten more bytes, the 20-byte entry that PdfFile steps over when reading.
QByteArray xrefEntry(qint64 offset) { return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n"; }

// Decodes a PDF text string: hexadecimal (UTF-16BE with its mark, or bytes)
// or literal (plain ASCII as this check needs it).
QString textString(const QByteArray &dict, const QByteArray &key)
{
    qsizetype at = -1;
    // The key itself, not a longer name it begins ("/T" is not "/Type").
    for (qsizetype from = dict.indexOf("/" + key); from >= 0 && at < 0; from = dict.indexOf("/" + key, from + 1)) {
        const qsizetype after = from + key.size() + 1;
        if (after >= dict.size() || !QChar::fromLatin1(dict[after]).isLetterOrNumber())
            at = after;
    }
    if (at < 0)
        return QString();
    while (at < dict.size() && (dict[at] == ' ' || dict[at] == '\n' || dict[at] == '\r'))
        ++at;
    if (at >= dict.size())
        return QString();
    QByteArray raw;
    if (dict[at] == '<') {
        const qsizetype end = dict.indexOf('>', at);
        raw = QByteArray::fromHex(dict.mid(at + 1, end - at - 1));
    } else if (dict[at] == '(') {
        const qsizetype end = dict.indexOf(')', at);
        raw = dict.mid(at + 1, end - at - 1);
    } else {
        return QString();
    }
    // The mark FE FF announces UTF-16BE, so each pair of bytes makes one code unit: 00 E7 becomes
    // U+00E7. A single byte left over at the end is dropped.
    if (raw.startsWith("\xFE\xFF")) {
        QString text;
        for (qsizetype i = 2; i + 1 < raw.size(); i += 2)
            text += QChar(ushort((uchar(raw[i]) << 8) | uchar(raw[i + 1])));
        return text;
    }
    return QString::fromLatin1(raw);
}

// Returns the /M time in UTC, or an invalid QDateTime when the entry is absent or too short.
// "D:20240131120000-03'00'" reads as 12:00 with an offset of 180 minutes; a negative offset is
// added back, giving 15:00 UTC. Without a sign at index 16 the time is taken as UTC already.
QDateTime pdfDateIn(const QByteArray &dict)
{
    const QString text = textString(dict, "M");
    if (!text.startsWith(QLatin1String("D:")) || text.size() < 16)
        return QDateTime();
    QDateTime t = QDateTime::fromString(text.mid(2, 14), QStringLiteral("yyyyMMddHHmmss"));
    // Relabels the clock reading as UTC without converting it; the offset is applied by hand
    // below.
    t.setTimeZone(QTimeZone::utc());
    const QString zone = text.mid(16);
    if (zone.startsWith(u'+') || zone.startsWith(u'-')) {
        const int minutes = zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt();
        t = t.addSecs(zone.startsWith(u'+') ? -minutes * 60 : minutes * 60);
    }
    return t;
}

QString oneLineName(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Leaving out ESC_MSB keeps accented letters as UTF-8 instead of backslash escapes, which is
    // what fromUtf8 below expects.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO, so it is copied before the BIO is freed.
    const QString text = QString::fromUtf8(data, size);
    BIO_free(bio);
    return text;
}

QByteArray derOf(X509 *certificate)
{
    unsigned char *der = nullptr;
    // With a null pointer i2d_X509 allocates the buffer itself, which is why it is copied and then
    // released with OPENSSL_free. A failed encoding gives an empty array.
    const int size = i2d_X509(certificate, &der);
    const QByteArray out = size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
    OPENSSL_free(der);
    return out;
}

struct StoreDeleter {
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};

std::unique_ptr<X509_STORE, StoreDeleter> trustStore(const QString &trustFile)
{
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    // Drops older errors so that the message names only what went wrong here. When the file does
    // not exist nothing is queued, and the text is "unknown error".
    ERR_clear_error();
    if (!QFile::exists(trustFile) || !X509_STORE_load_file(store.get(), QFile::encodeName(trustFile).constData()))
        throw Exception(sessionText("Não foi possível ler os certificados confiáveis de \"%1\" (%2).",
                                    "No se pudieron leer los certificados de confianza de \"%1\" (%2).",
                                    "Cannot read the trusted certificates in \"%1\" (%2).")
                            .arg(trustFile, takeOpenSslError()));
    return store;
}

// Fills `check` step by step and returns at the first obstacle, so what was found earlier, such as
// the time and the subfilter, stays in the result. `rangeAt` is the offset of the "/ByteRange"
// key; a null `store` leaves out the trust part.
void checkOne(const QByteArray &pdf, qsizetype rangeAt, X509_STORE *store, SignatureCheck &check)
{
    // The signature's dictionary: the object around its /ByteRange.
    const qsizetype objAt = pdf.lastIndexOf(" obj", rangeAt);
    const qsizetype objEnd = pdf.indexOf("endobj", rangeAt);
    const QByteArray dict = pdf.mid(objAt, (objEnd < 0 ? pdf.size() : objEnd) - objAt);
    check.time = pdfDateIn(dict);
    const qsizetype sub = dict.indexOf("/SubFilter");
    // The 10 is the length of "/SubFilter", and mid(1) drops the slash of the value.
    if (sub >= 0)
        check.subFilter = QString::fromLatin1(dict.mid(sub + 10, 40).simplified().split(' ').value(0).mid(1));

    const qsizetype open = pdf.indexOf('[', rangeAt);
    const qsizetype close = open < 0 ? -1 : pdf.indexOf(']', open);
    const QList<QByteArray> words = pdf.mid(open + 1, close - open - 1).simplified().split(' ');
    qint64 r[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4 && i < words.size(); ++i)
        r[i] = words[i].toLongLong();
    // The gap between the two ranges must be exactly one "<...>" string. With [0 1000 5000 700],
    // "<" must stand at 1000, ">" at 4999, and the file must have at least 5700 bytes. These
    // bounds are what the slicing below relies on.
    const bool shaped = close > open && words.size() == 4 && r[0] == 0 && r[1] > 0 && r[2] > r[1] + 1 && r[3] >= 0
                        && r[2] + r[3] <= pdf.size() && pdf[r[1]] == '<' && pdf[r[2] - 1] == '>';
    if (!shaped) {
        check.problem = QStringLiteral("the byte range is malformed");
        return;
    }
    // Bytes behind the second range, such as those of a later update, make this false, yet the
    // signature can still be intact over its own range.
    check.coversWholeFile = r[2] + r[3] == pdf.size();
    check.contentsAt = r[1];
    check.contentsEnd = r[2];

    // Without the brackets, but with the zeros that pad the reserved room. The padding does no
    // harm, since d2i_CMS_ContentInfo reads only as far as the DER structure's own length.
    const QByteArray der = QByteArray::fromHex(pdf.mid(r[1] + 1, r[2] - r[1] - 2));
    const QByteArray signedBytes = pdf.left(r[1]) + pdf.mid(r[2], r[3]);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())),
                                                                          CMS_ContentInfo_free);
    if (!cms) {
        check.problem = QStringLiteral("the signature is no CMS: ") + takeOpenSslError();
        return;
    }

    // The signer's certificate, whatever the verification says.
    STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms.get());
    // Links each signer to its certificate among those in the CMS. Done before verifying, so the
    // name is known even when the verification fails.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    X509 *signerCert = nullptr;
    // With no signer or several, signerCert stays null and the name and identity stay empty. The
    // pointer is borrowed from the CMS and must not be freed.
    if (sk_CMS_SignerInfo_num(infos) == 1)
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, 0), nullptr, &signerCert, nullptr, nullptr);
    if (signerCert) {
        check.signer = oneLineName(X509_get_subject_name(signerCert));
        check.identity = identityOfCertificate(derOf(signerCert));
    }

    ERR_clear_error();
    // The memory BIO reads signedBytes in place, so that array has to live until the BIO is freed.
    BIO *content = BIO_new_mem_buf(signedBytes.constData(), int(signedBytes.size()));
    // Tests only the digest and the signature, not who issued the certificate, so `intact` can be
    // true for an unknown signer; the chain is judged separately below. CMS_BINARY keeps line ends
    // from being translated, which would change the digest.
    check.intact = CMS_verify(cms.get(), nullptr, nullptr, content, nullptr,
                              CMS_BINARY | CMS_DETACHED | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    BIO_free(content);
    if (!check.intact)
        check.problem = takeOpenSslError();

    // Trust is examined even when the signature is not intact, so the two answers must be read
    // together.
    if (!store)
        return;
    check.trustChecked = true;
    if (!signerCert) {
        check.trustProblem = QStringLiteral("no signer's certificate");
        return;
    }
    // The certificates in the CMS serve only as links for building the chain; its root has to come
    // from `store`. This stack holds its own references, hence the pop_free at the end.
    STACK_OF(X509) *carried = CMS_get1_certs(cms.get());
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    if (ctx && X509_STORE_CTX_init(ctx, store, signerCert, carried)) {
        check.trusted = X509_verify_cert(ctx) == 1;
        if (!check.trusted)
            check.trustProblem = QString::fromLatin1(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx)));
    } else {
        check.trustProblem = takeOpenSslError();
    }
    // The context points to the stack and the signer's certificate, so it goes first.
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(carried, X509_free);
}

} // namespace

SignatureDetails bookSignatureDetails(const Signer &signer)
{
    const SignerIdentity id = signer.identity();
    SignatureDetails details;
    details.name = id.name;
    details.reason = sessionText("Escrituração fiscal", "Escrituración fiscal", "Tax bookkeeping");
    details.location = id.location;
    details.time = report::documentTime();
    return details;
}

// Everything that can be refused by reading the file is tested before the first byte is appended.
// `pdf` itself stays unchanged, as the work is done on a copy.
QByteArray signPdf(const QByteArray &pdf, const Signer &signer, const SignatureDetails &details)
{
    const PdfFile file(pdf);
    const QByteArray catalog = file.dictionary(file.root);
    // A second form would give the catalogue two /AcroForm keys; refusing it also keeps the fixed
    // field name "Signature1" unique.
    if (catalog.contains("/AcroForm"))
        notSignable(QStringLiteral("the document has a form already"));
    const int pagesRoot = referenceIn(catalog, "Pages");
    if (pagesRoot < 0)
        notSignable(QStringLiteral("no page tree"));
    // The last page: the last kid, down the tree.
    int page = pagesRoot;
    // The bound ends the descent if the tree refers back to itself.
    for (int depth = 0; depth < 32; ++depth) {
        const QByteArray node = file.dictionary(page);
        if (!node.contains("/Kids"))
            break;
        const QList<int> kids = referencesIn(node, "Kids");
        if (kids.isEmpty())
            notSignable(QStringLiteral("an empty page tree"));
        page = kids.last();
    }
    const QByteArray pageDict = file.dictionary(page);
    // A root without /Kids ends the walk where it began.
    if (page == pagesRoot)
        notSignable(QStringLiteral("no pages"));
    // The page's annotations: an array object of their own (as Qt writes
    // them), which gets the field; or none yet, and the page gets them.
    const int annots = referenceIn(pageDict, "Annots");
    // The key is there but is no reference, for example an array written inline. Adding another
    // /Annots would give the page the key twice.
    if (annots < 0 && pageDict.contains("/Annots"))
        notSignable(QStringLiteral("unexpected annotations of the last page"));

    // /Size is one more than the highest object number, so with /Size 42 the numbers 42 and 43 are
    // free, and the new trailer says 44.
    const int sigObject = file.size;
    const int fieldObject = file.size + 1;
    const QByteArray sigRef = QByteArray::number(sigObject) + " 0 R";
    const QByteArray fieldRef = QByteArray::number(fieldObject) + " 0 R";
    // Room for the CMS: the certificates, the signature and its attributes.
    const int room = ((signer.certificatesSize() + 8192) / 1024 + 1) * 1024;

    const QDateTime time = details.time.isValid() ? details.time : report::documentTime();
    QByteArray out = pdf;
    // An object has to start on its own line; checkPdfSignatures also finds the number by going
    // back to the last line end.
    if (!out.endsWith('\n'))
        out += '\n';
    QMap<int, qint64> offsets;

    // The size before appending is the object's offset, so each insert must come directly before
    // its `out +=`.
    offsets.insert(sigObject, out.size());
    out += QByteArray::number(sigObject) + " 0 obj\n<<\n/Type /Sig\n/Filter /Adobe.PPKLite\n/SubFilter /ETSI.CAdES.detached\n";
    const QByteArray rangeHead = "/ByteRange [0 ";
    // Points behind the fixed first 0, at the first of the three numbers to be overwritten later.
    const qsizetype rangeAt = out.size() + rangeHead.size();
    out += rangeHead + paddedNumber(0) + ' ' + paddedNumber(0) + ' ' + paddedNumber(0) + "]\n/Contents ";
    const qsizetype contentsAt = out.size();
    // Two digits per reserved byte. With 3000 bytes of certificates the room is 11264 bytes, thus
    // 22528 zeros, and with the brackets contentsEnd lies 22530 behind contentsAt.
    out += '<' + QByteArray(2 * room, '0') + ">\n";
    const qsizetype contentsEnd = contentsAt + 2 * room + 2;
    out += "/M " + report::pdfDate(time) + '\n';
    if (!details.name.isEmpty())
        out += "/Name " + report::pdfText(details.name) + '\n';
    if (!details.reason.isEmpty())
        out += "/Reason " + report::pdfText(details.reason) + '\n';
    if (!details.location.isEmpty())
        out += "/Location " + report::pdfText(details.location) + '\n';
    out += ">>\nendobj\n";

    offsets.insert(fieldObject, out.size());
    // Field and widget share one dictionary. The /V reference is the text by which
    // checkPdfSignatures finds the field's name.
    out += QByteArray::number(fieldObject) + " 0 obj\n<<\n/Type /Annot\n/Subtype /Widget\n/FT /Sig\n/T (Signature1)\n/V "
           + sigRef + "\n/P " + QByteArray::number(page) + " 0 R\n/Rect [0 0 0 0]\n/F 132\n>>\nendobj\n";

    // A changed object is written again under its old number, and the newer table entry takes
    // precedence. "[5 0 R]" becomes "[5 0 R 43 0 R ]"; the page itself is rewritten only when it
    // had no annotations.
    if (annots > 0) {
        const QByteArray list = file.array(annots);
        offsets.insert(annots, out.size());
        out += QByteArray::number(annots) + " 0 obj\n" + list.left(list.size() - 1).trimmed() + ' ' + fieldRef + " ]\nendobj\n";
    } else {
        offsets.insert(page, out.size());
        out += QByteArray::number(page) + " 0 obj\n" + withEntry(pageDict, "/Annots [" + fieldRef + ']') + "\nendobj\n";
    }
    offsets.insert(file.root, out.size());
    out += QByteArray::number(file.root) + " 0 obj\n"
           + withEntry(catalog, "/AcroForm << /Fields [" + fieldRef + "] /SigFlags 3 >>") + "\nendobj\n";

    const qsizetype xrefAt = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (auto it = offsets.cbegin(); it != offsets.cend();) {
        // One subsection per run of consecutive numbers.
        auto runEnd = it;
        int count = 0;
        // QMap iterates in key order, so neighbours meet: the keys 1, 9, 42 and 43 give the
        // subsections "1 1", "9 1" and "42 2".
        while (runEnd != offsets.cend() && runEnd.key() == it.key() + count) {
            ++runEnd;
            ++count;
        }
        out += QByteArray::number(it.key()) + ' ' + QByteArray::number(count) + '\n';
        for (; it != runEnd; ++it)
            out += xrefEntry(it.value());
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(fieldObject + 1) + "\n/Root " + QByteArray::number(file.root) + " 0 R\n";
    if (file.info > 0)
        out += "/Info " + QByteArray::number(file.info) + " 0 R\n";
    // /Prev leads readers to the old table for the objects not repeated here. It also makes
    // PdfFile refuse the result if it is to be signed again.
    out += "/ID " + file.id + "\n/Prev " + QByteArray::number(file.xrefAt) + "\n>>\nstartxref\n"
           + QByteArray::number(xrefAt) + "\n%%EOF\n";

    // The byte range, then the signature over it.
    const qint64 tail = out.size() - contentsEnd;
    // Replaces 32 bytes with 32 bytes: three numbers of ten and two blanks. This must precede
    // signing, because these digits lie inside the signed bytes.
    out.replace(rangeAt, 3 * kRangeWidth + 2,
                paddedNumber(contentsAt) + ' ' + paddedNumber(contentsEnd) + ' ' + paddedNumber(tail));
    // Leaves out the "<", the digits and the ">", the same cut that checkOne makes when it
    // rebuilds the signed bytes.
    const QByteArray cms = signer.signDetached(out.left(contentsAt) + out.mid(contentsEnd));
    if (cms.size() > room)
        notSignable(QStringLiteral("the signature is larger than its room"));
    const QByteArray hex = cms.toHex().toUpper();
    // Overwrites the zeros from the left and leaves the rest as padding, so the length and every
    // offset stay as they were.
    out.replace(contentsAt + 1, hex.size(), hex);
    return out;
}

void signPdfFile(const QString &path, const Signer &signer)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot read the PDF file '%1'").arg(path), {path});
    const QByteArray signedPdf = signPdf(in.readAll(), signer, bookSignatureDetails(signer));
    // Closed before the commit renames the new file onto the same path, which some platforms
    // refuse while it is open.
    in.close();
    QSaveFile out(path);
    // Until commit succeeds the data is in a temporary file, so a short write or a failure leaves
    // the unsigned PDF in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(signedPdf) != signedPdf.size() || !out.commit())
        throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot write the PDF file '%1'").arg(path), {path});
}

// Gives one entry per "/ByteRange" found, in file order, malformed ones included; a PDF without
// any gives an empty list. An unreadable trust file throws before the first signature is looked
// at.
QList<SignatureCheck> checkPdfSignatures(const QByteArray &pdf, const QString &trustFile)
{
    std::unique_ptr<X509_STORE, StoreDeleter> store;
    if (!trustFile.isEmpty())
        store = trustStore(trustFile);
    QList<SignatureCheck> checks;
    for (qsizetype at = pdf.indexOf("/ByteRange"); at >= 0; at = pdf.indexOf("/ByteRange", at + 1)) {
        SignatureCheck check;
        checkOne(pdf, at, store.get(), check);
        // The field that holds it: the widget whose /V is this object.
        const qsizetype objAt = pdf.lastIndexOf(" obj", at);
        const qsizetype numberAt = pdf.lastIndexOf('\n', objAt) + 1;
        // For "42 0 obj" the text between the line end and " obj" is "42 0", so the reference
        // looked for is "/V 42 0 R". If no field has it, the field's name stays empty.
        const QList<QByteArray> head = pdf.mid(numberAt, objAt - numberAt).simplified().split(' ');
        const QByteArray valueRef = "/V " + head.value(0) + " 0 R";
        if (const qsizetype v = pdf.indexOf(valueRef); v >= 0) {
            const qsizetype fieldAt = pdf.lastIndexOf(" obj", v);
            const qsizetype fieldEnd = pdf.indexOf("endobj", v);
            check.field = textString(pdf.mid(fieldAt, fieldEnd - fieldAt), "T");
        }
        checks << check;
    }
    return checks;
}

} // namespace karvo::sign
