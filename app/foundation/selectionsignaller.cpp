/*
 * Each slot asks the widget that sent the signal whether it has a selection, so it acts only when
 * called through a connection, and updateState drops repeated answers.
 */
#include "selectionsignaller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

SelectionSignaller::SelectionSignaller(QObject *textWidget) : QObject(textWidget) {}

void SelectionSignaller::onLineEditSelectionChanged()
{
    if (auto *lineEdit = qobject_cast<QLineEdit *>(sender()))
        updateState(lineEdit->hasSelectedText());
}

void SelectionSignaller::onTextEditSelectionChanged()
{
    if (auto *textEdit = qobject_cast<QTextEdit *>(sender()))
        updateState(textEdit->textCursor().hasSelection());
}

void SelectionSignaller::onPlainTextEditSelectionChanged()
{
    if (auto *textEdit = qobject_cast<QPlainTextEdit *>(sender()))
        updateState(textEdit->textCursor().hasSelection());
}

void SelectionSignaller::updateState(bool hasSelection)
{
    const qint8 state = hasSelection ? 1 : 0;
    // The initial -1 matches neither state, so the first report always emits: reports 0, 0, 1 emit
    // twice.
    if (state == m_state)
        return;
    // Stored before emitting, so a receiver that changes the selection is compared with the new
    // state.
    m_state = state;
    emit hasSelectionChanged();
}
