/*
 * karvo_reports.h - the C interface of libkarvo_reports.so.
 *
 * The host loads the library (dlopen), calls DBSync with its open database
 * session, calls any of the window exports any number of times, and calls
 * LibExit as its last call before it unloads the library. Every export runs on
 * the host's user-interface thread (the thread that runs the Qt event loop).
 *
 * This is the 64-bit Linux form of the interface: values that carry a handle
 * are pointer-sized (intptr_t); the other values keep their 32-bit width and the
 * window exports' "modal" flag stays one byte.
 *
 * The exports catch nothing: a failure inside one of them leaves it as a C++
 * exception derived from std::exception (karvo::Exception, whose what() is the
 * message). The host is a C++ program built with the same toolchain. The batch
 * export RenderReport is the exception: it returns a status.
 */
#ifndef KARVO_REPORTS_H
#define KARVO_REPORTS_H

#include <stdint.h>

#if defined(__GNUC__)
#define KARVO_API __attribute__((visibility("default")))
#else
#define KARVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Session hand-over. `host_database` is the handle of the host's open database
 * session (see karvo::HostSession in the README); the other two values are
 * ignored. */
KARVO_API void DBSync(int32_t reserved1, intptr_t host_database, int32_t reserved3);

/* Window exports: `reserved` is ignored; modal != 0 shows the window modally
 * and returns when it is closed, modal == 0 shows it and returns at once. */
KARVO_API void Ex_F_Rel_Apuracao_ICMS(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Apuracao_ICMS_Saida(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Detalhamento_Entrada_UF(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_Rel_Detalhamento_Saida_UF(int32_t reserved, uint8_t modal);
KARVO_API void Ex_F_AliquotaCFOPEntradaSaida(int32_t reserved, uint8_t modal);

/* Progress of RenderReport: the number of pages produced so far. */
typedef void (*KarvoProgressFn)(int pages, void *context);

/* Status values of RenderReport. */
#define KARVO_RENDER_WRITTEN 0      /* the PDF (and the rows file) was written */
#define KARVO_RENDER_CHECK_FAILED 1 /* a check of the window failed; its message went to stderr */
#define KARVO_RENDER_FAILED 2       /* any other error; its text went to stderr */

/* Batch mode: runs the report window of the window export `export_name` (e.g.
 * "Ex_F_Rel_Detalhamento_Entrada_UF") without showing it and writes its report
 * to the PDF file `pdf_path`, as a click on "&Imprime" would print it.
 *
 * `settings` holds `setting_count` UTF-8 texts "NAME=VALUE" that fill the
 * window's controls by name after the window's own start values (the current
 * company in MemoEmpresa), in order:
 *   numeric edits     a number with "." or "," as decimal separator
 *   date boxes        "dd/mm/yyyy" or "yyyy-mm-dd"
 *   text fields       the text
 *   memos             the lines, separated by the two characters "
"
 *                     (backslash, n) or by newlines: "MemoEmpresa=1
2"
 *   check boxes,      "1"/"0" or "true"/"false"
 *   radio buttons
 *   combo boxes,      an item's text or its 0-based index
 *   radio groups
 * An unknown control or a value that does not fit is an error.
 *
 * `rows_path` (may be NULL) also writes the rows the chosen layout prints as a
 * CSV file. `progress` (may be NULL) is called with `context` each time a page
 * is produced.
 *
 * Every message box becomes one line on stderr while the call runs, and errors
 * are written there instead of being shown. Returns one of the KARVO_RENDER_*
 * values; unlike the window exports it catches every exception. Call it after
 * DBSync, on the thread of the QApplication. */
KARVO_API int RenderReport(const char *export_name, const char *const *settings, int setting_count,
                           const char *pdf_path, const char *rows_path, KarvoProgressFn progress,
                           void *context);

/* Batch mode with named outputs: as RenderReport, with the outputs given as
 * `output_count` UTF-8 texts "KIND=PATH":
 *   pdf=FILE        the report as PDF (required)
 *   rows=FILE       the rows the chosen layout prints, as CSV
 *   rows-dir=DIR    one CSV per query of the window that is open once the
 *                   report is produced, named after the query ("Q_Geral.csv")
 *   xlsx=FILE       a workbook with one worksheet per query the report
 *                   printed (its own first, each named after its query): the
 *                   header row bold and frozen, numbers, dates and texts in
 *                   typed cells, float columns "#,##0.00", nulls empty; written
 *                   beside FILE and moved there only when the run succeeds
 *   sign=SOURCE     the PDF signed (PAdES B-B) with the certificate of a
 *                   PKCS#12 file or of a PKCS#11 URI ("pkcs11:token=...;
 *                   object=..."); with terms, the closing term names the signer
 *   sign-module=PATH     the PKCS#11 module of a URI (default: p11-kit's proxy)
 *   sign-pin-file=FILE   the file holding the password or PIN; without it the
 *                   environment variable KARVO_SIGN_PIN. A missing or refused
 *                   password or PIN fails the run before anything is written
 * and switches "KIND=1" (or 0, true, false), each at most once:
 *   terms=1         the fiscal book's opening term ("Termo de Abertura") as the
 *                   sheet before the first register sheet and its closing term
 *                   ("Termo de Encerramento") as the sheet after the last, as
 *                   pages of the same PDF, in the hand-over language; only for
 *                   windows that keep a book ("Folha Inicial", "Livro Inicial")
 *   pdfa=1          the PDF as PDF/A-1b (fonts embedded, XMP metadata with the
 *                   title, the company and the period, an sRGB output intent)
 * With the environment variable SOURCE_DATE_EPOCH (seconds since 1970-01-01
 * UTC) the PDF's dates and the report's printing date are that moment, and the
 * same data and outputs give byte-identical files; otherwise they are now.
 * An unknown kind or a kind given twice is an error (KARVO_RENDER_FAILED). */
KARVO_API int RenderReportTo(const char *export_name, const char *const *settings, int setting_count,
                             const char *const *outputs, int output_count, KarvoProgressFn progress,
                             void *context);

/* Frees the library's shared objects. No export may be called afterwards. */
KARVO_API void LibExit(void);

#ifdef __cplusplus
}
#endif

#endif /* KARVO_REPORTS_H */
