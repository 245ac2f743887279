#pragma once

// Joins the parts that the application core reaches through interfaces (the
// menu windows' services, the global hot keys, the menu window factory and
// the editors' types) before the application manager starts. Called once by
// the program's entry, after the application object exists.
void installPartsOfTheProgram();
