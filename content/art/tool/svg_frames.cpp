/*
 * Makes one frame of an animation from a single SVG, and draws SVG into images. SvgForFrame copies
 * the document element by element and passes each element's attributes through AttributesForFrame.
 * That step hides elements whose data-frames list lacks the frame, sets an attribute from the
 * frame's entry in a data-anim-NAME list, and drops every other data- attribute. RenderSvg then
 * draws the result over the whole of a transparent image of the size asked for. A bad frame
 * number, malformed XML or an SVG that cannot be drawn throws std::runtime_error.
 */
#include "content/art/tool/art_tools.h"

#include <QSvgRenderer>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <stdexcept>

namespace kiwaro::art {
namespace {

// data-frames is a space-separated list; for example "0 2" shows the element in frames 0 and 2
// only. Parts are read in order, so a part after a matching number is never parsed.
bool ShownIn(QStringView frames, int frame) {
    for (QStringView part : frames.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok) {
            throw std::runtime_error("data-frames holds '" + part.toString().toStdString() +
                                     "', which is not a frame number");
        }
        if (n == frame) return true;
    }
    return false;
}

QXmlStreamAttributes AttributesForFrame(const QXmlStreamAttributes& in, int frame) {
    QXmlStreamAttributes out;
    QList<std::pair<QString, QString>> animated;
    bool hidden = false;
    for (const QXmlStreamAttribute& a : in) {
        const QStringView name = a.qualifiedName();
        if (name == u"data-frames") {
            hidden = !ShownIn(a.value(), frame);
        } else if (name.startsWith(u"data-anim-")) {
            // Values separated by ';' repeat in a cycle: with "red;blue;green", frame 4 takes
            // index 4 % 3 = 1, blue. The attribute set is the name after the 10-character prefix
            // data-anim-.
            const QList<QStringView> values = a.value().split(u';');
            animated.append({name.mid(10).toString(),
                             values[frame % values.size()].trimmed().toString()});
        } else if (!name.startsWith(u"data-")) {
            out.append(a);
        }
    }
    // Any attribute of the same name is removed before the animated value is appended, so the
    // element keeps one; when two data-anim- attributes set the same name, the later one wins.
    for (const auto& [name, value] : animated) {
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            if (out[i].qualifiedName() == name) out.remove(i);
        }
        out.append(name, value);
    }
    // A hidden element keeps its other attributes and gets display none, so the renderer skips it
    // together with its children.
    if (hidden) out.append(QStringLiteral("display"), QStringLiteral("none"));
    return out;
}

}  // namespace

QByteArray SvgForFrame(const QByteArray& svg, int frame) {
    QXmlStreamReader reader(svg);
    // With namespace processing off, prefixed names such as xlink:href are copied exactly as
    // written.
    reader.setNamespaceProcessing(false);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            writer.writeAttributes(AttributesForFrame(reader.attributes(), frame));
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Text made only of whitespace is dropped, so indentation between elements does not
            // reach the output.
            if (!reader.isWhitespace()) writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;  // comments, processing instructions and the document type add nothing
        }
    }
    // An XML error ends the loop as if at the end, so it is reported with its line rather than
    // returning a cut-off document.
    if (reader.hasError()) {
        throw std::runtime_error("SVG line " + std::to_string(reader.lineNumber()) + ": " +
                                 reader.errorString().toStdString());
    }
    writer.writeEndDocument();
    return result;
}

QImage RenderSvg(const QByteArray& svg, QSize size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) throw std::runtime_error("the SVG cannot be drawn");
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Areas the SVG leaves undrawn keep alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

}  // namespace kiwaro::art
