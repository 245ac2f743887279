#pragma once

#include <QObject>

// One undoable change of the model: performs it and reverts it. Actions are
// created without a parent and owned by the undo step they are added to.
class AbstractAction : public QObject
{
    Q_OBJECT
public:
    ~AbstractAction() override = default;

    virtual void doIt() = 0;
    virtual void undoIt() = 0;

protected:
    AbstractAction() = default;
};
