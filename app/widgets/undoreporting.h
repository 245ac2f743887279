#pragma once

// What the undo-reporting input widgets share.

#include <QString>

class QEvent;

// True for a shortcut-override event of the platform's Undo or Redo keys.
// The undo-reporting widgets refuse to claim these for their own editing,
// so that the keys reach the window's Undo and Redo commands.
bool isUndoOrRedoShortcutOverride(const QEvent *event);

// The text from before a continuous edit of a text widget: taken at the
// edit's first change from the text the widget last announced, kept until
// reset. Unset is a state of its own; the empty text is a start text too.
class ContinuousTextEdit
{
public:
    void setCurrentText(const QString &text) { m_current = text; }
    // The start of the continuous edit that a change now belongs to.
    QString startText()
    {
        if (!m_hasStart) {
            m_hasStart = true;
            m_start = m_current;
        }
        return m_start;
    }
    void reset()
    {
        m_hasStart = false;
        m_start.clear();
    }

private:
    bool m_hasStart = false;
    QString m_start;
    QString m_current;
};
