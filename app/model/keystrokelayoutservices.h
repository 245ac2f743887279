#pragma once

#include <QString>
#include <Qt>

#include <functional>

// The key-code and keyboard-layout services that keystroke texts need. The
// model does not link the platform layer: the platform installs its own key
// maps here when it starts. Until then a small built-in table of the U.S.
// layout answers (named keys, and the characters typed with and without
// Shift).
struct KeystrokeLayoutServices
{
    // The key code and modifiers that type `keyText` on the current layout;
    // -1 and no modifiers when the layout cannot type it.
    std::function<void(int &keyCode, Qt::KeyboardModifiers &modifiers, const QString &keyText)>
        stringRepresentationToNativeKeyCode;
    // The current layout's name of a key code.
    std::function<QString(unsigned keyCode)> nativeKeyCodeToStringRepresentation;
};

// Replaces the services; a member left empty falls back to the built-in
// table. Safe to call from any thread.
void installKeystrokeLayoutServices(const KeystrokeLayoutServices &services);

namespace KeystrokeLayout {
void stringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                         const QString &keyText);
QString nativeKeyCodeToStringRepresentation(unsigned keyCode);

// The built-in table alone, whatever is installed.
void builtInStringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                                const QString &keyText);
QString builtInNativeKeyCodeToStringRepresentation(unsigned keyCode);
} // namespace KeystrokeLayout
