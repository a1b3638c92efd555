// The batch path through the library's insides: a report window run hidden,
// filled from NAME=VALUE settings, writing its PDF (read back with pdftotext)
// and its rows; failed checks, bad settings and failing handlers end with the
// right status and a line on stderr, and nothing is ever shown.

#include "batchreport.h"

#include "data/datamodule_library.h"
#include "host/batch.h"
#include "host/library.h"
#include "host/outputfiles.h"
#include "hostdb/hostdb.h"
#include "platform/app/application.h"
#include "platform/app/messages.h"
#include "platform/app/runclock.h"
#include "platform/db/database.h"
#include "platform/db/engine/oracleengine.h"
#include "platform/db/hostsession.h"
#include "platform/report/page.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kExport = QStringLiteral("Ex_F_Rel_Detalhamento_Entrada_UF");
// Both dates are needed to pass the window's own check, so each run meant to get past it sets the
// two of them.
const QString kPeriod1 = QStringLiteral("AdrockDateTimeEdit1=01/01/2025");
const QString kPeriod2 = QStringLiteral("AdrockDateTimeEdit2=31/01/2025");

// Everything written to file descriptor 2 while it lives.
class StderrCapture {
public:
    // Flushing first sends text that is already buffered to the real stderr and not into the
    // capture. The duplicate kept in m_saved is the only way back to the original descriptor.
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { finish(); }
    // Restores descriptor 2 and returns what was captured. The flush must come before the restore,
    // or buffered text would go to the real stderr and be missing here. Setting m_saved to -1
    // marks the work as done, so a second call, or the destructor after it, just finds the stored
    // text.
    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            // Descriptor 2 shared its file offset with this file, so the position is at the end of
            // what was written and must go back to the start before reading.
            m_file.seek(0);
            m_text = QString::fromUtf8(m_file.readAll());
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

struct Outcome {
    karvo::BatchStatus status;
    QString stderrText;
};

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_hookErrors;   // what reached the test's own exception hook

    QString pdfPath() const { return m_dir.filePath(QStringLiteral("report.pdf")); }
    QString rowsPath() const { return m_dir.filePath(QStringLiteral("rows.csv")); }

    // Runs one report with its PDF, and on request its rows, at the fixed paths in m_dir, which
    // consecutive tests therefore share. The progress list is captured by pointer and filled while
    // renderReport runs, so it has to outlive the call.
    Outcome run(const QStringList &settings, const QString &exportName = kExport, bool withRows = false,
                QList<int> *progress = nullptr)
    {
        karvo::BatchRequest request;
        request.exportName = exportName;
        request.settings = settings;
        request.pdfPath = pdfPath();
        if (withRows)
            request.rowsPath = rowsPath();
        if (progress)
            request.progress = [progress](int pages) { progress->append(pages); };
        StderrCapture capture;
        const karvo::BatchStatus status = karvo::renderReport(request);
        return {status, capture.finish()};
    }

    static Outcome runRequest(const karvo::BatchRequest &request)
    {
        StderrCapture capture;
        const karvo::BatchStatus status = karvo::renderReport(request);
        return {status, capture.finish()};
    }

    // The smallest request that passes the window's check: the period and a PDF path, with no rows
    // output. Callers add what their case needs.
    static karvo::BatchRequest periodRequest(const QString &pdf)
    {
        karvo::BatchRequest request;
        request.exportName = kExport;
        request.settings = {kPeriod1, kPeriod2};
        request.pdfPath = pdf;
        return request;
    }

    // The PDF's text, blanks collapsed; each page ends with a form feed.
    static QString pdfText(const QString &path, int *pages = nullptr)
    {
        // The "-" makes pdftotext write to standard output. If it does not finish within 60
        // seconds or exits with an error, the result is a null string and *pages is left as it
        // was.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Must be counted before simplified(), which treats a form feed as white space and would
        // fold it away.
        if (pages)
            *pages = int(text.count(u'\f'));
        return text.simplified();
    }

    // The test window takes the place of the real one (start-up registers
    // the windows of the build).
    static void registerTestWindow()
    {
        // Also called again by the tests that bring the real windows back, since kExport then no
        // longer leads to the test window.
        karvo::registerReportWindow(kExport, [](QObject *owner) -> karvo::Form * {
            auto *window = karvo::Form::create<TF_BatchReport>();
            window->setOwner(owner);
            return window;
        });
    }

    // Leaves a known text that later checks compare byte for byte. Opening with WriteOnly
    // truncates, so nothing of a longer earlier file remains. A QVERIFY that fails in here returns
    // from this helper only, not from the test that called it.
    static void writeJunk(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left over from an earlier run");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before startUp and pointing at a path that does not exist, so a value inherited from
        // the environment cannot reach the library.
        qputenv("KARVO_CONFIG", "/nonexistent/karvo-reports.conf");
        // The install step provides pdftotext: its absence is a failure.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is missing: run scripts/install-deps");
        QVERIFY(m_dir.isValid());
        karvo::startUp();
        registerTestWindow();
        karvo::MessageService::setBatchMode(false);
        // Stands in for the application's handler so that a test can tell whether an error of a
        // run got that far. A karvo::Exception carries its message as a QString; for other
        // exceptions what() is read as UTF-8.
        karvo::app()->setOnException([this](QObject *, const std::exception &error) {
            const auto *known = dynamic_cast<const karvo::Exception *>(&error);
            m_hookErrors << (known ? known->message() : QString::fromUtf8(error.what()));
        });
    }

    // Runs before each data row, not just before each test function, so an ending chosen by one
    // row of failures cannot carry over into the next. Clearing the log lets a test count the
    // message boxes of its own run.
    void init()
    {
        TF_BatchReport::ending = TF_BatchReport::Ending::Writes;
        m_hookErrors.clear();
        karvo::MessageService::clearLog();
    }

    void cleanup()
    {
        // Every run frees its window and gives back the message mode and the hook.
        QCOMPARE(TF_BatchReport::alive, 0);
        QVERIFY(!karvo::MessageService::batchMode());
        // Sends a known error through the application. If a run had left its own hook installed,
        // the probe would not arrive in m_hookErrors.
        karvo::app()->handleException(nullptr, karvo::Exception(QStringLiteral("probe")));
        // With an empty list the index is -1, for which value() returns an empty string, so a lost
        // probe shows up as a failed comparison and not as an out-of-range access.
        QCOMPARE(m_hookErrors.value(m_hookErrors.size() - 1), QStringLiteral("probe"));
    }

    // The hook captures this object, so it is removed while the object still exists and before the
    // library shuts down.
    void cleanupTestCase()
    {
        karvo::app()->setOnException({});
        karvo::shutDown();
    }

    void settingsReachTheReport_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");

        // The blank after the number in "Empresa 1 " keeps a company such as 10 from matching. It
        // is present in the text because the amount follows the company on the page.
        QTest::newRow("the current company stays without a memo setting")
            << QStringList{kPeriod1, kPeriod2} << QStringList{"Empresa 1 ", "01/01/2025 a 31/01/2025"}
            << QStringList{};
        QTest::newRow("memo lines separated by \\n replace the current company")
            << QStringList{"MemoEmpresa=7\\n9", kPeriod1, kPeriod2} << QStringList{"Empresa 7 ", "Empresa 9 "}
            << QStringList{"Empresa 1 "};
        QTest::newRow("memo lines separated by newlines")
            << QStringList{"MemoEmpresa=7\n9", kPeriod1, kPeriod2} << QStringList{"Empresa 7 ", "Empresa 9 "}
            << QStringList{"Empresa 1 "};
        QTest::newRow("ISO dates")
            << QStringList{"AdrockDateTimeEdit1=2025-02-01", "AdrockDateTimeEdit2=2025-02-28"}
            << QStringList{"01/02/2025 a 28/02/2025"} << QStringList{};
        // The layout's format turns 1234.5 into 1.234,50, so this covers both reading a decimal
        // point and printing with a decimal comma.
        QTest::newRow("number with a decimal point")
            << QStringList{kPeriod1, kPeriod2, "Edit_Valor=1234.5"} << QStringList{"1.234,50"} << QStringList{};
        QTest::newRow("number with a decimal comma")
            << QStringList{kPeriod1, kPeriod2, "Edit_Valor=-0,25"} << QStringList{"-0,25"} << QStringList{};
        QTest::newRow("radio buttons, group, combo and check box by text")
            << QStringList{kPeriod1, kPeriod2, "RadioButton4=1", "cxRadioGroup1=Ipi", "ComboOrdem=Nome", "CheckBox3=true"}
            << QStringList{"Opcao Natureza Tipo IPI Ordem Nome Divergencias sim"} << QStringList{};
        // CheckBox3 is set twice and ends as "nao", which shows that settings are applied in the
        // order given and the last one wins. Without a radio button setting the option remains
        // "Geral".
        QTest::newRow("group and combo by index, check box cleared")
            << QStringList{kPeriod1, kPeriod2, "CheckBox3=1", "CheckBox3=0", "cxRadioGroup1=1", "ComboOrdem=1"}
            << QStringList{"Opcao Geral Tipo IPI Ordem Nome Divergencias nao"} << QStringList{};
        // The label text comes from Edit_NaturezaExit alone, so finding "Natureza 1102" in the PDF
        // proves that the exit handler ran after the text was filled in.
        QTest::newRow("leaving a field runs its exit handler")
            << QStringList{kPeriod1, kPeriod2, "Edit_Natureza=1102"} << QStringList{"Natureza 1102"}
            << QStringList{"< Todas >"};
        // "pr" must pass through the field's validator, which makes it "PR". A text put in without
        // the validator would print as "Natureza pr", listed here as absent.
        QTest::newRow("a box that changes case gets what typing gives")
            << QStringList{kPeriod1, kPeriod2, "Edit_Natureza=pr"} << QStringList{"Natureza PR"}
            << QStringList{"< Todas >", "Natureza pr"};
        QTest::newRow("control names in any case")
            << QStringList{"memoempresa=5", kPeriod1, kPeriod2} << QStringList{"Empresa 5 "} << QStringList{};
    }

    void settingsReachTheReport()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        // With junk at the target, a run that reported success without writing would leave a file
        // pdftotext cannot read, and the test would fail.
        writeJunk(pdfPath());

        const Outcome out = run(settings);
        QVERIFY2(out.status == karvo::BatchStatus::Written, qPrintable(out.stderrText));
        const QString text = pdfText(pdfPath());
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
        for (const QString &a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a + QStringLiteral(" in: ") + text));
        // A run that succeeds must not have raised a message box along the way.
        QVERIFY(karvo::MessageService::log().isEmpty());
    }

    // Each row gives the settings, the window's ending, the expected status and a part of the
    // expected stderr text. The two enums travel as int, a type that QTest columns know without
    // registration, and failures() casts the ending back.
    void failures_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const int writes = int(TF_BatchReport::Ending::Writes);
        const int failed = int(karvo::BatchStatus::Failed);
        const QStringList period{kPeriod1, kPeriod2};
        // The first date is left unset, which trips the check in EmitirRelatorio. This is the one
        // row that ends as CheckFailed; the others end as Failed.
        QTest::newRow("failed check of the window")
            << QStringList{"AdrockDateTimeEdit2=31/01/2025"} << writes << int(karvo::BatchStatus::CheckFailed)
            << "Error: Período inválido.";
        QTest::newRow("unknown control") << (period + QStringList{"Edit_Nada=1"}) << writes << failed
                                         << "Controle desconhecido \"Edit_Nada\"";
        QTest::newRow("setting without =") << (period + QStringList{"MemoEmpresa"}) << writes << failed
                                           << "\"MemoEmpresa\" não tem a forma NOME=VALOR";
        QTest::newRow("not a number") << (period + QStringList{"Edit_Valor=12a"}) << writes << failed
                                      << "Controle \"Edit_Valor\": '12a' não é um número";
        // A value with both a point and a comma is refused and not read as 1234.5 with a thousands
        // separator.
        QTest::newRow("two decimal separators") << (period + QStringList{"Edit_Valor=1.234,5"}) << writes << failed
                                                << "Controle \"Edit_Valor\"";
        QTest::newRow("more decimals than the field has") << (period + QStringList{"Edit_Folha_Inicial=1.5"}) << writes
                                                          << failed << "Controle \"Edit_Folha_Inicial\"";
        QTest::newRow("impossible date") << QStringList{"AdrockDateTimeEdit1=31/02/2025", kPeriod2} << writes << failed
                                         << "Controle \"AdrockDateTimeEdit1\"";
        // The value has 11 characters where the field takes 10. It must be refused as a whole, not
        // cut to fit.
        QTest::newRow("text longer than the field")
            << (period + QStringList{"Edit_Natureza=12345678901"}) << writes << failed
            << "Controle \"Edit_Natureza\": '12345678901' não cabe (no máximo 10 caracteres)";
        QTest::newRow("unchecking the checked radio button") << (period + QStringList{"RadioButton3=0"}) << writes
                                                             << failed << "Controle \"RadioButton3\"";
        QTest::newRow("not a yes or no") << (period + QStringList{"CheckBox3=sim"}) << writes << failed
                                         << "Controle \"CheckBox3\"";
        QTest::newRow("no such group item") << (period + QStringList{"cxRadioGroup1=Iss"}) << writes << failed
                                            << "Controle \"cxRadioGroup1\"";
        // Index 1 is accepted in settingsReachTheReport and selects "Nome", so 2 is the first
        // index past the end.
        QTest::newRow("combo index out of range") << (period + QStringList{"ComboOrdem=2"}) << writes << failed
                                                  << "Controle \"ComboOrdem\"";
        QTest::newRow("a control that takes no value") << (period + QStringList{"Label1=x"}) << writes << failed
                                                       << "Controle \"Label1\": um QLabel não pode ser preenchido";
        QTest::newRow("a change handler fails") << (period + QStringList{"Edit_Falha=x"}) << writes << failed
                                                << "Error: Falha ao alterar: x";
        QTest::newRow("the run handler fails") << period << int(TF_BatchReport::Ending::Throws) << failed
                                               << "Error: ORA-00942: table or view does not exist";
        // The handler returns normally here, so the failure has to come from noticing that no PDF
        // was written.
        QTest::newRow("the run writes nothing") << period << int(TF_BatchReport::Ending::WritesNothing) << failed
                                                << "O relatório não foi gravado em";
        // This row depends on failures() asking for rows: the PDF is written, but the second
        // output that was requested is not.
        QTest::newRow("the run writes the report but no rows") << period << int(TF_BatchReport::Ending::WritesNoRows)
                                                               << failed << "As linhas não foram gravadas em";
        // The message must name the path the caller asked for and not the temporary file that the
        // window was really writing to.
        QTest::newRow("the disk fills while the report is written")
            << period << int(TF_BatchReport::Ending::DiskFills) << failed
            << QStringLiteral("Error: Não foi possível gravar \"%1\": o arquivo passa do tamanho permitido.")
                   .arg(pdfPath());
        // Both outputs are complete when the exception is thrown, so this checks that finished
        // files are still not moved over the earlier ones.
        QTest::newRow("the run fails after writing its files")
            << period << int(TF_BatchReport::Ending::WritesThenThrows) << failed
            << "Error: ORA-03113: end-of-file on communication channel";
    }

    void failures()
    {
        QFETCH(QStringList, settings);
        QFETCH(int, ending);
        QFETCH(int, status);
        QFETCH(QString, message);
        TF_BatchReport::ending = TF_BatchReport::Ending(ending);
        // The files of an earlier run stay as they were: a failed run replaces
        // nothing and leaves nothing of its own.
        writeJunk(pdfPath());
        writeJunk(rowsPath());

        // Rows are requested in each case, so both outputs are at stake and both earlier files can
        // be checked below.
        const Outcome out = run(settings, kExport, true);
        QCOMPARE(int(out.status), status);
        QVERIFY2(out.stderrText.contains(message), qPrintable(out.stderrText));
        for (const QString &file : {pdfPath(), rowsPath()}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("left over from an earlier run"));
        }
        // Hidden entries are included because staging files have names that start with a dot. The
        // exact list also depends on order: runClockHearsEveryPhase puts demo.sqlite into the same
        // folder, and QTest runs the slots as declared, so this test has to stay ahead of it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"report.pdf", "rows.csv"}));
        // Nothing went to the application's own handler (which would show a window).
        QVERIFY2(m_hookErrors.isEmpty(), qPrintable(m_hookErrors.join(u'\n')));
    }

    // An output that is not a regular file, or two outputs that name one file,
    // are refused before anything is written; what was there stays.
    void refusedOutputs_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("rowsDir");
        QTest::addColumn<QString>("message");
        const QString notRegular = QStringLiteral("não é um arquivo comum");
        const QString oneFile = QStringLiteral("são o mesmo arquivo ou um fica dentro da pasta do outro");
        // The paths are relative to the folder that refusedOutputs builds, which holds the FIFO
        // "fifo", the folder "pasta", the file "report.pdf" and the link "link.pdf". An empty
        // string means that the output is not requested.
        QTest::newRow("PDF on a FIFO") << "fifo" << "" << "" << notRegular;
        QTest::newRow("rows on a FIFO") << "report.pdf" << "fifo" << "" << notRegular;
        QTest::newRow("PDF on a folder") << "pasta" << "" << "" << "é uma pasta, não um arquivo";
        QTest::newRow("PDF and rows one file") << "report.pdf" << "report.pdf" << "" << oneFile;
        // The two paths differ as text and meet only once "pasta/.." is resolved, so comparing
        // strings would not catch this case.
        QTest::newRow("PDF and rows one file, spelled apart") << "report.pdf" << "pasta/../report.pdf" << "" << oneFile;
        QTest::newRow("PDF and rows one file through a link") << "report.pdf" << "link.pdf" << "" << oneFile;
        QTest::newRow("PDF inside the rows folder") << "pasta/report.pdf" << "" << "pasta" << oneFile;
        // Nothing named "linhas" exists beforehand, so the clash has to be found from the paths
        // alone.
        QTest::newRow("rows folder on the rows file") << "report.pdf" << "linhas" << "linhas" << oneFile;
    }

    void refusedOutputs()
    {
        QFETCH(QString, pdf);
        QFETCH(QString, rows);
        QFETCH(QString, rowsDir);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Opening a FIFO for writing normally blocks until a reader appears, so a run that tried
        // to open it could hang instead of failing.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0644) == 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
        writeJunk(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("report.pdf")), dir.filePath(QStringLiteral("link.pdf"))));
        // QDir::System is needed for the FIFO to be listed at all. The same filters are used after
        // the run, so the two lists can be compared directly.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        karvo::BatchRequest request = periodRequest(dir.filePath(pdf));
        if (!rows.isEmpty())
            request.rowsPath = dir.filePath(rows);
        if (!rowsDir.isEmpty())
            request.rowsDir = dir.filePath(rowsDir);
        const Outcome out = runRequest(request);
        QCOMPARE(out.status, karvo::BatchStatus::Failed);
        QVERIFY2(out.stderrText.contains(message), qPrintable(out.stderrText));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
        struct stat fifo {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), &fifo), 0);
        // Moving a finished file onto this path would have replaced the FIFO with a regular file,
        // and the name alone would not show it.
        QVERIFY(S_ISFIFO(fifo.st_mode));
        // A staging entry left inside the folder would not appear in the listing of its parent, so
        // the folder is checked by itself.
        QVERIFY(QDir(dir.filePath(QStringLiteral("pasta"))).isEmpty());
        QFile earlier(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("left over from an earlier run"));
    }

    // A replaced output keeps its mode; a new one gets the umask's.
    void outputModes_data()
    {
        QTest::addColumn<int>("earlierMode");   // -1: no earlier file
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // New files start from 0666 less the umask: 0666 without 022 is 0644, and without 077 it
        // is 0600. In the replaced rows the mask is chosen so that a new file would get another
        // mode, 0600 instead of 0644 and 0644 instead of 0640, which shows that the mode was
        // carried over.
        QTest::newRow("new, umask 022") << -1 << 0022 << 0644;
        QTest::newRow("new, umask 077") << -1 << 0077 << 0600;
        QTest::newRow("replaced 0644") << 0644 << 0077 << 0644;
        QTest::newRow("replaced 0640") << 0640 << 0022 << 0640;
    }

    void outputModes()
    {
        QFETCH(int, earlierMode);
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        if (earlierMode >= 0) {
            writeJunk(pdf);
            // Set explicitly because the mode of the file just created depends on the umask the
            // test was started with.
            QCOMPARE(::chmod(QFile::encodeName(pdf).constData(), mode_t(earlierMode)), 0);
        }
        // The umask belongs to the whole process, so it is put back right after the run and before
        // the first check that could leave the function.
        const mode_t previous = ::umask(mode_t(mask));
        const Outcome out = runRequest(periodRequest(pdf));
        ::umask(previous);
        QVERIFY2(out.status == karvo::BatchStatus::Written, qPrintable(out.stderrText));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &st), 0);
        // Drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    // The outputs of a run replace their earlier files all together or not at
    // all: when one cannot be moved into place (its staged file is gone), the
    // ones moved before it are put back. An existing rows folder is staged
    // inside itself; the staging entries of killed runs go.
    void commitIsAllOrNothing_data()
    {
        QTest::addColumn<bool>("lastVanishes");
        QTest::newRow("every output in place") << false;
        QTest::newRow("the last output cannot move: none replaced") << true;
    }

    // Uses OutputFiles directly, without a window: it stages four targets, one of them a folder,
    // fills them by hand and commits. The block around files ends its life before the listings, so
    // anything its destructor removes is already gone when they are taken.
    void commitIsAllOrNothing()
    {
        QFETCH(bool, lastVanishes);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        const QString rows = dir.filePath(QStringLiteral("rows.csv"));
        const QString rowsDir = dir.filePath(QStringLiteral("linhas"));
        const QString xlsx = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("linhas")));
        const QString oldCsv = QDir(rowsDir).filePath(QStringLiteral("Q_Geral.csv"));
        for (const QString &earlier : {pdf, rows, oldCsv, xlsx})
            writeJunk(earlier);
        QProcess gone;   // a run that was killed
        gone.start(QStringLiteral("true"), {});
        // Must be read before waiting, since QProcess reports 0 once the process has ended. After
        // the wait the number belongs to a process that is gone, which is what makes the two
        // entries below count as left over.
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished() && deadPid > 0);
        // One leftover lies inside the rows folder and the other, below, beside the PDF: the two
        // places where staging happens. The exact listings at the end fail if either is still
        // there.
        QVERIFY(QDir(rowsDir).mkpath(QStringLiteral(".linhas.%1.aB3dE9.part").arg(deadPid)));
        writeJunk(dir.filePath(QStringLiteral(".report.pdf.%1.aB3dE9.part").arg(deadPid)));

        {
            karvo::OutputFiles files{QString()};
            QStringList staged{files.file(pdf), files.file(rows)};
            const QString stagedDir = files.folder(rowsDir);
            QVERIFY2(stagedDir.startsWith(rowsDir + u'/'), qPrintable(stagedDir));   // inside the folder itself
            // The order matters for the indexes used below: PDF, rows, Q_Geral.csv, Q_Empresa.csv
            // and the workbook. So staged[2] belongs to oldCsv and staged.last() to book.xlsx.
            staged << QDir(stagedDir).filePath(QStringLiteral("Q_Geral.csv"))
                   << QDir(stagedDir).filePath(QStringLiteral("Q_Empresa.csv")) << files.file(xlsx);
            for (const QString &s : staged) {
                QFile f(s);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("new");
            }
            QCOMPARE(files.finalPath(staged[2]), oldCsv);
            if (lastVanishes) {
                // Takes away the staged file that was handed out last, so that commit() meets the
                // problem with other outputs already moved and has to put them back.
                QVERIFY(QFile::remove(staged.last()));
                QVERIFY_THROWS_EXCEPTION(karvo::Exception, files.commit());
            } else {
                files.commit();
            }
        }
        const QByteArray expected = lastVanishes ? QByteArray("left over from an earlier run") : QByteArray("new");
        for (const QString &target : {pdf, rows, oldCsv, xlsx}) {
            QFile f(target);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(target));
            QVERIFY2(f.readAll() == expected, qPrintable(target));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"book.xlsx", "linhas", "report.pdf", "rows.csv"}));
        // Q_Empresa.csv has no earlier version. It must appear after a successful commit, and
        // after a failed one it must not stay behind in the folder.
        QCOMPARE(QDir(rowsDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 lastVanishes ? QStringList{"Q_Geral.csv"} : (QStringList{"Q_Empresa.csv", "Q_Geral.csv"}));
    }

    void failedCheckIsOneMessageBox()
    {
        // Neither date is set, yet the window tests both in one condition, so a single message is
        // expected.
        const Outcome out = run({QStringLiteral("MemoEmpresa=1")});
        QCOMPARE(out.status, karvo::BatchStatus::CheckFailed);
        QCOMPARE(karvo::MessageService::log().size(), 1);
        const karvo::MessageRecord box = karvo::MessageService::log().first();
        QCOMPARE(box.type, karvo::MsgType::Error);
        QCOMPARE(box.text, QStringLiteral("Período inválido."));
        // The text must reach stderr once, not once for the box and again for the failed run.
        QCOMPARE(out.stderrText.count(QStringLiteral("Período inválido.")), 1);
    }

    void rowsAndProgress()
    {
        QList<int> progress;
        // 2 companies x 30 copies: 60 detail bands of 20 mm, several pages.
        const Outcome out = run({"MemoEmpresa=3\\n4", "Edit_Folha_Inicial=30", kPeriod1, kPeriod2}, kExport, true,
                                &progress);
        QVERIFY2(out.status == karvo::BatchStatus::Written, qPrintable(out.stderrText));

        int pages = 0;
        pdfText(pdfPath(), &pages);
        QVERIFY(pages > 1);
        QList<int> expected;
        // Progress has to report each page exactly once and in order: three pages give 1, 2, 3.
        for (int i = 1; i <= pages; ++i)
            expected << i;
        QCOMPARE(progress, expected);

        QFile csv(rowsPath());
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // One header line plus 2 x 30 rows makes 61. Index 0 is the header and 1 to 30 are company
        // 3, so index 31 is the first copy of company 4.
        QCOMPARE(lines.size(), 61);
        QCOMPARE(lines.first(), QStringLiteral("EMPRESA,COPIA"));
        QCOMPARE(lines.value(1), QStringLiteral("3,1"));
        QCOMPARE(lines.value(31), QStringLiteral("4,1"));
        QCOMPARE(lines.last(), QStringLiteral("4,30"));
    }

    // A real report window's run on a small demo, as the render command runs
    // it: the clock hears every statement by its query's name, the page
    // production and the PDF writing; the rest of the run (the window's
    // checks and staging) is what is left of the wall time.
    void runClockHearsEveryPhase()
    {
        // Records the size of each page list handed over, so the test can check both that it came
        // once and that its length matches the PDF.
        class PagesClock : public karvo::RunClock {
        public:
            void pdfPagesWritten(const QList<karvo::report::Page> &pages) override { written << pages.size(); }
            QList<qsizetype> written;
        };

        const QString db = m_dir.filePath(QStringLiteral("demo.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        karvo::hostdb::createDatabase(db, opts);
        karvo::hostdb::generateDemo(db, 1, karvo::hostdb::demoScenarioLines());
        // Declared before the guard below, so on leaving the function the database is detached
        // first and the session destroyed after it.
        const std::unique_ptr<karvo::HostSession> session = karvo::HostSession::open(db);
        karvo::sql::OracleEngine::execute(session->database(), QStringLiteral("BEGIN KARVO.PKG_KARVO.SET_EMPRESA(1); END;"));
        QVERIFY(DataModule_Library);
        DataModule_Library->Database1->attach(session->handle());
        // The test window fills its rows in memory and runs no statement, so the real window is
        // needed for queries to be timed.
        karvo::restoreReportWindows();
        // A guard, because a failing QVERIFY returns early: without it the following tests would
        // run with the real window and with the data module attached to a session that has ended.
        const auto back = qScopeGuard([&] {
            DataModule_Library->Database1->detach();
            registerTestWindow();
        });

        karvo::BatchRequest request = periodRequest(pdfPath());
        request.settings << QStringLiteral("MemoEmpresa=1") << QStringLiteral("Edit_Folha_Inicial=2")
                         << QStringLiteral("Edit_Livro_Inicial=1");
        PagesClock clock;
        clock.install();
        const Outcome out = runRequest(request);
        // Taken out right after the run, so the work of the checks below is not timed.
        clock.uninstall();
        QVERIFY2(out.status == karvo::BatchStatus::Written, qPrintable(out.stderrText));
        int pdfPages = 0;
        QVERIFY(!pdfText(pdfPath(), &pdfPages).isEmpty());

        using Phase = karvo::RunClock::Phase;
        QStringList queries;
        int produced = 0, written = 0;
        qint64 topLevel = 0;
        // Query is the starting point because the comparison below relies on the numeric order of
        // the phases: queries, then pages, then the PDF.
        Phase last = Phase::Query;
        for (const karvo::RunClock::Entry &e : clock.entries()) {
            QVERIFY(e.ended);
            // Only outermost entries are added up, since the time of a nested entry already lies
            // within the one around it.
            if (e.depth == 0)
                topLevel += e.elapsedNs;
            // The window's queries run before its pages, the pages before the PDF.
            QVERIFY2(int(e.phase) >= int(last) || e.depth > 0, qPrintable(e.name));
            // Nested entries leave the marker alone. A query run while pages are produced is
            // therefore allowed, but an outermost query after the pages fails the check above.
            last = e.depth == 0 ? e.phase : last;
            if (e.phase == Phase::Query) {
                QVERIFY2(!e.name.isEmpty(), "a statement heard without its query's name");
                QVERIFY(e.count >= 0);
                queries << e.name;
            } else if (e.phase == Phase::Pages) {
                ++produced;
                // The clock's own page count is compared with the form feeds counted in the
                // finished PDF, a source independent of the clock.
                QCOMPARE(e.count, qint64(pdfPages));
            } else {
                ++written;
                QCOMPARE(e.count, qint64(pdfPages));
            }
        }
        QVERIFY2(!queries.isEmpty(), "no statement heard");
        QCOMPARE(produced, 1);
        QCOMPARE(written, 1);
        QCOMPARE(clock.written, QList<qsizetype>{pdfPages});
        QVERIFY(clock.ownNs(Phase::Query) > 0 && clock.ownNs(Phase::Pages) > 0 && clock.ownNs(Phase::Pdf) > 0);
        // With a wall time of 100 and outermost entries of 50, 20 and 10, the rest is 20. Adding
        // nested entries to topLevel would break this equality.
        QCOMPARE(clock.restNs(), clock.wallNs() - topLevel);
        QVERIFY(clock.restNs() > 0);
    }

    void exportsWithoutAWindow_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("message");
        // An export whose window the build lacks (taken out for the run).
        const QString missing = QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF");
        QTest::newRow("window not in this build")
            << missing << QStringLiteral("A janela do relatório \"%1\" não faz parte desta instalação.").arg(missing);
        QTest::newRow("no such export") << "Ex_F_Nada" << "Exportação de relatório desconhecida \"Ex_F_Nada\".";
    }

    void exportsWithoutAWindow()
    {
        QFETCH(QString, exportName);
        QFETCH(QString, message);
        // An empty factory takes the window away from a known export, which leaves it known but
        // without a window. That is why the two rows expect different messages.
        karvo::registerReportWindow(exportName, {});   // no effect on an unknown export
        // No settings are given, not even the period. The expected status is still Failed and not
        // CheckFailed, because the run must end before any window could check its dates.
        const Outcome out = run({}, exportName);
        // Done before the checks, so that one that fails cannot leave the export without its
        // window. Restoring also affects kExport, which is why the test window is registered again
        // afterwards.
        karvo::restoreReportWindows();
        registerTestWindow();
        QCOMPARE(out.status, karvo::BatchStatus::Failed);
        QVERIFY2(out.stderrText.contains(QStringLiteral("Error: ") + message), qPrintable(out.stderrText));
    }
};

// Creates the application object before the test object and runs the slots. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
