/*
 * Fills a Report from the XML text of a layout. The text is first parsed whole into a tree of
 * nodes, so malformed XML throws before the report is touched; a second pass then walks the tree
 * and sets up page, bands, groups and elements in document order. Sub-reports go back through the
 * same walk, so they can nest. The font in force is state shared by the whole walk, which makes
 * the place of a font tag among its siblings matter. A problem throws a ReportLayout exception
 * with source and line, and whatever was already put into the report stays there.
 */
#include "layoutreader.h"
#include "report.h"

#include "platform/app/exception.h"

#include <QSet>
#include <QXmlStreamReader>

#include <memory>

namespace karvo::report {

namespace {

// One XML element. Children are held by unique_ptr, so a node keeps its address while the vector
// around it grows; the raw pointers on the stack in parse() rely on that.
struct Node {
    QString tag;
    QHash<QString, QString> attrs;
    // Character data directly inside the element, without that of its children. Only the memo
    // element uses it.
    QString text;
    // Kept in the node because the second pass reports errors after the XML reader is gone.
    qint64 line = 0;
    std::vector<std::unique_ptr<Node>> children;
};

// Tag and attribute names must match exactly, case included, while keyword values such as those of
// align, paper or kind are folded to one case before they are compared.
class Reader {
public:
    explicit Reader(QString source) : m_source(std::move(source)) {}

    // Keeps the open elements on a stack, innermost last: a start tag hangs its node under the top
    // one and pushes it, an end tag pops it. With a label inside a detail inside the report, the
    // stack is three deep while the label is open.
    std::unique_ptr<Node> parse(const QByteArray &xml)
    {
        QXmlStreamReader xr(xml);
        std::unique_ptr<Node> root;
        std::vector<Node *> stack;
        while (!xr.atEnd()) {
            xr.readNext();
            if (xr.isStartElement()) {
                auto node = std::make_unique<Node>();
                node->tag = xr.name().toString();
                node->line = xr.lineNumber();
                for (const QXmlStreamAttribute &a : xr.attributes())
                    node->attrs.insert(a.name().toString(), a.value().toString());
                // Taken before the move below empties `node`; the stack needs the pointer
                // afterwards.
                Node *raw = node.get();
                if (stack.empty()) {
                    if (root)
                        fail(node->line, QStringLiteral("more than one root element"));
                    root = std::move(node);
                } else {
                    stack.back()->children.push_back(std::move(node));
                }
                stack.push_back(raw);
            } else if (xr.isEndElement()) {
                // The XML reader turns an unmatched end tag into an error, not an end element, so
                // the stack has an entry to pop here.
                stack.pop_back();
            } else if (xr.isCharacters() && !stack.empty()) {
                // Appended because the text of one element can arrive in several pieces, for
                // instance around a comment or a child element.
                stack.back()->text += xr.text().toString();
            }
        }
        // A syntax error also makes atEnd() true, so the loop ends with a partial tree; this test
        // keeps that tree from being returned.
        if (xr.hasError())
            fail(xr.lineNumber(), xr.errorString());
        if (!root)
            fail(1, QStringLiteral("empty layout"));
        return root;
    }

    // With `sub` set, the node is a sub-report tag: its frame and visibility are already applied
    // by readElement(), and it takes no title attribute, page setup, page header or page footer.
    void buildReport(Report &report, const Node &node, bool sub)
    {
        static const QSet<QString> reportAttrs{"name", "title", "pipeline", "beforePrint", "afterPrint"};
        static const QSet<QString> subAttrs{"name",  "pipeline", "beforePrint", "afterPrint", "left",
                                            "top",   "width",    "height",      "visible"};
        checkAttrs(node, sub ? subAttrs : reportAttrs);
        if (!sub) {
            report.setObjectName(node.attrs.value("name"));
            report.setTitle(node.attrs.value("title"));
        }
        report.setPipelineName(node.attrs.value("pipeline"));
        report.setBeforePrintHandler(node.attrs.value("beforePrint"));
        report.setAfterPrintHandler(node.attrs.value("afterPrint"));
        // A sub-report starts with the font in force at its place in the parent. Putting this copy
        // back at the end keeps its own font tags from reaching the parent's later elements.
        FontSpec defaultFont = m_font;
        for (const auto &child : node.children) {
            const Node &c = *child;
            // Inside a sub-report, the `!sub` tests here and below let page, pageHeader and
            // pageFooter fall through to the last branch, which rejects them.
            if (c.tag == "page" && !sub) {
                readPage(report, c);
            } else if (c.tag == "font") {
                checkAttrs(c, {"family", "size", "bold", "italic"});
                // m_font is both target and source of the fallbacks: a font tag with only a size
                // of 12 keeps the family, bold and italic already in force.
                readFont(c, m_font);
            } else if (c.tag == "title") {
                readBand(*report.ensureBand(BandType::Title), c);
            } else if (c.tag == "pageHeader" && !sub) {
                readBand(*report.ensureBand(BandType::PageHeader), c);
            } else if (c.tag == "detail") {
                readBand(*report.ensureBand(BandType::Detail), c);
            } else if (c.tag == "summary") {
                readBand(*report.ensureBand(BandType::Summary), c);
            } else if (c.tag == "pageFooter" && !sub) {
                readBand(*report.ensureBand(BandType::PageFooter), c);
            } else if (c.tag == "group") {
                checkAttrs(c, {"name", "field", "keepTogether"});
                const QString field = c.attrs.value("field");
                if (field.isEmpty())
                    fail(c.line, QStringLiteral("a group needs a break field"));
                Group *g = report.addGroup(c.attrs.value("name"), field);
                g->setKeepTogether(boolean(c, "keepTogether", false));
                for (const auto &gb : c.children) {
                    if (gb->tag == "groupHeader")
                        readBand(*g->header(), *gb);
                    else if (gb->tag == "groupFooter")
                        readBand(*g->footer(), *gb);
                    else
                        fail(gb->line, QStringLiteral("unexpected <%1> in <group>").arg(gb->tag));
                }
            } else {
                fail(c.line, QStringLiteral("unexpected <%1> in <%2>").arg(c.tag, node.tag));
            }
        }
        m_font = defaultFont;
    }

private:
    // Being noreturn lets boolean() end in a call to it without returning a value, and lets
    // callers use a value after its check without a further branch.
    [[noreturn]] void fail(qint64 line, const QString &problem) const
    {
        throw Exception(ErrorKind::ReportLayout, QStringLiteral("%1:%2: %3").arg(m_source).arg(line).arg(problem),
                        {m_source});
    }

    // Stops on a misspelt attribute, which the value readers would otherwise take as absent and
    // replace by a default: "heigth" on a label fails instead of giving a height of 0.
    void checkAttrs(const Node &n, const QSet<QString> &allowed) const
    {
        for (auto it = n.attrs.constBegin(); it != n.attrs.constEnd(); ++it)
            if (!allowed.contains(it.key()))
                fail(n.line, QStringLiteral("unknown attribute '%1' of <%2>").arg(it.key(), n.tag));
    }

    // The fallback is for an absent attribute only; a present but empty one fails. Conversion
    // follows the C locale whatever the system's, so 12.5 is read and 12,5 fails.
    double number(const Node &n, const QString &attr, double fallback) const
    {
        if (!n.attrs.contains(attr))
            return fallback;
        bool ok = false;
        const double v = n.attrs.value(attr).trimmed().toDouble(&ok);
        if (!ok)
            fail(n.line, QStringLiteral("attribute '%1' is not a number: '%2'").arg(attr, n.attrs.value(attr)));
        return v;
    }

    // Case and outer spaces are ignored, so " Yes " is true. As with number(), an empty value is
    // an error and not the fallback.
    bool boolean(const Node &n, const QString &attr, bool fallback) const
    {
        if (!n.attrs.contains(attr))
            return fallback;
        const QString v = n.attrs.value(attr).trimmed().toLower();
        if (v == "true" || v == "1" || v == "yes")
            return true;
        if (v == "false" || v == "0" || v == "no")
            return false;
        fail(n.line, QStringLiteral("attribute '%1' is not a boolean: '%2'").arg(attr, n.attrs.value(attr)));
    }

    // The fallback is returned unchecked, so a caller may pass an invalid colour to stand for
    // "none", as the shape branch does for its fill.
    QColor color(const Node &n, const QString &attr, const QColor &fallback) const
    {
        if (!n.attrs.contains(attr))
            return fallback;
        const QColor c = QColor::fromString(n.attrs.value(attr));
        if (!c.isValid())
            fail(n.line, QStringLiteral("attribute '%1' is not a colour: '%2'").arg(attr, n.attrs.value(attr)));
        return c;
    }

    // Changes only what the tag gives. The font tag names its family with "family" and text
    // elements with "font"; the attribute check of each admits just one of the two, so they don't
    // compete here.
    void readFont(const Node &n, FontSpec &font) const
    {
        if (n.attrs.contains("family"))
            font.family = n.attrs.value("family");
        if (n.attrs.contains("font"))
            font.family = n.attrs.value("font");
        font.size = number(n, "size", font.size);
        font.bold = boolean(n, "bold", font.bold);
        font.italic = boolean(n, "italic", font.italic);
    }

    void readPage(Report &report, const Node &n) const
    {
        checkAttrs(n, {"paper", "width", "height", "orientation", "top", "bottom", "left", "right"});
        // Starting from the report's present setup lets absent margins keep their values. Paper
        // differs: without the attribute it becomes A4.
        PageSetup setup = report.pageSetup();
        const QString paper = n.attrs.value("paper", "A4").toUpper();
        if (paper == "A4")
            setup.paperSize = {210.0, 297.0};
        else if (paper == "LETTER")
            setup.paperSize = {215.9, 279.4};
        else if (paper == "LEGAL")
            setup.paperSize = {215.9, 355.6};
        else if (paper != "CUSTOM")
            fail(n.line, QStringLiteral("unknown paper '%1'").arg(n.attrs.value("paper")));
        // Explicit sides win over the named paper, each on its own: A4 with a height of 100 gives
        // 210 x 100 mm. Custom paper without them keeps the size the setup already had.
        setup.paperSize = {number(n, "width", setup.paperSize.width()), number(n, "height", setup.paperSize.height())};
        // Orientation is stored next to the size and the sides are not swapped: landscape A4 still
        // has a paperSize of 210 x 297.
        const QString o = n.attrs.value("orientation", "portrait").toLower();
        if (o == "portrait")
            setup.orientation = QPageLayout::Portrait;
        else if (o == "landscape")
            setup.orientation = QPageLayout::Landscape;
        else
            fail(n.line, QStringLiteral("unknown orientation '%1'").arg(o));
        setup.margins = QMarginsF(number(n, "left", setup.margins.left()), number(n, "top", setup.margins.top()),
                                  number(n, "right", setup.margins.right()),
                                  number(n, "bottom", setup.margins.bottom()));
        report.setPageSetup(setup);
    }

    void readBand(Band &band, const Node &n)
    {
        // Only a title or a group header may carry the reprint attribute; on other bands the check
        // below refuses it.
        const bool header = band.type() == BandType::Title || band.type() == BandType::GroupHeader;
        if (header)
            checkAttrs(n, {"name", "height", "visible", "dynamic", "beforePrint", "afterPrint", "reprint"});
        else
            checkAttrs(n, {"name", "height", "visible", "dynamic", "beforePrint", "afterPrint"});
        band.setReprint(boolean(n, "reprint", false));
        // Set only when given, so that a band without the attribute keeps the object name it has.
        // The other properties are written even when absent, with their defaults.
        if (n.attrs.contains("name"))
            band.setObjectName(n.attrs.value("name"));
        band.setHeight(number(n, "height", 0));
        band.setVisible(boolean(n, "visible", true));
        band.setDynamicHeight(boolean(n, "dynamic", false));
        band.setBeforePrintHandler(n.attrs.value("beforePrint"));
        band.setAfterPrintHandler(n.attrs.value("afterPrint"));
        for (const auto &child : n.children)
            readElement(band, *child);
    }

    void readGeometry(Element &e, const Node &n) const
    {
        e.setObjectName(n.attrs.value("name"));
        e.setFrame(QRectF(number(n, "left", 0), number(n, "top", 0), number(n, "width", 0), number(n, "height", 0)));
        e.setVisible(boolean(n, "visible", true));
    }

    void readText(TextElement &e, const Node &n) const
    {
        readGeometry(e, n);
        // A copy, so that an element's own font attributes don't carry over to the elements after
        // it.
        FontSpec font = m_font;
        readFont(n, font);
        e.setFont(font);
        e.setColor(color(n, "color", Qt::black));
        const QString align = n.attrs.value("align", "left").toLower();
        if (align == "left")
            e.setAlignment(Qt::AlignLeft);
        else if (align == "right")
            e.setAlignment(Qt::AlignRight);
        else if (align == "center" || align == "centre")
            e.setAlignment(Qt::AlignHCenter);
        else
            fail(n.line, QStringLiteral("unknown alignment '%1'").arg(align));
        e.setAutoSize(boolean(n, "autoSize", false));
        // The element's current setting is the fallback, so a memo keeps the wrap and stretch it
        // is constructed with, while a label stays without them unless asked.
        e.setWordWrap(boolean(n, "wordWrap", e.wordWrap()));
        e.setStretch(boolean(n, "stretch", e.stretch()));
    }

    // Attributes common to text elements plus those of one kind. An attribute newly read in
    // readText() must be added here too, or checkAttrs() refuses it.
    static QSet<QString> textAttrs(std::initializer_list<QString> more)
    {
        QSet<QString> s{"name", "left", "top", "width", "height", "visible", "font", "size", "bold", "italic",
                        "color", "align", "autoSize", "wordWrap", "stretch"};
        for (const QString &m : more)
            s.insert(m);
        return s;
    }

    // An explicit penWidth wins over weight: thick alone gives 0.6 mm, thick with a penWidth of
    // 0.4 gives 0.4. The weight must be a known word in both cases.
    double penWidth(const Node &n) const
    {
        const QString weight = n.attrs.value("weight", "thin").toLower();
        double w = Line::Thin;
        if (weight == "thick")
            w = Line::Thick;
        else if (weight != "thin")
            fail(n.line, QStringLiteral("unknown weight '%1'").arg(weight));
        return number(n, "penWidth", w);
    }

    // The band is each new element's QObject parent and owns it, so plain `new` needs no cleanup
    // when a later step throws.
    void readElement(Band &band, const Node &n)
    {
        const QString &t = n.tag;
        if (t == "label") {
            checkAttrs(n, textAttrs({"caption"}));
            auto *e = new Label(&band);
            readText(*e, n);
            e->setCaption(n.attrs.value("caption"));
        } else if (t == "dbText") {
            checkAttrs(n, textAttrs({"pipeline", "field", "format"}));
            auto *e = new DBText(&band);
            readText(*e, n);
            if (n.attrs.value("field").isEmpty())
                fail(n.line, QStringLiteral("<dbText> needs a field"));
            e->setDataField(n.attrs.value("pipeline"), n.attrs.value("field"));
            e->setDisplayFormat(n.attrs.value("format"));
        } else if (t == "dbCalc") {
            checkAttrs(n, textAttrs({"field", "calc", "resetGroup", "format"}));
            auto *e = new DBCalc(&band);
            readText(*e, n);
            const QString calc = n.attrs.value("calc", "sum").toLower();
            if (calc == "sum")
                e->setKind(DBCalc::Kind::Sum);
            else if (calc == "count")
                e->setKind(DBCalc::Kind::Count);
            else
                fail(n.line, QStringLiteral("unknown calculation '%1'").arg(calc));
            // A count may go without a field; a sum may not.
            if (calc == "sum" && n.attrs.value("field").isEmpty())
                fail(n.line, QStringLiteral("a sum needs a field"));
            e->setField(n.attrs.value("field"));
            // Stored as a name and not looked up here, so reading does not depend on the group
            // being declared first.
            e->setResetGroup(n.attrs.value("resetGroup"));
            e->setDisplayFormat(n.attrs.value("format"));
        } else if (t == "systemVariable") {
            checkAttrs(n, textAttrs({"kind", "format", "text"}));
            auto *e = new SystemVariable(&band);
            readText(*e, n);
            // Keys are lower case because the attribute is folded before the lookup; a key with a
            // capital would never match. An absent kind reads as an empty string, which is not in
            // the table, and fails.
            static const QHash<QString, SystemVariable::Kind> kinds{
                {"pageno", SystemVariable::Kind::PageNo},
                {"pagenodesc", SystemVariable::Kind::PageNoDesc},
                {"pagesetdesc", SystemVariable::Kind::PageSetDesc},
                {"pagecount", SystemVariable::Kind::PageCount},
                {"printdate", SystemVariable::Kind::PrintDate},
                {"printtime", SystemVariable::Kind::PrintTime},
                {"printdatetime", SystemVariable::Kind::PrintDateTime},
            };
            const QString kind = n.attrs.value("kind").toLower();
            if (!kinds.contains(kind))
                fail(n.line, QStringLiteral("unknown system variable '%1'").arg(n.attrs.value("kind")));
            e->setKind(kinds.value(kind));
            e->setDisplayFormat(n.attrs.value("format"));
            e->setDescriptionText(n.attrs.value("text"));
        } else if (t == "memo") {
            checkAttrs(n, textAttrs({"caption", "pipeline", "field"}));
            auto *e = new Memo(&band);
            readText(*e, n);
            // A caption attribute wins over the body, even when empty. XML turns a literal line
            // break in an attribute into a space, so multi-line text belongs in the body; trimming
            // strips only its ends and keeps the inner breaks.
            e->setCaption(n.attrs.contains("caption") ? n.attrs.value("caption") : n.text.trimmed());
            if (n.attrs.contains("field"))
                e->setDataField(n.attrs.value("pipeline"), n.attrs.value("field"));
        } else if (t == "line") {
            checkAttrs(n, {"name", "left", "top", "width", "height", "visible", "orientation", "weight", "penWidth",
                           "stretchWithBand", "color"});
            auto *e = new Line(&band);
            readGeometry(*e, n);
            const QString o = n.attrs.value("orientation", "horizontal").toLower();
            if (o == "horizontal")
                e->setOrientation(Line::Orientation::Horizontal);
            else if (o == "vertical")
                e->setOrientation(Line::Orientation::Vertical);
            else
                fail(n.line, QStringLiteral("unknown orientation '%1'").arg(o));
            e->setPenWidth(penWidth(n));
            e->setStretchWithBand(boolean(n, "stretchWithBand", false));
            e->setColor(color(n, "color", Qt::black));
        } else if (t == "shape") {
            checkAttrs(n, {"name", "left", "top", "width", "height", "visible", "weight", "penWidth", "fill", "color"});
            auto *e = new Shape(&band);
            readGeometry(*e, n);
            e->setPenWidth(penWidth(n));
            // An invalid colour marks the absence of a fill.
            e->setFill(color(n, "fill", QColor()));
            e->setColor(color(n, "color", Qt::black));
        } else if (t == "image") {
            checkAttrs(n, {"name", "left", "top", "width", "height", "visible", "source"});
            auto *e = new Image(&band);
            readGeometry(*e, n);
            // The file is loaded while the layout is read, so an unreadable one stops the read at
            // once. A relative path is resolved against the working directory. Without a source
            // the image stays null.
            if (n.attrs.contains("source")) {
                QImage img(n.attrs.value("source"));
                if (img.isNull())
                    fail(n.line, QStringLiteral("cannot read the image '%1'").arg(n.attrs.value("source")));
                e->setImage(img);
            }
        } else if (t == "subReport") {
            // Has no attribute check of its own: buildReport() makes it, with a list that includes
            // the frame attributes read here.
            auto *e = new SubReport(&band);
            readGeometry(*e, n);
            // buildReport() sets a name only for the top report, so the child takes the element's,
            // which readGeometry() must have set first.
            e->childReport()->setObjectName(e->objectName());
            buildReport(*e->childReport(), n, true);
        } else {
            fail(n.line, QStringLiteral("unknown element <%1>").arg(t));
        }
    }

    QString m_source;
    // The font that text elements start from, changed by font tags as buildReport() meets them.
    FontSpec m_font;
};

} // namespace

void readLayout(Report &report, const QByteArray &xml, const QString &source)
{
    Reader reader(source);
    const auto root = reader.parse(xml);
    // Checked here because buildReport() uses its node's tag only in messages and would accept a
    // root of another name.
    if (root->tag != QLatin1String("report"))
        throw Exception(ErrorKind::ReportLayout,
                        QStringLiteral("%1:%2: the root element must be <report>").arg(source).arg(root->line), {source});
    reader.buildReport(report, *root, false);
}

} // namespace karvo::report
