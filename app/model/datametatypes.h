#pragma once

// Registers the data model's types with the meta-type system, among them the
// shared and weak project pointers (convertible to QObject*). Repeating it
// changes nothing; the result is the id of the last type.
int initializeDataMetaTypes();
