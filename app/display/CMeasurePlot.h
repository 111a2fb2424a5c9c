// The plot of a measurement window (power spectrum, pulse interval and pulse
// length histograms): a widget filling the window that holds the family's
// picture, draws it through the family's painter (a MeasurePlotPainter) at
// its own size, and shows read-outs under the pointer in the picture's
// message line. A click inside the plot area places the family's cursor or
// marker.
//
// A family says what its plot is in a small kind:
//
//   struct PowerPlotKind {
//       using Picture = PowerPicture;          // what is drawn
//       using Painter = PowerPlotPainter;      // Painter(picture, target) draws it
//       static QString accessibleName();
//       static MeasurePlotPointer pointer();   // how read-outs and the message take turns
//       static std::string& messageLine(Picture&);
//       // What copies, printing and export leave out besides the message line.
//       static void leaveOutOfCopies(Picture&);
//       // A left click inside the plot area at `at`: places the cursor; the read-out.
//       static std::string click(Picture&, const Painter&, QPointF at);
//       // The read-out of the pointer at `at` inside the plot area.
//       static std::string hover(const Picture&, const Painter&, QPointF at);
//   };
//   using CPowerPlot = CMeasurePlotOf<PowerPlotKind>;
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <string>

class QPainter;

// How a plot's read-outs and its message share the message line.
struct MeasurePlotPointer {
    // A click's read-out stays as the message when the pointer has gone
    // (else the message comes back).
    bool clickStays = false;
    // Outside the plot area the line shows the message (else nothing).
    bool outsideShowsMessage = true;
    // The read-out under the pointer is the plot's accessible description
    // too (a click's always is).
    bool describesHover = true;
};

class CMeasurePlot : public QWidget {
    Q_OBJECT
public:
    // The message line when no read-out is shown ("Calculating...").
    void setMessage(const std::string& text);
    // The picture changed: the plot repaints.
    void pictureChanged() { update(); }
    // The picture as the clipboard copy, printing and export show it (no
    // message line, no read-out) into any painter and rectangle.
    virtual void paintCopy(QPainter& p, const QRectF& target, double unitsPerTwip) const = 0;

protected:
    CMeasurePlot(const QString& accessibleName, const MeasurePlotPointer& pointer, QWidget* parent);

    // The family's picture through its painter at the plot's size.
    virtual void paintPlot(QPainter& p) const = 0;
    virtual QRectF plotArea() const = 0;
    virtual std::string& messageLine() = 0;
    virtual std::string click(QPointF at) = 0;
    virtual std::string hover(QPointF at) const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MeasurePlotPointer m_pointer;
    std::string m_message;
};

template <class Kind>
class CMeasurePlotOf final : public CMeasurePlot {
public:
    using Picture = typename Kind::Picture;
    using Painter = typename Kind::Painter;

    explicit CMeasurePlotOf(QWidget* parent = nullptr) : CMeasurePlot(Kind::accessibleName(), Kind::pointer(), parent) {}

    // What is drawn; call pictureChanged() after a change.
    Picture& picture() { return m_picture; }
    const Picture& picture() const { return m_picture; }
    // The painter for the plot's current size.
    Painter painterForSize() const { return Painter(m_picture, QRectF(rect())); }

    void paintCopy(QPainter& p, const QRectF& target, double unitsPerTwip) const override
    {
        Picture copy = m_picture;
        Kind::messageLine(copy).clear();
        Kind::leaveOutOfCopies(copy);
        Painter(copy, target, unitsPerTwip).paint(p);
    }

private:
    void paintPlot(QPainter& p) const override { painterForSize().paint(p); }
    QRectF plotArea() const override { return painterForSize().plotArea(); }
    std::string& messageLine() override { return Kind::messageLine(m_picture); }
    std::string click(QPointF at) override { return Kind::click(m_picture, painterForSize(), at); }
    std::string hover(QPointF at) const override { return Kind::hover(m_picture, painterForSize(), at); }

    Picture m_picture;
};
