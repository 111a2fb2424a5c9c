// The running program under a stream of random user actions: menu commands
// pressed through the accessibility interfaces of the menu bar (as a screen
// reader presses them), clicks, right-clicks and drags in the view's plot and
// in the measurement windows, wheel turns and keys, each with random
// modifiers; every pop-up menu either chooses one of its rows or goes, every
// dialog is dismissed as it appears. After every action
// the program must still be there and every document's length must be what
// its sample store holds; the recording file it started with is never
// touched (the save dialogs are cancelled).
//
// The seed is fixed; each action is printed, so that a failure can be
// replayed. VES_RANDOM_ACTIONS sets the number of actions (default 150),
// VES_RANDOM_SEED the seed, VES_RANDOM_MINUTES a running time instead. Under
// Xvfb:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/app/test_app --gtest_filter='RandomActions*'
#include "AppTestSupport.h"

#include "commands/CommandTable.h"
#include "display/CAnaPlot.h"
#include "display/CMeasureWnd.h"
#include "display/CVesAnaView.h"
#include "document/CVesSoundDoc.h"
#include "shell/CAppDocument.h"
#include "shell/CMainFrame.h"
#include "shell/CVesSoundApp.h"
#include "soundio/SoundSystem.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class RandomActionsTest : public apptest::AppTest {
protected:
    void SetUp() override
    {
        // Playback goes to a file, not to a sound card.
        const std::string conf = dir.file("alsa.conf");
        std::ofstream(conf) << "pcm.default { type file slave.pcm { type null } file \"" << dir.file("out.raw")
                            << "\" format \"raw\" }\n";
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }
    void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }
};

// The menu rows a screen reader finds under the menu bar: every item
// without a submenu, with its command number (0 for rows that are not
// commands, such as the mark lists).
struct MenuRow {
    QAccessibleInterface* iface;
    int id;
};

void collectRows(QAccessibleInterface* iface, std::vector<MenuRow>& rows, int depth = 0)
{
    if (!iface || depth > 6)
        return;
    const int n = iface->childCount();
    if (iface->role() == QAccessible::MenuItem && n == 0) {
        auto* action = qobject_cast<QAction*>(iface->object());
        if (action && !action->isSeparator())
            rows.push_back({iface, action->data().toInt()});
        return;
    }
    for (int i = 0; i < n; ++i)
        collectRows(iface->child(i), rows, depth + 1);
}

// The plots of the measurement windows that are open.
std::vector<QWidget*> measurePlots()
{
    std::vector<QWidget*> plots;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<CMeasureWnd*>(w); m && m->isVisible() && m->layout() && m->layout()->count() > 0)
            if (QWidget* plot = m->layout()->itemAt(0)->widget())
                plots.push_back(plot);
    return plots;
}

// Commands with effects outside the program (printers, browsers, devices) or
// that end it.
const std::set<int> kLeftOut = {cmd::AppExit,          cmd::FilePrintDirect, cmd::HelpLocal,   cmd::HelpWeb,
                                cmd::HomePage,         cmd::RecordSound,     cmd::AutomaticRecording,
                                cmd::HighSpeedPlayback, cmd::SoundDevices,   cmd::FileSave,     cmd::OpenAtStartUp,
                                cmd::DetectorFileManagement};

TEST_F(RandomActionsTest, TheProgramSurvivesRandomActionsAndKeepsItsSamples)
{
    const std::string wav = dir.file("night.wav");
    apptest::writeToneWave(wav, 192000, 0.5, 30000);
    const std::vector<char> original = fileBytes(wav);
    start({wav});
    startSoundDevices("", "");
    apptest::processEvents();

    const unsigned seed = static_cast<unsigned>(envInt("VES_RANDOM_SEED", 20261211));
    // VES_RANDOM_MINUTES runs for that long instead (for the long runs under
    // the sanitizers), with as many actions as fit.
    const int minutes = envInt("VES_RANDOM_MINUTES", 0);
    const int actions = minutes > 0 ? envInt("VES_RANDOM_ACTIONS", std::numeric_limits<int>::max())
                                    : envInt("VES_RANDOM_ACTIONS", 150);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
    // A pop-up menu either chooses one of its enabled rows, as a user would
    // with the keys, or goes; every modal dialog goes as soon as it shows.
    std::mt19937 menuRng(seed + 1);
    QTimer dismisser;
    dismisser.setInterval(10);
    QObject::connect(&dismisser, &QTimer::timeout, [&menuRng] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            auto* menu = qobject_cast<QMenu*>(popup);
            std::vector<QAction*> rows;
            if (menu)
                for (QAction* a : menu->actions())
                    if (a->isEnabled() && !a->isSeparator() && !a->menu() && !kLeftOut.count(a->data().toInt()))
                        rows.push_back(a);
            if (!rows.empty() && menuRng() % 2 == 0) {
                QAction* a = rows[menuRng() % rows.size()];
                std::cout << "  menu row \"" << a->text().toStdString() << '"' << std::endl;
                menu->setActiveAction(a);
                // Posted: what the row opens must not run inside this timer,
                // which then could not dismiss it.
                QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            } else {
                popup->close();
            }
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->close();
        }
    });
    dismisser.start();

    QMenuBar* menuBar = app().mainFrame()->menuBar();
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    const Qt::KeyboardModifiers modifierSets[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                  Qt::AltModifier, Qt::ShiftModifier | Qt::ControlModifier};
    const int keys[] = {Qt::Key_Left,  Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Home,
                        Qt::Key_End,   Qt::Key_Plus,  Qt::Key_Minus,  Qt::Key_Delete, Qt::Key_Space,
                        Qt::Key_N,     Qt::Key_B,     Qt::Key_Escape, Qt::Key_Return};
    std::cout << "random actions: seed " << seed << ", "
              << (minutes > 0 ? std::to_string(minutes) + " minutes" : std::to_string(actions) + " actions") << '\n';

    int done = 0;
    for (int i = 0; i < actions && (minutes <= 0 || std::chrono::steady_clock::now() < until); ++i, ++done) {
        CVesAnaView* view = activeView();
        QWidget* plot = view ? view->plot() : nullptr;
        // A quarter of the mouse and key actions go to a measurement window.
        const std::vector<QWidget*> others = measurePlots();
        const bool inMeasureWindow = !others.empty() && pick(4) == 0;
        if (inMeasureWindow) {
            plot = others[static_cast<std::size_t>(pick(static_cast<int>(others.size())))];
            std::cout << "#" << i << " in \"" << plot->window()->windowTitle().toStdString() << "\": ";
        } else {
            std::cout << "#" << i << ' ';
        }
        const Qt::KeyboardModifiers mods = modifierSets[pick(static_cast<int>(std::size(modifierSets)))];
        // Half of the actions are menu commands; the rest are mouse and keys.
        const int kind = plot ? std::max(0, pick(10) - 4) : 0;
        if (kind == 0) {
            std::vector<MenuRow> rows;
            collectRows(QAccessible::queryAccessibleInterface(menuBar), rows);
            std::erase_if(rows, [](const MenuRow& r) { return kLeftOut.count(r.id) > 0; });
            ASSERT_FALSE(rows.empty()) << "no menu rows under the menu bar";
            const MenuRow& row = rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))];
            const bool enabled = !row.iface->state().disabled;
            std::cout << "menu \"" << row.iface->text(QAccessible::Name).toStdString() << "\" (" << row.id << ')'
                      << (enabled ? "" : " disabled") << std::endl;
            if (enabled && row.iface->actionInterface())
                row.iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else if (kind == 4) {
            const QPoint a(pick(plot->width()), pick(plot->height()));
            std::cout << "right-click " << a.x() << ',' << a.y() << std::endl;
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, a, plot->mapToGlobal(a), mods);
            QApplication::sendEvent(plot, &menuEvent);
        } else {
            const QPoint a(pick(plot->width()), pick(plot->height()));
            const QPoint b(pick(plot->width()), pick(plot->height()));
            if (kind == 1) {
                std::cout << "click " << a.x() << ',' << a.y() << " mods " << mods.toInt() << std::endl;
                QMouseEvent press(QEvent::MouseButtonPress, a, plot->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, mods);
                QApplication::sendEvent(plot, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, a, plot->mapToGlobal(a), Qt::LeftButton, Qt::NoButton, mods);
                QApplication::sendEvent(plot, &release);
            } else if (kind == 2) {
                std::cout << "drag " << a.x() << ',' << a.y() << " to " << b.x() << ',' << b.y() << " mods "
                          << mods.toInt() << std::endl;
                QMouseEvent press(QEvent::MouseButtonPress, a, plot->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, mods);
                QApplication::sendEvent(plot, &press);
                QMouseEvent move(QEvent::MouseMove, b, plot->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, mods);
                QApplication::sendEvent(plot, &move);
                QMouseEvent release(QEvent::MouseButtonRelease, b, plot->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, mods);
                QApplication::sendEvent(plot, &release);
            } else if (kind == 3) {
                const int delta = pick(2) ? 120 : -120;
                std::cout << "wheel " << delta << " at " << a.x() << ',' << a.y() << " mods " << mods.toInt() << std::endl;
                QWheelEvent wheel(QPointF(a), QPointF(plot->mapToGlobal(a)), QPoint(), QPoint(0, delta), Qt::NoButton,
                                  mods, Qt::NoScrollPhase, false);
                QApplication::sendEvent(plot, &wheel);
            } else {
                const int key = keys[pick(static_cast<int>(std::size(keys)))];
                std::cout << "key " << key << " mods " << mods.toInt() << std::endl;
                QWidget* target = !inMeasureWindow && QApplication::focusWidget() ? QApplication::focusWidget() : plot;
                QKeyEvent press(QEvent::KeyPress, key, mods);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, mods);
                QApplication::sendEvent(target, &release);
            }
        }
        apptest::processEvents();

        ASSERT_NE(app().mainFrame(), nullptr) << "the program went at action " << i;
        for (CAppDocument* d : app().documents()) {
            const CVesSoundDoc& doc = d->doc();
            ASSERT_EQ(doc.lengthFrames(), doc.bytesToFrames(doc.samples().length()))
                << "length and samples of " << d->title().toStdString() << " differ after action " << i;
        }
    }
    std::cout << "random actions done: " << done << '\n';
    // Whatever still plays stops before the program goes.
    for (int id : {cmd::StopPlay})
        if (app().commandState(id).enabled)
            app().runCommand(id);
    apptest::processEvents();
    dismisser.stop();
    EXPECT_EQ(fileBytes(wav), original) << "the recording file was changed";
}

// A user who opens a power spectrum of the whole recording and at once
// right-clicks in its window and presses Escape, over and over: the worker,
// the window and the view meet at every step (the menu's own event loop runs
// while the spectrum is still being computed, and closing the window joins
// the worker).
TEST_F(RandomActionsTest, PowerWindowMenuWhileItCalculates)
{
    const std::string wav = dir.file("long.wav");
    apptest::writeToneWave(wav, 384000, 20.0, 40000);
    start({wav});
    apptest::processEvents();
    QTimer escape;
    escape.setInterval(5);
    QObject::connect(&escape, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(popup, &key);
        }
    });
    escape.start();
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(app().runCommand(cmd::SelectAll));
        ASSERT_TRUE(app().runCommand(cmd::PowerSpectrum));
        std::vector<QWidget*> plots = measurePlots();
        ASSERT_FALSE(plots.empty());
        QWidget* plot = plots.back();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(30, 30), plot->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(plot, &menuEvent);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(plot->window(), &key);
        if (round % 2)
            plot->window()->close();
        apptest::processEvents();
    }
    escape.stop();
    for (QWidget* plot : measurePlots())
        plot->window()->close();
    apptest::processEvents();
    ASSERT_NE(activeDocument(), nullptr);
    EXPECT_EQ(activeDocument()->doc().lengthFrames(), 20 * 384000);
}

}  // namespace
