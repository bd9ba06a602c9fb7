#include "manualanchors.h"
#include "manualwindow.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace corvelan::ui {
namespace {

// A heading's text as Qt's Markdown shows it: code marks and emphasis gone,
// a link reduced to its text, an escaped character kept as itself.
QString ShownText(const QString& source) {
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]]*)\]\([^)]*\))"));
    QString text = source;
    text.replace(link, QStringLiteral("\\1"));
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1].isPunct()) {
            shown += text[++i];
        } else if (c != QLatin1Char('`') && c != QLatin1Char('*')) {
            shown += c;
        }
    }
    return shown.trimmed();
}

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace

QList<MarkdownHeading> MarkdownHeadings(const QString& markdown) {
    // An ATX heading: up to three spaces, one to six '#', then a space or the
    // line's end; a closing run of '#' is no part of the text.
    static const QRegularExpression atx(QStringLiteral(R"(^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$)"));
    static const QRegularExpression fence(QStringLiteral(R"(^ {0,3}(`{3,}|~{3,}))"));
    QList<MarkdownHeading> headings;
    QHash<QString, int> seen;
    QString open;  // the fence of the code block we are in, if any
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        const QString l = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        const QRegularExpressionMatch f = fence.match(l);
        if (f.hasMatch()) {
            const QString mark = f.captured(1);
            if (open.isEmpty()) {
                open = mark;
            } else if (mark[0] == open[0] && mark.size() >= open.size() &&
                       l.trimmed() == mark) {
                open.clear();
            }
            continue;
        }
        if (!open.isEmpty()) continue;
        const QRegularExpressionMatch h = atx.match(l);
        if (!h.hasMatch()) continue;
        MarkdownHeading heading;
        heading.level = static_cast<int>(h.captured(1).size());
        heading.text = ShownText(h.captured(2));
        if (heading.text.isEmpty()) continue;  // the window names no empty heading
        heading.anchor = HeadingAnchor(heading.text);
        const int repeats = seen.value(heading.anchor, 0);
        seen[heading.anchor] = repeats + 1;
        if (repeats > 0) heading.anchor += QLatin1Char('-') + QString::number(repeats);
        headings << heading;
    }
    return headings;
}

QString CounterpartAnchor(const QString& from, const QString& to, const QString& anchor) {
    if (anchor.isEmpty()) return {};
    const QList<MarkdownHeading> source = MarkdownHeadings(from);
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i].anchor != anchor) continue;
        const QList<MarkdownHeading> target = MarkdownHeadings(to);
        return i < target.size() ? target[i].anchor : QString();
    }
    return {};
}

QString ManualAnchorIn(const QString& toFolder, const QString& fromFolder, const QString& file,
                       const QString& anchor) {
    if (anchor.isEmpty()) return {};
    return CounterpartAnchor(ReadText(fromFolder + QLatin1Char('/') + file), ReadText(toFolder + QLatin1Char('/') + file),
                             anchor);
}

}  // namespace corvelan::ui
