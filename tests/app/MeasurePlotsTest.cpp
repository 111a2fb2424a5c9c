// The plots of the measurement windows (power spectrum, pulse histograms):
// their pictures pinned by hash at fixed sizes and scales, and what the
// pointer does to their message line. The pictures carry every part a plot
// draws (frame, both axes with ticks and labels, data, cursor or marker,
// message and range texts), so that any change of a pixel shows.
#include "AppTestSupport.h"

#include "power/CPowerPlot.h"
#include "pulse/CRatePlot.h"

#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

std::string hashOf(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(QByteArrayView(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
    return h.result().toHex().left(16).toStdString();
}

// The hashes below hold for the text the plots' font gives on the machine
// they were taken on, with its Qt: this picture of that text says whether
// they apply here.
std::string fontPrint()
{
    QImage img(240, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QPointF(2, 16), QStringLiteral("0123456789 -.,# kHz dB ms \u00b5s V\u00b2"));
    p.end();
    return std::string(qVersion()) + " " + hashOf(img);
}
const char* const kFontPrint = "6.4.2 1883751025861a13";

PowerResult spectrum()
{
    PowerResult r;
    r.fftSize = 256;
    r.rateHz = 384000;
    r.start = 1000;
    r.end = 60000;
    r.power.resize(129);
    for (std::size_t i = 0; i < r.power.size(); ++i) {
        const double d = static_cast<double>(i) - 27;
        r.power[i] = 1e-7 * (1 + static_cast<double>(i % 5)) + 0.4 / (1 + d * d);
    }
    r.complete = true;
    return r;
}

RateHistogram histogram()
{
    RateHistogram h;
    h.lastBar = 12;
    const int counts[] = {0, 3, 7, 12, 9, 4, 0, 2, 1, 0, 0, 5, 1};
    for (int k = 0; k <= 12; ++k)
        h.counts[static_cast<std::size_t>(k)] = counts[k];
    h.highestCount = 12;
    h.total = 44;
    h.startUs = 10000;
    h.endUs = 130000;
    h.barWidthUs = 10000;
    h.axisRangeUs = 10000;
    h.countTickStep = 1;
    return h;
}

struct Fixture {
    PowerResult power = spectrum();
    RateHistogram hist = histogram();
    RateHistogram pending;  // countTickStep 0: still calculating

    PowerPicture powerPicture(bool log) const
    {
        PowerPicture pic;
        pic.result = &power;
        pic.parms.m_logScale = log;
        pic.parms.m_maxFrequency = 120000;
        pic.parms.m_minFrequency = 5000;
        pic.rateHz = 384000;
        pic.message = "Calculating... 40 %";
        pic.startMicros = 2604;
        pic.endMicros = 156250;
        pic.showRange = true;
        pic.cursor = QPointF(40000, log ? -30 : 0.2);
        return pic;
    }
    RatePicture ratePicture(const RateHistogram* h) const
    {
        RatePicture pic;
        pic.histogram = h;
        pic.status = "Calculating...";
        pic.rangeText = "     0.100 s - 1.250 s";
        pic.marker = QPointF(150, 90);
        return pic;
    }
};

template <class Painter, class Picture>
QImage drawn(const Picture& pic, QSize size, double unitsPerTwip)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter p(&img);
    Painter(pic, QRectF(QPointF(0, 0), QSizeF(size)), unitsPerTwip).paint(p);
    return img;
}

template <class Plot, class Picture>
QImage onScreen(const Picture& pic, QSize size)
{
    Plot plot;
    plot.resize(size);
    plot.picture() = pic;
    return plot.grab().toImage();
}

// What the clipboard, printing and export draw of a plot's picture: no
// message line, and for a histogram no marker.
template <class Plot, class Picture>
QImage copied(const Picture& pic, QSize size, double unitsPerTwip)
{
    Plot plot;
    plot.picture() = pic;
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter p(&img);
    plot.paintCopy(p, QRectF(QPointF(0, 0), QSizeF(size)), unitsPerTwip);
    return img;
}

TEST(MeasureWindowsPlots, PicturesStayPixelForPixelTheSame)
{
    if (fontPrint() != kFontPrint)
        GTEST_SKIP() << "another font or Qt draws the text here (" << fontPrint() << ")";
    const Fixture f;
    struct Case {
        const char* what;
        std::function<QImage()> draw;
        const char* hash;
    } cases[] = {
        {"power, log, window", [&] { return onScreen<CPowerPlot>(f.powerPicture(true), QSize(520, 220)); }, "e8fd2648fb9ef069"},
        {"power, linear, print scale",
         [&] { return drawn<PowerPlotPainter>(f.powerPicture(false), QSize(1800, 800), 0.25); }, "3577e110e769a9d2"},
        {"power, copy", [&] { return copied<CPowerPlot>(f.powerPicture(true), QSize(1800, 800), 0.25); }, "b355a73d43f32810"},
        {"power, tiny", [&] { return drawn<PowerPlotPainter>(f.powerPicture(true), QSize(40, 30), 1.0 / 15); }, "36bd3cae3b01cee9"},
        {"rate, window", [&] { return onScreen<CRatePlot>(f.ratePicture(&f.hist), QSize(420, 220)); }, "50e9701ed0503a77"},
        {"rate, print scale", [&] { return drawn<RatePlotPainter>(f.ratePicture(&f.hist), QSize(1600, 800), 0.25); },
         "d0faa0413c7e9223"},
        {"rate, copy", [&] { return copied<CRatePlot>(f.ratePicture(&f.hist), QSize(1600, 800), 0.25); }, "70e6ba6ab54d122b"},
        {"rate, pending", [&] { return drawn<RatePlotPainter>(f.ratePicture(&f.pending), QSize(420, 220), 1.0 / 15); },
         "f59284c86889b900"},
        {"rate, tiny", [&] { return drawn<RatePlotPainter>(f.ratePicture(&f.hist), QSize(40, 30), 1.0 / 15); },
         "9f3472eec5d36efe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashOf(c.draw()), c.hash) << c.what;
}

// The pointer over a plot: a read-out while it is over the plot area, the
// message outside and after it leaves; a click places the cursor (power) or
// the marker (histogram). What screen readers get stays as it is.
TEST(MeasureWindowsPlots, ThePointerShowsReadOutsAndGivesTheMessageBack)
{
    const Fixture f;
    struct Plot {
        const char* what;
        std::unique_ptr<QWidget> widget;
        QString accessibleName;
        std::function<void(const std::string&)> setMessage;
        std::function<std::string()> line;  // what the message line shows
        std::function<QRectF()> area;
        std::function<bool()> placed;  // the cursor or marker is set
        bool clickStays;               // the click's read-out stays after the pointer leaves
        bool outsideShowsMessage;      // outside the area the message line shows the message (else nothing)
        bool describesHover;           // the hover read-out is the plot's accessible description
    };
    auto* power = new CPowerPlot;
    power->picture() = f.powerPicture(true);
    power->picture().cursor.reset();
    auto* rate = new CRatePlot;
    rate->picture() = f.ratePicture(&f.hist);
    rate->picture().marker.reset();
    Plot plots[] = {
        {"power", std::unique_ptr<QWidget>(power), QStringLiteral("Power spectrum plot"),
         [power](const std::string& s) { power->setMessage(s); }, [power] { return power->picture().message; },
         [power] { return power->painterForSize().plotArea(); }, [power] { return power->picture().cursor.has_value(); },
         false, true, true},
        {"rate", std::unique_ptr<QWidget>(rate), QStringLiteral("Histogram plot"),
         [rate](const std::string& s) { rate->setMessage(s); }, [rate] { return rate->picture().status; },
         [rate] { return rate->painterForSize().plotArea(); }, [rate] { return rate->picture().marker.has_value(); },
         true, false, false},
    };
    for (Plot& c : plots) {
        SCOPED_TRACE(c.what);
        QWidget* w = c.widget.get();
        w->resize(480, 240);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), c.accessibleName);
        EXPECT_EQ(iface->role(), QAccessible::Client);
        EXPECT_EQ(w->objectName(), QStringLiteral("VpChild"));

        c.setMessage("Ready");
        EXPECT_EQ(c.line(), "Ready");
        const QPoint inside = c.area().center().toPoint();
        const QPoint outside(2, 2);
        ASSERT_FALSE(c.area().contains(outside));
        const auto move = [w](QPoint at) {
            QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(w, &e);
        };

        move(inside);
        const std::string hover = c.line();
        EXPECT_NE(hover, "Ready");
        EXPECT_FALSE(hover.empty());
        EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(w->accessibleDescription().toStdString(), c.describesHover ? hover : "");

        QTest::mouseClick(w, Qt::RightButton, {}, inside);
        EXPECT_FALSE(c.placed()) << "only the left button places";
        QTest::mouseClick(w, Qt::LeftButton, {}, outside);
        EXPECT_FALSE(c.placed()) << "only inside the plot area";
        QTest::mouseClick(w, Qt::LeftButton, {}, inside);
        EXPECT_TRUE(c.placed());
        const std::string clicked = c.line();
        EXPECT_FALSE(clicked.empty());
        EXPECT_NE(clicked, "Ready");
        EXPECT_EQ(w->accessibleDescription().toStdString(), clicked);

        move(outside);
        EXPECT_EQ(c.line(), c.outsideShowsMessage ? "Ready" : "");
        EXPECT_NE(w->cursor().shape(), Qt::CrossCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        EXPECT_EQ(c.line(), c.clickStays ? clicked : "Ready");
    }
}

}  // namespace
