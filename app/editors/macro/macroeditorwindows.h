#pragma once

// Puts the macro editor into the core's EditorWindows seam, in front of what
// is installed there already, which keeps answering for the other editors.
// Call once at start-up, before the core opens any editor.
void installMacroEditorWindows();
