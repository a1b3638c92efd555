// bench_queries --steps: where a query's time goes. A query and its
// hand-written SQLite yardstick are each cut into a ladder of statements, every
// one the previous plus one more piece of the query (the period's lines with
// their joins, the filters, the EXISTS on the note's taxes, each grouping
// level), timed like the queries and set against the scans of the same run.
// The cuts are made on the query texts themselves, so a ladder always measures
// what is on main; a cut whose marker is gone stops the bench and names it.

#include "../common/benchdb.h"
#include "benchqueries.h"
#include "querycases.h"

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace benchdb;
using querycases::QueryCase;
using querycases::Scope;

namespace benchqueries {

namespace {

// Text surgery ----------------------------------------------------------------

[[noreturn]] void markerGone(const QString &marker)
{
    // The exception leaves runSteps uncaught: its try block covers the timing of a step, while all
    // the cuts are made earlier, in ladders(), before the database is opened. A changed query
    // therefore ends the run before any figure is printed.
    throw karvo::Exception(QStringLiteral("the query no longer holds \"%1\": its step ladder needs a new cut")
                               .arg(marker));
}

// Index of the last character of a quoted name, literal or comment that opens
// at `i`, or `i` itself when none does.
qsizetype skipQuoted(const QString &text, qsizetype i)
{
    // Callers compare the result with `i`: a different index means a stretch to jump over, and
    // their loop's own ++i then steps past its last character. A doubled quote needs no case of
    // its own: in 'a''b' the first call at 0 gives 2, the next quote opens again at 3 and ends at
    // 5, so the whole literal is still skipped.
    const QChar ch = text[i];
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    qsizetype end = i;
    if (ch == QLatin1Char('\'') || ch == QLatin1Char('"'))
        end = text.indexOf(ch, i + 1);
    else if (ch == QLatin1Char('-') && next == QLatin1Char('-'))
        end = text.indexOf(QLatin1Char('\n'), i);
    else if (ch == QLatin1Char('/') && next == QLatin1Char('*'))
        end = text.indexOf(QStringLiteral("*/"), i + 2) + 1;
    // A quote or line comment that is never closed leaves `end` at -1, below `i`. The rest of the
    // text then counts as quoted, so the caller's loop ends instead of reading on inside it.
    return end < i ? text.size() - 1 : end;
}

// Index of `word` outside parentheses, quotes and comments, from `from` up to
// the parenthesis that closes around `from` (a ")" is found at that one); -1
// when there is none.
qsizetype topLevelIndexOf(const QString &text, const QString &word, qsizetype from)
{
    // Depth is counted from `from`, not from the start of the text, so `from` must lie outside
    // quotes and comments. In "(a(b)c)" with `from` 1, the inner pair takes the depth to 1 and
    // back to 0, and a search for ")" gives 6, the one that closes the outer pair.
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const qsizetype skipped = skipQuoted(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        // The word is tested before the depth changes, which is what lets a search for ")" find
        // the closing parenthesis at depth 0 instead of returning -1 there. The match is exact in
        // case and spacing, and as quoted stretches were skipped above, the word must not begin
        // with a quote.
        if (depth == 0 && text.mid(i, word.size()) == word)
            return i;
        if (text[i] == QLatin1Char('('))
            ++depth;
        else if (text[i] == QLatin1Char(')') && --depth < 0)
            return -1;
    }
    return -1;
}

qsizetype indexOfMarker(const QString &text, const QString &marker)
{
    // This is a plain search that takes the first occurrence, also one in a comment or a deeper
    // subquery. A marker must therefore be long enough for its first occurrence in that text to be
    // the one meant.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        markerGone(marker);
    return at;
}

// The parenthesis that opens at or after `from` and the one that closes it.
std::pair<qsizetype, qsizetype> parenthesis(const QString &text, qsizetype from, const QString &marker)
{
    // The marker is passed along just to name it in the error. It may open with its parenthesis,
    // as "(SELECT Y." does, end with it, as "AND EXISTS (" does, or hold several, as "AND (NVL("
    // does, where the first and outermost one counts.
    const qsizetype open = text.indexOf(QLatin1Char('('), from);
    if (open < 0)
        markerGone(marker);
    // Starting one past the opening parenthesis puts its contents at depth 0, so nested pairs
    // cancel out and the first ")" left at depth 0 is its partner.
    const qsizetype close = topLevelIndexOf(text, QStringLiteral(")"), open + 1);
    if (close < 0)
        markerGone(marker);
    return {open, close};
}

// The text inside the parentheses that `marker` opens with.
QString enclosed(const QString &text, const QString &marker)
{
    // Both parentheses are left out, so the result is a bare SELECT that can be wrapped again in a
    // counting statement or cut further.
    const auto [open, close] = parenthesis(text, indexOfMarker(text, marker), marker);
    return text.mid(open + 1, close - open - 1);
}

// The text inside the innermost parentheses around `marker`.
QString enclosing(const QString &text, const QString &marker)
{
    // The stack holds the parentheses still open at each point before the marker. On reaching the
    // marker its top is the innermost one around it, whatever pairs were opened and closed on the
    // way: for "(a (b) (c M" the top is the one before c.
    const qsizetype at = indexOfMarker(text, marker);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < at; ++i) {
        const qsizetype skipped = skipQuoted(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (text[i] == QLatin1Char('('))
            open.push_back(i);
        else if (text[i] == QLatin1Char(')') && !open.empty())
            open.pop_back();
    }
    if (open.empty())
        markerGone(marker);
    // The index on the stack is itself a "(", so the search for the opening one stops on it at
    // once and the call serves to find its partner.
    const auto [from, close] = parenthesis(text, open.back(), marker);
    return text.mid(from + 1, close - from - 1);
}

// The text up to the parenthesis that closes the one `marker` opens, included.
QString throughClose(const QString &text, const QString &marker)
{
    // Everything before the marker is kept too, so a WITH clause cut this way can stand in front
    // of another SELECT.
    const auto [open, close] = parenthesis(text, indexOfMarker(text, marker), marker);
    (void)open;
    return text.left(close + 1);
}

// `text` without the clause that starts at `marker` and ends with the
// parenthesis its first "(" opens.
QString without(const QString &text, const QString &marker)
{
    // The cut runs from the marker's first character, so the AND that starts a clause goes with it
    // and the conditions around it still join up: "WHERE A AND EXISTS (SELECT 1) AND B" becomes
    // "WHERE A  AND B".
    const qsizetype at = indexOfMarker(text, marker);
    const auto [open, close] = parenthesis(text, at, marker);
    (void)open;
    return text.left(at) + text.mid(close + 1);
}

// From `marker` up to the first `end` after it outside parentheses.
QString fromUpTo(const QString &text, const QString &marker, const QString &end)
{
    const qsizetype at = indexOfMarker(text, marker);
    // The search starts behind the marker and passes over subqueries, so a GROUP BY inside an
    // EXISTS or a joined subquery does not end the cut early. `end` itself is left out of the
    // result, and when it is missing the error names it and not the marker.
    const qsizetype stop = topLevelIndexOf(text, end, at + marker.size());
    if (stop < 0)
        markerGone(end);
    return text.mid(at, stop - at);
}

// The ladders ---------------------------------------------------------------

struct Step {
    // Besides being printed, the label pairs the two sides: runSteps compares the counts of steps
    // whose labels are equal to the letter. Rewording one on a single side silently drops that
    // check.
    QString label;
    QString sql;
    bool counts = true; // its one row starts with the count of what it read; else its rows are counted
};

struct Ladder {
    QString caseId;
    QString title;
    std::vector<Step> engine;    // host dialect, through the engine
    std::vector<Step> yardstick; // plain SQLite on the raw connection; a step labelled as one of
                                 // the engine's reads the same lines (the counts must agree)
};

// "SELECT COUNT(*), COUNT(UF), SUM(...), ... FROM (": every column a level
// gives read, so no piece of it is left unevaluated.
QString countsAndSums(const QStringList &columns, bool withState = true)
{
    // COUNT(*) has to stay first, since firstValue reads the first column as the step's count. The
    // parenthesis is left open for the caller to append the level's text and the closing one:
    // {ICMS} gives "SELECT COUNT(*), COUNT(UF), SUM(ICMS) FROM (".
    QStringList select{QStringLiteral("COUNT(*)")};
    if (withState)
        select << QStringLiteral("COUNT(UF)");
    for (const QString &c : columns)
        select << QStringLiteral("SUM(%1)").arg(c);
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM (");
}

// Entries by state, general: lines -> (line values, 16 keys) -> notes -> states.
std::vector<Step> entradaGeralSteps(const QString &query, const QString &linesFrom, const QString &amountsFilter,
                                    const QString &queryLabel)
{
    // The query and its yardstick share this function because both name their levels alike: `y` is
    // the innermost level, grouped per line, and `x` the one around it, grouped per note. What
    // differs, the FROM, the filter and the last label, comes in as arguments.
    const QString exists = QStringLiteral("AND EXISTS (");
    const QString y = enclosed(query, QStringLiteral("(SELECT N.SEQUENCIAL_NOTA"));
    const QString x = enclosed(query, QStringLiteral("(SELECT Y."));
    const QString lines = fromUpTo(y, linesFrom, QStringLiteral("GROUP BY"));
    // Unlike the end of `lines`, this is found by a plain search, so the first GROUP BY in `y`
    // must be the level's own. Then `lines` and `groupBy` meet without a gap and can be put
    // together again below.
    const QString groupBy = y.mid(indexOfMarker(y, QStringLiteral("GROUP BY")));
    const QString linesSelect = QStringLiteral("SELECT COUNT(*), SUM(N.VALOR_CONTABIL) ");
    const QString sums = countsAndSums({QStringLiteral("VALOR_TOTAL"), QStringLiteral("TRIBUTADAS"),
                                        QStringLiteral("ICMS"), QStringLiteral("ISENTAS"), QStringLiteral("OUTRAS"),
                                        QStringLiteral("IPI"), QStringLiteral("DIFERENCA"),
                                        QStringLiteral("SUBSTITUICAO")});
    // The fullest text is the source and the earlier steps are made by taking clauses away, so
    // each step differs from its neighbour by one piece. The grouping step selects a bare key over
    // the same lines and GROUP BY, which leaves the cost of the computed values to show up in the
    // step after it.
    return {
        {QStringLiteral("the period's lines with their 8 joins"), linesSelect + without(without(lines, exists), amountsFilter)},
        {QStringLiteral("+ the amounts' filter"), linesSelect + without(lines, exists)},
        {QStringLiteral("+ EXISTS on the note's taxes"), linesSelect + lines},
        {QStringLiteral("+ grouped on the line's 16 keys"),
         QStringLiteral("SELECT COUNT(*) FROM (SELECT N.SEQUENCIAL_NOTA ") + lines + groupBy + QLatin1Char(')')},
        {QStringLiteral("+ the line values (CASEs, ROUNDs, the count)"), sums + y + QLatin1Char(')')},
        {QStringLiteral("+ grouped per note"), sums + x + QLatin1Char(')')},
        {queryLabel, query, false},
    };
}

// Exits by state, general: three branches of lines grouped per note (with
// the note's state looked up), then states.
std::vector<Step> saidaGeralEngineSteps(const QString &query)
{
    // `x` holds the branches joined by UNION ALL. `first` runs from its opening SELECT to the
    // first UNION ALL outside parentheses, and `lines` is the FROM and WHERE part of that branch,
    // so the first three steps measure one branch and the fourth all of them.
    const QString x = enclosed(query, QStringLiteral("(SELECT NVL((SELECT PR.UF"));
    const QString first = fromUpTo(x, QStringLiteral("SELECT "), QStringLiteral("UNION ALL"));
    const QString lines = fromUpTo(first, QStringLiteral("FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N"), QStringLiteral("GROUP BY"));
    const QString linesSelect = QStringLiteral("SELECT COUNT(*), SUM(N.VALOR_CONTABIL) ");
    const QStringList taxes{QStringLiteral("TRIBUTADAS"), QStringLiteral("ICMS"), QStringLiteral("ISENTAS"),
                            QStringLiteral("OUTRAS"), QStringLiteral("IPI")};
    return {
        {QStringLiteral("1st branch: the period's lines with their 3 joins"),
         linesSelect + without(lines, QStringLiteral("AND EXISTS ("))},
        {QStringLiteral("+ EXISTS on the note's taxes"), linesSelect + lines},
        {QStringLiteral("+ grouped per note, the state looked up"), countsAndSums(taxes) + first + QLatin1Char(')')},
        {QStringLiteral("the 3 branches, each grouped per note"),
         countsAndSums(QStringList{QStringLiteral("VALOR_TOTAL")} + taxes) + x + QLatin1Char(')')},
        {QStringLiteral("+ per state, ordered: the query"), query, false},
    };
}

std::vector<Step> saidaGeralYardstickSteps(const QString &query)
{
    // The branches read from L, so the WITH clause has to be put in front of every cut; without
    // it, L would be an unknown table. The last step needs no prefix, as it is the whole
    // statement.
    const QString lines = throughClose(query, QStringLiteral("WITH L AS ("));
    const QString x = enclosed(query, QStringLiteral("(SELECT L.ESTADO UF"));
    const QString first = fromUpTo(x, QStringLiteral("SELECT L.ESTADO"), QStringLiteral("UNION ALL"));
    const QStringList taxes{QStringLiteral("TRIBUTADAS"), QStringLiteral("ICMS"), QStringLiteral("ISENTAS"),
                            QStringLiteral("OUTRAS"), QStringLiteral("IPI")};
    // The lines are cut differently here than on the engine's side, so the labels differ as well.
    // Of these steps only "the 3 branches, each grouped per note" has a namesake there, and its
    // count is the one compared.
    return {
        {QStringLiteral("the period's lines, 2 joins, the state looked up"),
         lines + QStringLiteral(" SELECT COUNT(*), SUM(L.VALOR_CONTABIL), COUNT(L.ESTADO) FROM L")},
        {QStringLiteral("1st branch: + its join, EXISTS, grouped per note"),
         lines + QLatin1Char(' ') + countsAndSums(taxes) + first + QLatin1Char(')')},
        {QStringLiteral("the 3 branches, each grouped per note"),
         lines + QLatin1Char(' ') + countsAndSums(QStringList{QStringLiteral("VALOR_TOTAL")} + taxes) + x
             + QLatin1Char(')')},
        {QStringLiteral("+ per state, ordered: the yardstick"), query, false},
    };
}

// The entries register, general: lines grouped on the rules' 9 keys (the ICMS
// branch; the IPI branch is off), then per company and CFOP, then per CFOP.
std::vector<Step> entradasGeralSteps(const QString &query, bool engine)
{
    // The longer marker matches just where a comma follows the column directly. `enclosing` is
    // used because the marker need not come straight after the parenthesis of its level.
    const QString lineSelect = engine ? QStringLiteral("SELECT N.CODIGO_EMPRESA") : QStringLiteral("SELECT N.CODIGO_EMPRESA,");
    const QString y = enclosing(query, lineSelect);
    const QString z = enclosed(query, QStringLiteral("(SELECT Y.NATUREZA"));
    // The engine's level is a union, whose first branch ends at UNION ALL; the yardstick's is
    // taken whole. Looking for UNION ALL in the yardstick would end in markerGone.
    const QString first = engine ? fromUpTo(y, lineSelect, QStringLiteral("UNION ALL")) : y;
    const QString lines = fromUpTo(first, engine ? QStringLiteral("FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N")
                                                 : QStringLiteral("FROM \"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS\" N"),
                                   QStringLiteral("GROUP BY"));
    // These must be the column names the level itself gives, which differ between the two texts.
    // The order is the same on both sides, but the sums are not compared, only the leading count.
    const QStringList ruleSums =
        engine ? QStringList{QStringLiteral("VALOR_CONTABIL"), QStringLiteral("BASE_CALCULO"), QStringLiteral("IMPOSTO"),
                             QStringLiteral("ISENTA"), QStringLiteral("OUTRAS"), QStringLiteral("DIFERENCA"),
                             QStringLiteral("SUBSTITUICAO")}
               : QStringList{QStringLiteral("VALOR"), QStringLiteral("BASE"), QStringLiteral("IMPOSTO"),
                             QStringLiteral("ISENTA"), QStringLiteral("OUTRAS"), QStringLiteral("DIFERENCA"),
                             QStringLiteral("SUBSTITUICAO")};
    // Names with spaces keep their double quotes inside the string, because they are pasted into
    // SUM(...) as they stand.
    const QStringList cfopSums =
        engine ? QStringList{QStringLiteral("\"VALOR TOTAL\""), QStringLiteral("\"BASE DE CALCULO\""),
                             QStringLiteral("\"IMPOSTO CREDITADO\""), QStringLiteral("ISENTAS"), QStringLiteral("OUTRAS"),
                             QStringLiteral("DIFERENCA"), QStringLiteral("SUBSTITUICAO")}
               : QStringList{QStringLiteral("VALOR"), QStringLiteral("BASE"), QStringLiteral("IMPOSTO"),
                             QStringLiteral("ISENTAS"), QStringLiteral("OUTRAS"), QStringLiteral("DIFERENCA"),
                             QStringLiteral("SUBSTITUICAO")};
    const QString linesSelect = QStringLiteral("SELECT COUNT(*), SUM(N.VALOR_CONTABIL) ");
    std::vector<Step> steps{
        {QStringLiteral("ICMS: the period's lines with their 7 joins"),
         linesSelect + without(lines, QStringLiteral("AND EXISTS ("))},
        {QStringLiteral("+ EXISTS on the note's taxes"), linesSelect + lines},
        {QStringLiteral("+ grouped on the rules' 9 keys"), countsAndSums(ruleSums, false) + first + QLatin1Char(')')},
    };
    // `y` is the whole union where the step before took its first branch, so the difference in
    // time is what the second branch costs. The yardstick has no such step, and its later steps
    // still pair with the engine's because pairing goes by label and not by position.
    if (engine)
        steps.push_back({QStringLiteral("+ the IPI branch (off for ICMS)"),
                         countsAndSums(ruleSums, false) + y + QLatin1Char(')')});
    steps.push_back({QStringLiteral("+ per company and CFOP"), countsAndSums(cfopSums, false) + z + QLatin1Char(')')});
    steps.push_back({engine ? QStringLiteral("+ per CFOP with the total: the query")
                            : QStringLiteral("+ per CFOP with the total: the yardstick"),
                     query, false});
    return steps;
}

// The exits register, general: the query sums per note, then per company and
// CFOP; the yardstick sums per company and CFOP at once (the same sums).
std::vector<Step> saidasGeralSteps(const QString &query, bool engine)
{
    // `byCfop` is the level per company and CFOP. The engine has one more level inside it, per
    // note, while the yardstick goes there straight from the lines, so `lineLevel` is the same
    // text as `byCfop` there and the lines are cut from it.
    const QString byCfop = engine ? enclosed(query, QStringLiteral("(SELECT SUBSTR(X."))
                                  : enclosed(query, QStringLiteral("(SELECT CAST(CAST(N.CFOP"));
    const QString lineLevel = engine ? enclosed(query, QStringLiteral("(SELECT TO_CHAR(TRUNC(N.CFOP)")) : byCfop;
    const QString lines = fromUpTo(lineLevel, engine ? QStringLiteral("FROM KARVO_FIS.V_NOTA_SAIDA_ICMS N")
                                                     : QStringLiteral("FROM \"KARVO_FIS.NOTA_SAIDA_ITEM_ICMS\" N"),
                                   QStringLiteral("GROUP BY"));
    // One list serves both grouping levels, so the per-note level and the one per company and CFOP
    // must both give columns of these names.
    const QStringList sums{QStringLiteral("VALOR_CONTABIL"), QStringLiteral("BASE_CALCULO"), QStringLiteral("IMPOSTO"),
                           QStringLiteral("ISENTA"), QStringLiteral("OUTRAS"), QStringLiteral("DIFERENCA"),
                           QStringLiteral("SUBSTITUICAO")};
    const QString linesSelect = QStringLiteral("SELECT COUNT(*), SUM(N.VALOR_CONTABIL) ");
    std::vector<Step> steps{
        {QStringLiteral("the period's lines with their 5 joins"), linesSelect + without(lines, QStringLiteral("AND EXISTS ("))},
        {QStringLiteral("+ EXISTS on the note's taxes"), linesSelect + lines},
    };
    if (engine)
        steps.push_back({QStringLiteral("+ grouped per note"), countsAndSums(sums, false) + lineLevel + QLatin1Char(')')});
    steps.push_back({QStringLiteral("+ per company and CFOP"), countsAndSums(sums, false) + byCfop + QLatin1Char(')')});
    steps.push_back({engine ? QStringLiteral("+ the total beside, ordered: the query")
                            : QStringLiteral("+ the total beside, ordered: the yardstick"),
                     query, false});
    return steps;
}

std::vector<Ladder> ladders(const std::vector<QueryCase> &cases)
{
    // The ids are matched exactly, case included, and a case without a ladder is passed over in
    // silence. The result keeps the order of `cases`; as all the cutting happens here, a marker
    // that is gone shows up even if its ladder would have been timed last.
    std::vector<Ladder> all;
    for (const QueryCase &c : cases) {
        if (c.id() == QLatin1String("bystate/entrada_q_geral")) {
            all.push_back({c.id(), QStringLiteral("entries by state, general"),
                           entradaGeralSteps(c.sql, QStringLiteral("FROM KARVO_FIS.V_NOTA_ENTRADA_ICMS N"),
                                             QStringLiteral("AND (NVL(N.BASE_CALCULO_ICMS"),
                                             QStringLiteral("+ per state, ordered: the query")),
                           entradaGeralSteps(c.yardstick, QStringLiteral("FROM \"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS\" N"),
                                             QStringLiteral("AND (IFNULL(N.BASE_CALCULO_ICMS"),
                                             QStringLiteral("+ per state, ordered: the yardstick"))});
        } else if (c.id() == QLatin1String("entradas/q_geral")) {
            all.push_back({c.id(), QStringLiteral("entries register, general, ICMS"), entradasGeralSteps(c.sql, true),
                           entradasGeralSteps(c.yardstick, false)});
        } else if (c.id() == QLatin1String("saidas/Q_Geral")) {
            all.push_back({c.id(), QStringLiteral("exits register, general, ICMS"), saidasGeralSteps(c.sql, true),
                           saidasGeralSteps(c.yardstick, false)});
        } else if (c.id() == QLatin1String("bystate/saida_q_geral")) {
            all.push_back({c.id(), QStringLiteral("exits by state, general"), saidaGeralEngineSteps(c.sql),
                           saidaGeralYardstickSteps(c.yardstick)});
        }
    }
    return all;
}

QString firstValue(const Timing &t, const Step &s)
{
    // The last step is the query itself, whose first column is a report value and no count, so its
    // rows are counted. The result is text, so runSteps compares counts as strings, and a counting
    // step that gave no row yields an empty one.
    if (!s.counts)
        return QString::number(t.rows);
    return t.values.empty() || t.values.front().empty() ? QString() : t.values.front().front().toString();
}

} // namespace

int runSteps(const Options &o, const QString &path)
{
    // Returns 2 when nothing picked has a ladder, 1 when a step failed or a count differed, and 0
    // otherwise. `cases` is kept beside the ladders because a ladder holds the id of its case and
    // not the case itself.
    std::vector<QueryCase> cases = pickedCases(o);
    const std::vector<Ladder> picked = ladders(cases);
    if (picked.empty()) {
        std::fprintf(stderr, "no step ladder among the picked queries (bystate/entrada_q_geral, bystate/saida_q_geral,"
                             " entradas/q_geral, saidas/Q_Geral)\n");
        return 2;
    }
    QSqlDatabase db = karvo::hostdb::openSession(path, QStringLiteral("bench_queries"));
    const std::vector<int> granted = grantedCompanies(db);
    std::printf("granted companies: %s; best of %d runs\n", qPrintable(joinCodes(granted)), o.runs);

    CsvFile csv(o.csv, {QStringLiteral("query"), QStringLiteral("side"), QStringLiteral("scope"),
                        QStringLiteral("step"), QStringLiteral("label"), QStringLiteral("count"),
                        QStringLiteral("ms"), QStringLiteral("step_ms"), QStringLiteral("scope_scan_ms"),
                        QStringLiteral("ratio_scope"), QStringLiteral("view_scan_ms"), QStringLiteral("ratio_view")});
    int failures = 0;
    for (const Ladder &ladder : picked) {
        // The result is dereferenced without a test because the ladder's id was copied from an
        // element of this same vector, so the search has to find it.
        const QueryCase &c = *std::find_if(cases.begin(), cases.end(),
                                           [&](const QueryCase &q) { return q.id() == ladder.caseId; });
        // The views are scanned whole, whatever the scope, so one measurement per ladder serves
        // all its scopes. A query that reads several views is set against the sum of their best
        // times.
        double viewMs = 0;
        for (const QString &v : querycases::viewsOf(c.lines))
            viewMs += bestOf(db, querycases::viewScanSql(v), {}, o.runs).ms;
        for (const Scope &scope : pickedScopes(o)) {
            const std::vector<int> companies = c.companies(scope, granted);
            // The companies are staged anew for each scope, ahead of the scan and of both ladders,
            // so that these run against the same staged set.
            stageCompanies(db, companies);
            const karvo::sql::Params params = c.params(scope);
            // The last argument is true here and for the steps, where the values of the first row
            // are read afterwards; the view scans above, of which just the time is used, leave it
            // out.
            const Timing own = bestOf(db, querycases::scopeScanSql(c.lines), scope.scanParams(), o.runs, true);
            std::printf("\n%s, companies %s, %s to %s: own rows %s lines, scan %.1f ms; view scan %.1f ms\n",
                        qPrintable(ladder.title), qPrintable(joinCodes(companies)),
                        qPrintable(scope.from.toString(Qt::ISODate)), qPrintable(scope.to.toString(Qt::ISODate)),
                        own.values.empty() ? "?" : qPrintable(own.values.front().front().toString()), own.ms, viewMs);
            QHash<QString, QString> engineCounts; // by label
            // The engine goes first so that its counts are there when the yardstick's steps look
            // them up.
            for (const bool engine : {true, false}) {
                const std::vector<Step> &steps = engine ? ladder.engine : ladder.yardstick;
                std::printf("  %-52s %9s %9s %9s %7s %7s\n",
                            engine ? "through the engine (host dialect)" : "yardstick (plain SQLite, raw)", "count",
                            "ms", "+ms", "x own", "x view");
                // Starts at 0, so the first step's +ms is its whole time. The later figures are
                // differences between two separately timed statements and can come out negative
                // when the larger one happens to run faster.
                double previous = 0;
                for (size_t i = 0; i < steps.size(); ++i) {
                    const Step &s = steps[i];
                    Timing t;
                    // A step that fails is counted and the ladder goes on. `previous` keeps the
                    // time of the last step that worked, so the next +ms covers two pieces: with
                    // 40 ms, a failure, then 70 ms, the last shows +30. No CSV row is written, but
                    // the numbering, taken from `i`, keeps its gap.
                    try {
                        t = engine ? bestOf(db, s.sql, params, o.runs, true)
                                   : bestOfRaw(db, s.sql, yardstickParams(c, scope), o.runs, true);
                    } catch (const karvo::Exception &e) {
                        std::printf("  %-52s failed: %s\n", qPrintable(s.label), qPrintable(e.message().simplified()));
                        ++failures;
                        continue;
                    }
                    const QString count = firstValue(t, s);
                    QString check;
                    if (engine) {
                        engineCounts.insert(s.label, count);
                    } else if (engineCounts.contains(s.label) && engineCounts.value(s.label) != count) {
                        check = QStringLiteral("  DIFFERS from the engine's %1").arg(engineCounts.value(s.label));
                        ++failures;
                    }
                    std::printf("  %-52s %9s %9.1f %9.1f %7.1f %7.1f%s\n", qPrintable(s.label), qPrintable(count),
                                t.ms, t.ms - previous, t.ms / own.ms, t.ms / viewMs, qPrintable(check));
                    csv.write({c.id(), engine ? QStringLiteral("engine") : QStringLiteral("yardstick"), scope.key,
                               QString::number(i + 1), s.label, count, fixed(t.ms), fixed(t.ms - previous),
                               fixed(own.ms), fixed(t.ms / own.ms, 2), fixed(viewMs), fixed(t.ms / viewMs, 2)});
                    previous = t.ms;
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\nEach step is the one above it plus one more piece of the query; +ms is what that piece adds.\n"
                "count: the lines or groups the step read (the query's rows on its last step). x own: over the\n"
                "scan of the query's own rows; x view: over the scan of the whole view.\n");
    db.close();
    return failures == 0 ? 0 : 1;
}

} // namespace benchqueries
