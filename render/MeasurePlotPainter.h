// What every picture of a measurement window shares (power spectrum, pulse
// interval and length histograms): the plot area inside margins given in
// twips, its frame, the level or count axis at the left and the frequency or
// time axis at the bottom with their ticks and labels, and the foot line
// (a message at the left, a text at the right). A family's painter derives
// from it, says where its ticks go and what its foot says, and paints only
// its data.
//
// Sizes are given in twips (1/1440 inch) and drawn at `unitsPerTwip` device
// units per twip; the screen uses 1/15 (96 dpi). Pictures draw into any
// QPainter and rectangle, so that the window, the clipboard copy, printing
// and the command-line tool show the same picture.
#pragma once

#include <QFont>
#include <QRectF>

#include <string>
#include <vector>

class QPainter;

// The layout of a family's picture.
struct MeasurePlotFrame {
    double leftTwips = 0, topTwips = 0, rightTwips = 0, bottomTwips = 0;  // plot area inside the target
    double leftPixels = 0;         // added to the left margin, device units
    double footTwips = 0;          // height of the foot line at the bottom of the target
    bool box = true;               // the plot area framed all round; else its left and bottom axes only
    bool clearFoot = false;        // the foot line painted white before its texts
    double levelLabelGapTwips = 0;  // between a left tick and its label
};

// A tick of an axis: at device y (left axis) or x (bottom axis).
struct MeasureTick {
    double at = 0;
    double lengthTwips = 0;
    std::string label;  // none when empty
};

class MeasurePlotPainter {
public:
    virtual ~MeasurePlotPainter() = default;

    // Background, the data under the axes, frame and ticks, the data over
    // the axes, the foot line.
    void paint(QPainter& p) const;

    // The plot area in device units.
    const QRectF& plotArea() const { return m_area; }

protected:
    // `target` in device units.
    MeasurePlotPainter(const QRectF& target, double unitsPerTwip, const MeasurePlotFrame& frame);
    MeasurePlotPainter(const MeasurePlotPainter&) = default;
    MeasurePlotPainter& operator=(const MeasurePlotPainter&) = delete;

    virtual void drawUnderAxes(QPainter&) const {}
    virtual std::vector<MeasureTick> leftTicks() const = 0;
    virtual std::vector<MeasureTick> bottomTicks() const = 0;
    virtual void drawOverAxes(QPainter&) const {}
    virtual std::string footLeft() const = 0;
    virtual std::string footRight() const = 0;

    double scale() const { return m_scale; }

private:
    QFont font() const;
    void drawAxes(QPainter& p) const;
    void drawFoot(QPainter& p) const;

    MeasurePlotFrame m_frame;
    QRectF m_target;
    double m_scale;
    QRectF m_area;
    QRectF m_foot;
};
