#include "render/RatePlotPainter.h"

#include "display/PlotAxes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The frame: the count axis and the time axis only, room for their labels
// and the foot line.
constexpr MeasurePlotFrame kRateFrame{
    .leftTwips = 800, .topTwips = 200, .rightTwips = 450, .bottomTwips = 700, .footTwips = 260, .box = false};

// Labelled every k-th tick: 5 with ten ticks or more, 2 with more than four.
int labelEvery(std::int64_t ticks)
{
    return ticks >= 10 ? 5 : ticks > 4 ? 2 : 1;
}

}  // namespace

std::string rateTimeLabel(std::int64_t micros, std::int64_t stepMicros, RateTimeText kind)
{
    // The analysis plot's time-label formatter, its label type chosen from the step.
    const std::int64_t stepNs = std::max<std::int64_t>(1, stepMicros) * 1000;
    const int type = kind == RateTimeText::Readout ? fineTimeLabelTypeFor(stepNs) : timeLabelTypeFor(stepNs);
    std::string s = formatTimeValue(micros * 1000, type);
    if (kind != RateTimeText::Number)
        s += std::string(" ") + timeUnitText(type);
    return s;
}

RatePlotPainter::RatePlotPainter(const RatePicture& picture, const QRectF& target, double unitsPerTwip)
    : MeasurePlotPainter(target, unitsPerTwip, kRateFrame), m_pic(picture)
{
}

double RatePlotPainter::timeAtX(double x) const
{
    const QRectF& area = plotArea();
    const RateHistogram* h = m_pic.histogram;
    if (!h || !(area.width() > 0))
        return 0;
    return static_cast<double>(h->startUs) +
           (x - area.left()) / area.width() * static_cast<double>(h->endUs - h->startUs);
}

double RatePlotPainter::countAtY(double y) const
{
    const QRectF& area = plotArea();
    const RateHistogram* h = m_pic.histogram;
    if (!h || !(area.height() > 0))
        return 0;
    return (area.bottom() - y) / area.height() * std::max<std::int32_t>(1, h->highestCount);
}

int RatePlotPainter::barAtX(double x) const
{
    const QRectF& area = plotArea();
    const RateHistogram* h = m_pic.histogram;
    if (!h || h->lastBar < 1 || x < area.left() || x >= area.right())
        return 0;
    const int bar = 1 + static_cast<int>((x - area.left()) / area.width() * h->lastBar);
    return std::clamp(bar, 1, h->lastBar);
}

const RateHistogram* RatePlotPainter::shown() const
{
    const RateHistogram* h = m_pic.histogram;
    return h && !h->pending() ? h : nullptr;
}

void RatePlotPainter::drawUnderAxes(QPainter& p) const
{
    const RateHistogram* h = shown();
    if (!h || h->lastBar < 1)
        return;
    const QRectF& area = plotArea();
    const double highest = std::max<std::int32_t>(1, h->highestCount);
    const double w = area.width() / h->lastBar;
    for (int k = 1; k <= h->lastBar; ++k) {
        const double c = h->counts[static_cast<std::size_t>(k)];
        if (c <= 0)
            continue;
        const double top = area.bottom() - std::min(1.0, c / highest) * area.height();
        p.fillRect(QRectF(QPointF(area.left() + (k - 1) * w, top), QPointF(area.left() + k * w, area.bottom())),
                   Qt::black);
    }
}

std::vector<MeasureTick> RatePlotPainter::leftTicks() const
{
    // Short ticks every NiceStep(highest), longer labelled ticks every k-th.
    std::vector<MeasureTick> ticks;
    const RateHistogram* h = shown();
    if (!h)
        return ticks;
    const QRectF& area = plotArea();
    const std::int64_t highest = std::max<std::int32_t>(1, h->highestCount);
    const std::int64_t cstep = std::max<std::int64_t>(1, h->countTickStep);
    const std::int64_t cticks = highest / cstep + 1;
    const int ck = labelEvery(cticks);
    for (std::int64_t i = 0; i < cticks && i < 2000; ++i) {
        const double y = area.bottom() - static_cast<double>(i * cstep) / static_cast<double>(highest) * area.height();
        const bool labelled = i % ck == 0;
        ticks.push_back({y, labelled ? 100.0 : 50.0, labelled ? std::to_string(i * cstep) + " " : std::string()});
    }
    return ticks;
}

std::vector<MeasureTick> RatePlotPainter::bottomTicks() const
{
    // From start to end, a tick every axis-range step.
    std::vector<MeasureTick> ticks;
    const RateHistogram* h = shown();
    if (!h)
        return ticks;
    const QRectF& area = plotArea();
    const std::int64_t span = h->endUs - h->startUs;
    const std::int64_t tstep = std::max<std::int64_t>(1, h->axisRangeUs);
    if (span <= 0)
        return ticks;
    const std::int64_t tticks = span / tstep + 1;
    const int tk = labelEvery(tticks);
    const std::int64_t count = std::min<std::int64_t>(tticks, 2000);
    const std::int64_t lastLabelled = (count - 1) / tk * tk;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t t = i * tstep;
        const double x = area.left() + static_cast<double>(t) / static_cast<double>(span) * area.width();
        const bool labelled = i % tk == 0;
        // Labels in the axis range's label type; the last one carries the unit.
        ticks.push_back({x, labelled ? 100.0 : 50.0,
                         labelled ? rateTimeLabel(h->startUs + t, tstep,
                                                  i == lastLabelled ? RateTimeText::Label : RateTimeText::Number)
                                  : std::string()});
    }
    return ticks;
}

void RatePlotPainter::drawOverAxes(QPainter& p) const
{
    // The marker goes with a time axis (none before a result or over no time).
    const RateHistogram* h = shown();
    if (!h || h->endUs - h->startUs <= 0 || !m_pic.marker)
        return;
    p.setPen(QPen(QColor(200, 0, 0), 0));
    const QPointF c = *m_pic.marker;
    p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
}

std::string RatePlotPainter::footRight() const
{
    std::string right = m_pic.rangeText;
    if (m_pic.histogram && !m_pic.histogram->pending())
        right += m_pic.histogram->countText();
    return right;
}
