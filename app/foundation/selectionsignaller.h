#pragma once

#include <QObject>

// Turns a text widget's selectionChanged into hasSelectionChanged, emitted
// only when the widget goes from having a selection to having none or back.
class SelectionSignaller : public QObject
{
    Q_OBJECT
public:
    explicit SelectionSignaller(QObject *textWidget);

signals:
    void hasSelectionChanged();

public slots:
    void onLineEditSelectionChanged();
    void onTextEditSelectionChanged();
    void onPlainTextEditSelectionChanged();

private:
    void updateState(bool hasSelection);

    // -1 not yet known, 0 no selection, 1 selection.
    qint8 m_state = -1;
};
