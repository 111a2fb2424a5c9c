#include "display/CMeasurePlot.h"

#include <QMouseEvent>
#include <QPainter>

CMeasurePlot::CMeasurePlot(const QString& accessibleName, const MeasurePlotPointer& pointer, QWidget* parent)
    : QWidget(parent), m_pointer(pointer)
{
    setObjectName(QStringLiteral("VpChild"));
    setAccessibleName(accessibleName);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMeasurePlot::setMessage(const std::string& text)
{
    m_message = text;
    messageLine() = text;
    update();
}

void CMeasurePlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPlot(p);
}

void CMeasurePlot::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton || !plotArea().contains(at))
        return;
    const std::string text = click(at);
    if (m_pointer.clickStays)
        m_message = text;
    messageLine() = text;
    setAccessibleDescription(QString::fromStdString(text));
    update();
}

void CMeasurePlot::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (!plotArea().contains(at)) {
        unsetCursor();
        const std::string outside = m_pointer.outsideShowsMessage ? m_message : std::string();
        if (messageLine() != outside) {
            messageLine() = outside;
            update();
        }
        return;
    }
    setCursor(Qt::CrossCursor);
    messageLine() = hover(at);
    if (m_pointer.describesHover)
        setAccessibleDescription(QString::fromStdString(messageLine()));
    update();
}

void CMeasurePlot::leaveEvent(QEvent*)
{
    unsetCursor();
    messageLine() = m_message;
    update();
}
