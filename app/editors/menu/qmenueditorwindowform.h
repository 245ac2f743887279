#pragma once

#include <QtGlobal>

// The menu editor's form, Ui_QMenuEditorWindow, generated from
// qmenueditorwindow.ui. Its button combo box keeps sizing to a minimum
// contents length, which Qt 5.15 marks deprecated.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include "ui_qmenueditorwindow.h"
QT_WARNING_POP
