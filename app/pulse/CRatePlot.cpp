#include "pulse/CRatePlot.h"

#include "core/NumberText.h"

#include <cmath>

namespace {

// Time and count at `at`, the count by `countFormat`.
std::string pointText(const RatePicture& pic, const RatePlotPainter& rp, QPointF at, const char* countFormat)
{
    const double t = rp.timeAtX(at.x());
    const long long count = std::llround(rp.countAtY(at.y()));
    const std::int64_t step = pic.histogram ? pic.histogram->axisRangeUs : 1000;
    char buf[48];
    vkit::snprintfC(buf, sizeof buf, countFormat, count);
    return rateTimeLabel(static_cast<std::int64_t>(std::llround(t)), step, RateTimeText::Readout) + buf;
}

}  // namespace

std::string RatePlotKind::click(Picture& pic, const Painter& rp, QPointF at)
{
    pic.marker = at;
    return pointText(pic, rp, at, " #%lld");
}

std::string RatePlotKind::hover(const Picture& pic, const Painter& rp, QPointF at)
{
    return pointText(pic, rp, at, ", #%lld ");
}
