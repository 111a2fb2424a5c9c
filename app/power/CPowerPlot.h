// The plot of a power spectrum window: draws the window's picture through
// render/PowerPlotPainter, sets the measurement cursor with a click and shows
// the read-out under the mouse in the status line.
#pragma once

#include "display/CMeasurePlot.h"
#include "render/PowerPlotPainter.h"

struct PowerPlotKind {
    using Picture = PowerPicture;
    using Painter = PowerPlotPainter;
    static QString accessibleName() { return QStringLiteral("Power spectrum plot"); }
    static MeasurePlotPointer pointer() { return {}; }
    static std::string& messageLine(Picture& pic) { return pic.message; }
    // The measurement cursor stays in copies.
    static void leaveOutOfCopies(Picture&) {}
    static std::string click(Picture& pic, const Painter& pp, QPointF at);
    static std::string hover(const Picture& pic, const Painter& pp, QPointF at);
};

using CPowerPlot = CMeasurePlotOf<PowerPlotKind>;
