#pragma once

// A window manager that is slow to pass a click on, as one is on a busy
// machine: it takes each press of the left button or the wheel on a window
// before the window does, with a grab that holds the pointer still (as
// click to focus does), and lets the press through, with all that followed
// it, only once `delay` has passed or at its end. Included after the Qt
// headers: Xlib's names clash with some of theirs.

#include <atomic>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>

#include <poll.h>

class SlowClickPassing
{
public:
    SlowClickPassing(unsigned long window, std::chrono::milliseconds delay)
        : m_display(XOpenDisplay(nullptr))
        , m_delay(delay)
    {
        if (!m_display)
            return;
        // On the frame around the window, so that the window manager's own
        // grab on the window comes after this one.
        m_frame = Window(window);
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, m_frame, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (!parent || parent == root)
                break;
            m_frame = parent;
        }
        for (unsigned button : buttons)
            XGrabButton(m_display, button, 0, m_frame, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                        None);
        XSync(m_display, False);
        m_thread = std::thread([this] { passPressesOn(); });
    }

    ~SlowClickPassing()
    {
        if (!m_display)
            return;
        m_stop = true;
        m_thread.join();
        XAllowEvents(m_display, ReplayPointer, CurrentTime);
        for (unsigned button : buttons)
            XUngrabButton(m_display, button, 0, m_frame);
        XCloseDisplay(m_display);
    }

    SlowClickPassing(const SlowClickPassing &) = delete;
    SlowClickPassing &operator=(const SlowClickPassing &) = delete;

    bool isValid() const { return m_display; }
    // The presses held back so far.
    int heldBack() const { return m_heldBack; }

private:
    static constexpr unsigned buttons[] = {Button1, Button4, Button5};

    void passPressesOn()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point takenAt;
        bool holding = false;
        while (!m_stop) {
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            poll(&descriptor, 1, 5);
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ButtonPress) {
                    ++m_heldBack;
                    holding = true;
                    takenAt = Clock::now();
                }
            }
            if (holding && Clock::now() - takenAt >= m_delay) {
                XAllowEvents(m_display, ReplayPointer, CurrentTime);
                XFlush(m_display);
                holding = false;
            }
        }
    }

    Display *m_display;
    Window m_frame = 0;
    const std::chrono::milliseconds m_delay;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_heldBack{0};
};
