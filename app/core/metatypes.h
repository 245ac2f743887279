#pragma once

// Registers the application's own types with the meta-type system: the data
// model's first, then the platform, engine, editor and menu types. Called once
// at start-up, before any queued connection or variant uses them; repeating
// it changes nothing. The result is the id of the last type.
int initializeMetaTypes();

// The editors are built above the core: the program that links them installs
// the registration of their types (the macro editor's clipboard items) before
// start-up. Without one, those types are left out.
using EditorMetaTypeRegistration = int (*)();
void setEditorMetaTypeRegistration(EditorMetaTypeRegistration registration);
