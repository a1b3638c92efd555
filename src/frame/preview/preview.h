#pragma once
// The on-screen preview of a report: a report viewer with a tool bar (close,
// print, export), page navigation with a page-number field, a zoom list, keyboard
// scrolling from the page field, a status line and a context menu with
// short-cut keys.
//
// Use: create a fresh window for each preview, call Execute with the report
// (whose device type the caller has set to "Screen"), release the window
// afterwards, also when Execute ends in an exception:
//
//   F_Preview = karvo::Form::create<TF_Preview>(owner);
//   try { F_Preview->Execute(report); } catch (...) { F_Preview->release(); throw; }
//   F_Preview->release();
//
// The report is produced onto the viewer once per showing, when the page
// field first takes the focus (it is the first control of the window).

#include "platform/forms/form.h"

#include <memory>

namespace karvo::report {
class Report;
class Viewer;
} // namespace karvo::report

namespace Ui {
class TF_Preview;
}

class TF_Preview : public karvo::Form {
    Q_OBJECT

public:
    explicit TF_Preview(QWidget *parent = nullptr);
    ~TF_Preview() override;

    // Makes Report the viewer's report and shows the window modally; returns
    // when the window is closed. Sets no device type; does not take the report.
    void Execute(karvo::report::Report *Report);

    // The viewer (for callers and tests that look at what is shown).
    karvo::report::Viewer *viewer() const;

public Q_SLOTS:
    void FormShow(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    // The export dialog (TF_RelatorioExportar) on the report shown: its own
    // query's rows to a workbook, or the report to a PDF file.
    void B_ExportarClick(QObject *Sender);
    void SpeedButton3Click(QObject *Sender);
    void SpeedButton4Click(QObject *Sender);
    void SpeedButton5Click(QObject *Sender);
    void SpeedButton6Click(QObject *Sender);
    void NumEdit1Enter(QObject *Sender);
    void NumEdit1Exit(QObject *Sender);
    void NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void AdrockComboBox1Change(QObject *Sender);
    void ppViewer1PageChange(QObject *Sender);
    void ppViewer1StatusChange(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Irparapgina1Click(QObject *Sender);
    void Zoom1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);

private:
    std::unique_ptr<Ui::TF_Preview> ui;
    bool Executed = false;
};

// The library-wide reference to the preview window last created.
extern TF_Preview *F_Preview;
