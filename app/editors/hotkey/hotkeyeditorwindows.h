#pragma once

// Puts the hotkey editor into the core's EditorWindows seam, in front of what
// is installed there already, which keeps answering for the other editors.
// Call once at start-up, after the other editors, before the core opens any
// editor.
void installHotkeyEditor();
