/*
 * Holds one fixed table per report and uses it in both directions: from named options to
 * "CONTROL=value" settings, and from a control back to the option that sets it. The tables are
 * built once, on first use, and the other lookups read them. A caller finds its report by export
 * or short name, then passes that report with the parsed options to settingsFor, which checks them
 * before it builds a setting. The company list for "all" comes from a callback, so that
 * translation needs no database itself.
 */
#include "namedoptions.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/engine/oracleengine.h"

#include <QSqlQuery>

namespace karvo::hostapp {

namespace {

NamedOption value(const char *name, const char *control) { return {QString::fromLatin1(name), QString::fromLatin1(control), OptionKind::Value, {}}; }

// The option's own control stays empty because each word carries its own control and value; code
// that needs a control for a choice must look in its choices.
NamedOption choice(const char *name, QList<OptionChoice> choices)
{
    return {QString::fromLatin1(name), QString(), OptionKind::Choice, std::move(choices)};
}

// What every report window has: the companies and the period.
QList<NamedOption> companiesAndPeriod()
{
    return {{QStringLiteral("companies"), QStringLiteral("MemoEmpresa"), OptionKind::Companies, {}},
            value("from", "AdrockDateTimeEdit1"), value("to", "AdrockDateTimeEdit2")};
}

QList<NamedOption> book() { return {value("first-sheet", "Edit_Folha_Inicial"), value("book", "Edit_Livro_Inicial")}; }

// The two assessment registers share one parameter panel.
QList<NamedOption> assessmentRegister()
{
    // The order of concatenation matters: settingsFor walks this list, so companies and period are
    // set before tax and layout, whatever order the options were given in.
    return companiesAndPeriod()
           + QList<NamedOption>{
               choice("tax", {{"icms", "cxRadioGroup1", "Icms"}, {"ipi", "cxRadioGroup1", "Ipi"}}),
               choice("layout", {{"geral", "RadioButton3", "1"}, {"estado", "RadioButton4", "1"}, {"aliquota", "RadioButton5", "1"}}),
           }
           + book()
           + QList<NamedOption>{
               {QStringLiteral("divergences"), QStringLiteral("CheckBox3"), OptionKind::Switch, {}},
               value("categories", "MemoCategorias"),
               value("nature", "Edit_Natureza"),
           };
}

QList<NamedOption> byState()
{
    // RadioButton4 means "cfop" here but "estado" in the assessment registers, so a word or
    // control can only be resolved against its own report's table.
    return companiesAndPeriod() + QList<NamedOption>{choice("layout", {{"geral", "RadioButton3", "1"}, {"cfop", "RadioButton4", "1"}})}
           + book();
}

QList<ReportOptions> makeTables()
{
    // The third field is keepsBook and has to agree with the list after it: the four reports that
    // include book() have true, the last has false.
    return {
        {QStringLiteral("Ex_F_Rel_Apuracao_ICMS"), QStringLiteral("apuracao-entradas"), true, assessmentRegister()},
        {QStringLiteral("Ex_F_Rel_Apuracao_ICMS_Saida"), QStringLiteral("apuracao-saidas"), true, assessmentRegister()},
        {QStringLiteral("Ex_F_Rel_Detalhamento_Entrada_UF"), QStringLiteral("entradas-uf"), true, byState()},
        {QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF"), QStringLiteral("saidas-uf"), true, byState()},
        {QStringLiteral("Ex_F_AliquotaCFOPEntradaSaida"), QStringLiteral("aliquota-cfop"), false,
         companiesAndPeriod() + QList<NamedOption>{value("cfops", "Edit2"), value("state", "Edit1")}},
    };
}

[[noreturn]] void refuse(const QString &text) { throw Exception(text); }

} // namespace

const NamedOption *ReportOptions::option(const QString &wanted) const
{
    // The returned pointer refers into this object's own list, so it lasts only while the report
    // exists and its options are not changed.
    for (const NamedOption &o : options)
        if (o.name == wanted)
            return &o;
    return nullptr;
}

QStringList ReportOptions::words(const QString &name) const
{
    QStringList words;
    if (const NamedOption *o = option(name))
        for (const OptionChoice &c : o->choices)
            words << c.word;
    return words;
}

const QList<ReportOptions> &reportOptionTables()
{
    // Built on the first call and never changed afterwards, which keeps the pointers that
    // reportOptions hands out valid until the program's static objects are destroyed.
    static const QList<ReportOptions> tables = makeTables();
    return tables;
}

const ReportOptions *reportOptions(const QString &exportOrName)
{
    // The export name matches in any letter case, the short name only exactly:
    // "EX_F_REL_APURACAO_ICMS" finds a table, "Apuracao-Entradas" does not.
    for (const ReportOptions &r : reportOptionTables())
        if (r.exportName.compare(exportOrName, Qt::CaseInsensitive) == 0 || r.name == exportOrName)
            return &r;
    return nullptr;
}

QList<std::pair<QString, QString>> allNamedOptions()
{
    QList<std::pair<QString, QString>> all;
    QStringList seen;
    for (const ReportOptions &r : reportOptionTables())
        for (const NamedOption &o : r.options) {
            // A parser must get each name once although reports share options, so the first table
            // with a name decides its value name. This relies on a name having the same kind
            // everywhere, as "layout" does with its two word lists.
            if (seen.contains(o.name))
                continue;
            seen << o.name;
            QString valueName;
            if (o.kind == OptionKind::Companies)
                valueName = QStringLiteral("N,N...|all");
            else if (o.kind == OptionKind::Value)
                valueName = QStringLiteral("VALUE");
            else if (o.kind == OptionKind::Choice)
                valueName = QStringLiteral("WORD");
            all.append({o.name, valueName});
        }
    return all;
}

QStringList settingsFor(const ReportOptions &report, const QList<std::pair<QString, QString>> &given,
                        const std::function<QStringList()> &allCompanies)
{
    // All names are checked before any setting is built, so an option that does not apply throws
    // before allCompanies can be called.
    for (const auto &[name, text] : given)
        if (!report.option(name))
            refuse(sessionText("a opção --%1 não se aplica a %2", "la opción --%1 no se aplica a %2",
                               "the option --%1 does not apply to %2")
                       .arg(name, report.exportName));
    QStringList settings;
    for (const NamedOption &o : report.options) {
        // The table drives the outer loop and so fixes the order of the result. An option given
        // twice yields two settings, in the order given; one not given yields none.
        for (const auto &[name, text] : given) {
            if (name != o.name)
                continue;
            switch (o.kind) {
            case OptionKind::Value:
                settings << o.control + u'=' + text;
                break;
            case OptionKind::Switch:
                settings << o.control + QStringLiteral("=1");
                break;
            case OptionKind::Companies: {
                QStringList lines;
                // "all" is recognised in any case and with blanks around it, and only then is the
                // callback run. Otherwise the text is split at commas and each part trimmed, with
                // empty parts kept.
                if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
                    lines = allCompanies();
                else
                    for (const QString &part : text.split(u','))
                        lines << part.trimmed();
                // The separator is a backslash followed by the letter n, not a real line break, so
                // "1, 2,4" becomes the single-line setting MemoEmpresa=1\n2\n4.
                settings << o.control + u'=' + lines.join(QStringLiteral("\\n"));
                break;
            }
            case OptionKind::Choice: {
                const OptionChoice *picked = nullptr;
                for (const OptionChoice &c : o.choices)
                    if (c.word.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                        picked = &c;
                // The message lists the words this report accepts, joined with a bar, for example
                // geral|cfop for the layout of a report by state.
                if (!picked)
                    refuse(sessionText("--%1 %2: %3 aceita %4", "--%1 %2: %3 acepta %4", "--%1 %2: %3 takes %4")
                               .arg(o.name, text, report.exportName, report.words(o.name).join(u'|')));
                // Control and value both come from the chosen word: "--tax ipi" gives
                // cxRadioGroup1=Ipi, while "--layout estado" gives RadioButton4=1.
                settings << picked->control + u'=' + picked->value;
                break;
            }
            }
        }
    }
    return settings;
}

QString optionForControl(const ReportOptions &report, const QString &control)
{
    for (const NamedOption &o : report.options) {
        if (o.control == control)
            return QStringLiteral("--") + o.name;
        QStringList words;
        // Several words may share one control, so all of them are collected: cxRadioGroup1 gives
        // "--tax icms|ipi", whereas RadioButton4 in an assessment register gives just "--layout
        // estado".
        for (const OptionChoice &c : o.choices)
            if (c.control == control)
                words << c.word;
        if (!words.isEmpty())
            return QStringLiteral("--") + o.name + u' ' + words.join(u'|');
    }
    return QString();
}

QStringList permittedCompanies(const QSqlDatabase &db)
{
    QStringList codes;
    QSqlQuery q = sql::OracleEngine::execute(
        db, QStringLiteral("SELECT e.codigo_empresa FROM karvo_fis.empresa e WHERE e.codigo_empresa IN "
                           "(SELECT p.codigo_empresa FROM karvo.empresas_permitidas p) ORDER BY e.codigo_empresa"));
    // Codes are read as integers and written as plain digits, the form a user types after
    // --companies; the query's ORDER BY sorts them as the column does, not as text.
    while (q.next())
        codes << QString::number(q.value(0).toLongLong());
    return codes;
}

} // namespace karvo::hostapp
