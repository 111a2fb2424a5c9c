#include "render/MeasurePlotPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFontTwips = 160;  // 8 points
constexpr double kBottomLabelTwips = 120;  // from the axis to the top of a bottom label

}  // namespace

MeasurePlotPainter::MeasurePlotPainter(const QRectF& target, double unitsPerTwip, const MeasurePlotFrame& frame)
    : m_frame(frame), m_target(target), m_scale(unitsPerTwip > 0 ? unitsPerTwip : 1.0 / 15)
{
    const double left = target.left() + frame.leftTwips * m_scale + frame.leftPixels;
    const double top = target.top() + frame.topTwips * m_scale;
    // At least two units each way, however small the target.
    const double right = std::max(left + 2, target.right() - frame.rightTwips * m_scale);
    const double bottom = std::max(top + 2, target.bottom() - frame.bottomTwips * m_scale);
    m_area = QRectF(QPointF(left, top), QPointF(right, bottom));
    m_foot = QRectF(QPointF(target.left(), target.bottom() - frame.footTwips * m_scale), target.bottomRight());
}

QFont MeasurePlotPainter::font() const
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(std::max(6, static_cast<int>(std::lround(kFontTwips * m_scale))));
    return f;
}

void MeasurePlotPainter::paint(QPainter& p) const
{
    p.save();
    p.fillRect(m_target, Qt::white);
    drawUnderAxes(p);
    drawAxes(p);
    drawOverAxes(p);
    drawFoot(p);
    p.restore();
}

void MeasurePlotPainter::drawAxes(QPainter& p) const
{
    const QFont f = font();
    p.setFont(f);
    const QFontMetricsF fm(f);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    if (m_frame.box) {
        p.drawRect(m_area);
    } else {
        p.drawLine(m_area.bottomLeft(), m_area.topLeft());
        p.drawLine(m_area.bottomLeft(), m_area.bottomRight());
    }

    // Left: ticks out of the axis, labels right-aligned before them, centred on the tick.
    for (const MeasureTick& t : leftTicks()) {
        const double len = t.lengthTwips * m_scale;
        p.drawLine(QPointF(m_area.left() - len, t.at), QPointF(m_area.left(), t.at));
        if (!t.label.empty()) {
            const QString s = QString::fromStdString(t.label);
            const double w = fm.horizontalAdvance(s);
            p.drawText(QPointF(m_area.left() - m_frame.levelLabelGapTwips * m_scale - len - w, t.at + fm.ascent() / 2 - 1),
                       s);
        }
    }
    // Bottom: ticks down from the axis, labels centred below.
    for (const MeasureTick& t : bottomTicks()) {
        const double len = t.lengthTwips * m_scale;
        p.drawLine(QPointF(t.at, m_area.bottom()), QPointF(t.at, m_area.bottom() + len));
        if (!t.label.empty()) {
            const QString s = QString::fromStdString(t.label);
            const double w = fm.horizontalAdvance(s);
            p.drawText(QPointF(t.at - w / 2, m_area.bottom() + kBottomLabelTwips * m_scale + fm.ascent()), s);
        }
    }
}

void MeasurePlotPainter::drawFoot(QPainter& p) const
{
    if (m_frame.clearFoot)
        p.fillRect(m_foot, Qt::white);
    const QFont f = font();
    p.setFont(f);
    const QFontMetricsF fm(f);
    p.setPen(Qt::black);
    const double base = m_foot.top() + (m_foot.height() + fm.ascent() - fm.descent()) / 2;
    p.drawText(QPointF(m_foot.left() + 4, base), QString::fromStdString(footLeft()));
    const QString right = QString::fromStdString(footRight());
    if (!right.isEmpty())
        p.drawText(QPointF(m_foot.right() - 4 - fm.horizontalAdvance(right), base), right);
}
