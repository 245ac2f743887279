#pragma once

// Makes every project create its menu windows as the drawn radial (shapes 0
// to 8) and rectangular (shape 9) windows. The application core calls it
// once at start-up, before any project opens.
void installMenuWindowFactory();
