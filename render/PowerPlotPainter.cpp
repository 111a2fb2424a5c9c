#include "render/PowerPlotPainter.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The frame: room for the level labels at the left, the frequency labels and
// the status line at the bottom.
constexpr MeasurePlotFrame kPowerFrame{.leftTwips = 80 * 8,
                                       .topTwips = 140,
                                       .rightTwips = 120,
                                       .bottomTwips = 8 * 40 + 340,
                                       .leftPixels = 5,
                                       .footTwips = 240,
                                       .box = true,
                                       .clearFoot = true,
                                       .levelLabelGapTwips = 40};

}  // namespace

PowerPlotPainter::PowerPlotPainter(const PowerPicture& picture, const QRectF& target, double unitsPerTwip)
    : MeasurePlotPainter(target, unitsPerTwip, kPowerFrame), m_pic(picture)
{
    const double rate = picture.result && picture.result->rateHz > 0 ? picture.result->rateHz : picture.rateHz;
    m_range = powerFrequencyRange(picture.parms, rate > 0 ? rate : 2);
}

double PowerPlotPainter::levelMin() const
{
    return m_pic.parms.m_logScale ? m_pic.parms.m_zeroDB : m_pic.parms.m_zeroV;
}

double PowerPlotPainter::levelMax() const
{
    return m_pic.parms.m_logScale ? m_pic.parms.m_maxDB : m_pic.parms.m_maxV;
}

double PowerPlotPainter::xOfFrequency(double hz) const
{
    const QRectF& area = plotArea();
    const double w = m_range.maxHz - m_range.minHz;
    if (!(w > 0))
        return area.left();
    const double x = std::floor((hz - m_range.minHz) * (area.width() - 2) / w + 0.5) + area.left();
    return std::clamp(x, area.left(), area.right());
}

double PowerPlotPainter::binX(int bin) const
{
    const QRectF& area = plotArea();
    const PowerResult* r = m_pic.result;
    const double x = xOfFrequency(r ? r->binFrequency(bin) : 0);
    if (!r || r->fftSize <= 0)
        return x;
    const auto width = static_cast<std::int64_t>(area.width());
    const std::int64_t b = 2 * width / r->fftSize + 1;
    return std::min(x + static_cast<double>(b / 2 + 1), area.right());
}

double PowerPlotPainter::frequencyAtX(double x) const
{
    const QRectF& area = plotArea();
    const double span = area.width() - 2;
    if (!(span > 0))
        return m_range.minHz;
    return m_range.minHz + (x - area.left()) * (m_range.maxHz - m_range.minHz) / span;
}

double PowerPlotPainter::yOfLevel(double level) const
{
    const QRectF& area = plotArea();
    const double span = levelMax() - levelMin();
    if (!(span > 0) || std::isnan(level))
        return area.bottom();
    if (std::isinf(level))
        return level < 0 ? area.bottom() : area.top();
    const double y = area.bottom() - (level - levelMin()) / span * area.height();
    return std::clamp(y, area.top(), area.bottom());
}

double PowerPlotPainter::levelAtY(double y) const
{
    const QRectF& area = plotArea();
    if (!(area.height() > 0))
        return levelMin();
    return levelMin() + (area.bottom() - y) / area.height() * (levelMax() - levelMin());
}

int PowerPlotPainter::peakBin() const
{
    const PowerResult* r = m_pic.result;
    if (!r || r->power.empty() || r->fftSize <= 0)
        return -1;
    int best = -1;
    for (int b = 1; b < r->fftSize / 2; ++b) {
        const double f = r->binFrequency(b);
        if (f < m_range.minHz || f > m_range.maxHz)
            continue;
        if (best < 0 || r->power[static_cast<std::size_t>(b)] > r->power[static_cast<std::size_t>(best)])
            best = b;
    }
    return best;
}

std::vector<MeasureTick> PowerPlotPainter::leftTicks() const
{
    std::vector<MeasureTick> ticks;
    for (const PowerTick& t : powerLevelTicks(m_pic.parms))
        ticks.push_back({yOfLevel(t.value), 60, t.label});
    return ticks;
}

std::vector<MeasureTick> PowerPlotPainter::bottomTicks() const
{
    std::vector<MeasureTick> ticks;
    for (const PowerTick& t : powerFrequencyTicks(m_range))
        ticks.push_back({xOfFrequency(t.value), t.labelled ? 100.0 : 60.0, t.labelled ? t.label : std::string()});
    return ticks;
}

std::string PowerPlotPainter::footRight() const
{
    return m_pic.showRange ? powerTimeRangeText(m_pic.startMicros, m_pic.endMicros) : std::string();
}

void PowerPlotPainter::drawOverAxes(QPainter& p) const
{
    // The curve, and the cursor with it (neither without a result).
    const PowerResult* r = m_pic.result;
    if (!r || r->power.size() < 2 || r->fftSize <= 0)
        return;
    const QRectF& area = plotArea();
    const int n = r->fftSize;
    QPolygonF line;
    line.reserve(n / 2 + 1);
    line << QPointF(area.left(), area.bottom());
    for (int i = 1; i < n / 2; ++i) {
        const double f = r->binFrequency(i);
        if (f < m_range.minHz || f > m_range.maxHz)
            continue;
        const double x = binX(i);
        const double level = powerLevel(r->power[static_cast<std::size_t>(i)], m_pic.parms.m_logScale);
        line << QPointF(x, yOfLevel(level));
    }
    p.save();
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 160), std::max(1.0, 15 * scale())));
    p.drawPolyline(line);
    p.restore();

    if (m_pic.cursor) {
        const double x = xOfFrequency(m_pic.cursor->x());
        const double y = yOfLevel(m_pic.cursor->y());
        const double arm = 20;
        p.setPen(QPen(QColor(200, 0, 0), 0));
        p.drawLine(QPointF(std::max(area.left(), x - arm), y), QPointF(std::min(area.right(), x + arm), y));
        p.drawLine(QPointF(x, std::max(area.top(), y - arm)), QPointF(x, std::min(area.bottom(), y + arm)));
    }
}
