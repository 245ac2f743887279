#pragma once

class QWidget;

// Switches a widget's updates off for the guard's scope. Nested guards leave
// the switching to the outermost one. In wait mode the updates come back
// 10 ms after the guard ends, with an immediate repaint; a wait-mode guard
// made while another is pending does nothing.
class UpdatePauser
{
public:
    explicit UpdatePauser(QWidget *widget, bool waitAndForceRepaint = false);
    ~UpdatePauser();

    UpdatePauser(const UpdatePauser &) = delete;
    UpdatePauser &operator=(const UpdatePauser &) = delete;

private:
    QWidget *m_widget;
    bool m_mustEnableUpdates = false;
    bool m_waitAndForceRepaint;
    bool m_inert = false;
};
