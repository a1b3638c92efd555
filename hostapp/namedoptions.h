#pragma once
// Named options of the report windows: one table per report that says which
// control each option fills and how its value reads. `render` and `books`
// turn them into "NAME=VALUE" settings, which go through the same fill as
// --set (the window's own OnEnter/OnExit handlers, checks and messages).
//
//   option          controls                                   reports
//   --companies     MemoEmpresa (one line each; "all")          every report
//   --from, --to    AdrockDateTimeEdit1, AdrockDateTimeEdit2    every report
//   --first-sheet   Edit_Folha_Inicial                          those that keep a book
//   --book          Edit_Livro_Inicial                          those that keep a book
//   --layout        RadioButton3/4/5 (geral|estado|aliquota)    assessment registers
//                   RadioButton3/4 (geral|cfop)                 by state
//   --tax           cxRadioGroup1 (icms|ipi)                    assessment registers
//   --divergences   CheckBox3                                   assessment registers
//   --categories    MemoCategorias                              assessment registers
//   --nature        Edit_Natureza                               assessment registers
//   --cfops, --state  Edit2, Edit1                              rate by CFOP

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace karvo::hostapp {

// How an option's text becomes its control's value.
enum class OptionKind {
    Value,       // the text as it is (the control's fill reads it)
    Companies,   // "1,2,4" -> one line each; "all" -> every company the session may see
    Switch,      // no value: checks the control
    Choice,      // one of a list of words, each checking one control or picking one item
};

struct OptionChoice {
    QString word;      // "estado"
    QString control;   // "RadioButton4"
    QString value;     // "1"
};

struct NamedOption {
    QString name;      // without the dashes: "first-sheet"
    QString control;   // the control it fills (empty for a choice)
    OptionKind kind = OptionKind::Value;
    QList<OptionChoice> choices;
};

struct ReportOptions {
    QString exportName;   // "Ex_F_Rel_Apuracao_ICMS"
    QString name;         // the short name of the books run and of its files: "apuracao-entradas"
    bool keepsBook = false;   // has "Folha Inicial" and "Livro Inicial"
    QList<NamedOption> options;   // in the order they are applied

    const NamedOption *option(const QString &name) const;
    // The words of a choice option ("layout"), empty when the report has none.
    QStringList words(const QString &option) const;
};

// The five reports, in the order of the report menu.
const QList<ReportOptions> &reportOptionTables();

// The table of an export or of a short name; nullptr when none.
const ReportOptions *reportOptions(const QString &exportOrName);

// Every option name any report takes (for a command line parser), with the
// value name its help shows (empty for a switch).
QList<std::pair<QString, QString>> allNamedOptions();

// The settings "NAME=VALUE" that the given options ask for, in the table's
// order. `given` holds option names and values (a switch's value is ignored);
// `allCompanies` lists the companies "all" stands for. Throws karvo::Exception
// for an option the report does not take or a word that is none of its choices.
QStringList settingsFor(const ReportOptions &report, const QList<std::pair<QString, QString>> &given,
                        const std::function<QStringList()> &allCompanies);

// The option that sets `control` ("--layout estado", "--from"), empty when none.
QString optionForControl(const ReportOptions &report, const QString &control);

// The companies the session may see, in code order.
QStringList permittedCompanies(const QSqlDatabase &db);

} // namespace karvo::hostapp
