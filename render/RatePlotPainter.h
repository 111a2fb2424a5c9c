// The picture of a pulse interval or pulse length histogram: filled bars
// from bar 1 to N, the count axis with its ticks and labels, the time axis,
// and the two texts at the foot (status at the left; the analysed range and
// the count at the right), in the frame of every measurement picture
// (MeasurePlotPainter).
#pragma once

#include "pulse/RateHistogram.h"
#include "render/MeasurePlotPainter.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

struct RatePicture {
    const RateHistogram* histogram = nullptr;
    std::string status;                // left of the foot line
    std::string rangeText;             // "     0.10 s - 0.50 s", without the count
    std::optional<QPointF> marker;     // device point of the marker
};

class RatePlotPainter final : public MeasurePlotPainter {
public:
    RatePlotPainter(const RatePicture& picture, const QRectF& target, double unitsPerTwip = 1.0 / 15);

    // The time (µs) and count at a device point, interpolated across the plot.
    double timeAtX(double x) const;
    double countAtY(double y) const;
    // The bar under device x (1..N), 0 outside.
    int barAtX(double x) const;

private:
    // The histogram when it has a result to draw (null before).
    const RateHistogram* shown() const;
    void drawUnderAxes(QPainter& p) const override;
    std::vector<MeasureTick> leftTicks() const override;
    std::vector<MeasureTick> bottomTicks() const override;
    void drawOverAxes(QPainter& p) const override;
    std::string footLeft() const override { return m_pic.status; }
    std::string footRight() const override;

    const RatePicture& m_pic;
};

// A time on the histogram's axis by the analysis plot's time-label formatter:
// the number in the label type of the axis step (Number), with a blank and
// its unit (Label), or in the finer type of read-outs with its unit (Readout).
enum class RateTimeText { Number, Label, Readout };
std::string rateTimeLabel(std::int64_t micros, std::int64_t stepMicros, RateTimeText kind = RateTimeText::Label);
