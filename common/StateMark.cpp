/*
 * Turns a session state's look from DeviceEvents into Qt: the tone becomes a QColor and the mark a
 * 12-pixel antialiased icon. Each state's icon is drawn on first use and then served from a cache.
 */
#include "common/StateMark.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kMarkSize = 12;
constexpr qreal kInset = 2.0;
constexpr qreal kPenWidth = 2.0;

void DrawMark(QPainter& painter, DeviceEvents::Mark mark, const QColor& colour)
{
    using DeviceEvents::Mark;
    // A 12-pixel mark with an inset of 2 puts the shape in the 8-by-8 square from (2,2) to
    // (10,10), leaving a margin for the 2-pixel pen.
    const QRectF box(kInset, kInset, kMarkSize - 2 * kInset, kMarkSize - 2 * kInset);
    painter.setPen(QPen(colour, kPenWidth));
    switch (mark) {
    case Mark::Disc:
        // Only the disc is filled. The other shapes are drawn with the fresh painter's default
        // empty brush.
        painter.setBrush(colour);
        painter.drawEllipse(box);
        break;
    case Mark::Ring:
        painter.drawEllipse(box);
        break;
    case Mark::Cross:
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    case Mark::Triangle: {
        QPainterPath path;
        // Apex at the top middle, base along the bottom edge.
        path.moveTo(box.center().x(), box.top());
        path.lineTo(box.bottomRight());
        path.lineTo(box.bottomLeft());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case Mark::Square:
        painter.drawRect(box);
        break;
    case Mark::None:
        break;
    }
}

} // namespace

QColor ToneQColor(DeviceEvents::Tone tone)
{
    // Inherit gives a default-constructed, invalid QColor.
    if (tone == DeviceEvents::Tone::Inherit)
        return {};
    const DeviceEvents::Rgb rgb = DeviceEvents::ToneColour(tone);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QIcon StateMarkIcon(int state)
{
    const DeviceEvents::StateLook look = DeviceEvents::LookOfState(state);
    if (look.mark == DeviceEvents::Mark::None)
        return {};
    // Drawn once per state: lists repaint rows often.
    static QHash<int, QIcon> drawn;
    const auto found = drawn.constFind(state);
    if (found != drawn.constEnd())
        return *found;
    QPixmap pixmap(kMarkSize, kMarkSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawMark(painter, look.mark, ToneQColor(look.tone));
    painter.end();
    // insert returns an iterator to the stored icon, which is what is returned. The cache is keyed
    // by state number, so two states with the same look are drawn separately.
    return *drawn.insert(state, QIcon(pixmap));
}
