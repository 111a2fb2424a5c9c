// The plot of a pulse interval or pulse length window: draws the histogram
// through render/RatePlotPainter; the pointer shows time and count under it,
// a click places a marker there and its read-out stays in the foot line.
#pragma once

#include "display/CMeasurePlot.h"
#include "render/RatePlotPainter.h"

struct RatePlotKind {
    using Picture = RatePicture;
    using Painter = RatePlotPainter;
    static QString accessibleName() { return QStringLiteral("Histogram plot"); }
    static MeasurePlotPointer pointer() { return {true, false, false}; }
    static std::string& messageLine(Picture& pic) { return pic.status; }
    static void leaveOutOfCopies(Picture& pic) { pic.marker.reset(); }
    static std::string click(Picture& pic, const Painter& rp, QPointF at);
    static std::string hover(const Picture& pic, const Painter& rp, QPointF at);
};

using CRatePlot = CMeasurePlotOf<RatePlotKind>;
