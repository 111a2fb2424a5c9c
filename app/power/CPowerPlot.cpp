#include "power/CPowerPlot.h"

std::string PowerPlotKind::click(Picture& pic, const Painter& pp, QPointF at)
{
    const double hz = pp.frequencyAtX(at.x());
    const double level = pp.levelAtY(at.y());
    pic.cursor = QPointF(hz, level);
    return powerClickReadout(hz, level, pic.parms, pp.range());
}

std::string PowerPlotKind::hover(const Picture& pic, const Painter& pp, QPointF at)
{
    const double hz = pp.frequencyAtX(at.x());
    const double level = pp.levelAtY(at.y());
    const bool set = pic.cursor.has_value();
    return powerMoveReadout(hz, level, pic.parms, pp.range(), set, set ? pic.cursor->x() : 0, set ? pic.cursor->y() : 0);
}
