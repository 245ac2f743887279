#pragma once

// Registers the application's own types with the meta-type system: the data
// model's first, then the platform and menu types. Called once at start-up,
// before any queued connection or variant uses them; repeating it changes
// nothing. The result is the id of the last type.
int initializeMetaTypes();
