// The picture of a power spectrum: the level axis, the frequency axis with
// its ticks and labels, the averaged spectrum as a curve, the measurement
// cursor and the status line (message at the left, analysed time range at the
// right), in the frame of every measurement picture (MeasurePlotPainter).
#pragma once

#include "power/PowerCalc.h"
#include "power/PowerScale.h"
#include "records/VesSettings.h"
#include "render/MeasurePlotPainter.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

struct PowerPicture {
    const PowerResult* result = nullptr;  // nothing drawn for the curve when null or empty
    VesPowerParms parms;
    double rateHz = 0;                    // effective rate (the frequency range without a result)
    std::string message;                  // left of the status line
    std::int64_t startMicros = 0;         // analysed range, real time
    std::int64_t endMicros = 0;
    bool showRange = false;
    std::optional<QPointF> cursor;        // measurement cursor: x = Hz, y = level on the window's scale
};

class PowerPlotPainter final : public MeasurePlotPainter {
public:
    // `target` in device units.
    PowerPlotPainter(const PowerPicture& picture, const QRectF& target, double unitsPerTwip = 1.0 / 15);

    const PowerFrequencyRange& range() const { return m_range; }
    double xOfFrequency(double hz) const;
    double frequencyAtX(double x) const;
    // The x of bin `bin`'s point on the curve: its frequency's x moved right
    // by half a bin's width plus one, b / 2 + 1 with b = 2 × width / N + 1
    // (whole pixels), so that the point stands in the middle of the bin.
    double binX(int bin) const;
    // Level on the window's scale (dB or V²) and back.
    double yOfLevel(double level) const;
    double levelAtY(double y) const;
    // The bin with the highest power in the frequency range (-1 without a result).
    int peakBin() const;

private:
    double levelMin() const;
    double levelMax() const;
    std::vector<MeasureTick> leftTicks() const override;
    std::vector<MeasureTick> bottomTicks() const override;
    void drawOverAxes(QPainter& p) const override;
    std::string footLeft() const override { return m_pic.message; }
    std::string footRight() const override;

    const PowerPicture& m_pic;
    PowerFrequencyRange m_range;
};
